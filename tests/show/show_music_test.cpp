// The embedded music: the placeholder module as committed, the instruments
// the sound sheet builds for it, and the kit command that writes them out.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kit/placeholder_module.h"
#include "module/mixer.h"
#include "module/module_player.h"
#include "platform/resources.h"
#include "support/engine_fixture.h"
#include "synth/synthesis_buffers.h"

namespace mg::test {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(PlaceholderModule, CommittedFileIsTheGeneratorsOutputAndIsEmbedded) {
  const std::vector<uint8_t> committed = ReadAll(MG_SOURCE_DIR "/show/module.xm");
  EXPECT_TRUE(committed == WriteXm(BuildPlaceholderModule()).bytes)
      << "show/module.xm is stale: run build/mossglade-make-module show/module.xm";
  const auto embedded = FindResource(kModuleResource);
  EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), committed.begin(), committed.end()));
}

class EmbeddedMusicTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(StartShow(std::make_unique<gpu::Device>()));
    ASSERT_NE(PlayerSong(), nullptr);
  }
};

TEST_F(EmbeddedMusicTest, EveryInstrumentPlaysTheSampleTheSoundSheetStored) {
  const Song& song = *PlayerSong();
  ASSERT_EQ(song.instruments.size(), 12u);
  for (size_t i = 0; i < song.instruments.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "instrument " << i);
    ASSERT_EQ(song.instruments[i].samples.size(), 1u);
    const Sample& s = song.instruments[i].samples[0];
    const int16_t* slot = SampleBankSlot(int(i) + 1);
    ASSERT_GT(s.length, 0);
    EXPECT_TRUE(std::equal(s.data.begin(), s.data.begin() + s.length, slot));
    // The slot holds nothing past what the module plays: lengths agree.
    EXPECT_TRUE(std::all_of(slot + s.length, slot + kBankSlotSamples, [](int16_t v) { return v == 0; }));
    int peak = 0;
    for (int k = 0; k < s.length; ++k) peak = std::max(peak, std::abs(int(s.data[k])));
    EXPECT_GT(peak, 30000) << "normalised";
  }
  for (const Message& m : sink_.messages) ADD_FAILURE() << m.caption << ": " << m.text;
}

TEST_F(EmbeddedMusicTest, SongReachesTheEndOfTheShowAfterAboutAMinute) {
  SongState state(*PlayerSong());
  struct Seen {
    int64_t end_sample = -1;
  } seen;
  state.on_row_user = &seen;
  state.on_row = [](void* user, int64_t sample, int order, int row) {
    auto* s = static_cast<Seen*>(user);
    if (s->end_sample < 0 && order == 43 && row == 33) s->end_sample = sample;
  };
  std::vector<int16_t> block(2 * kMixRate);
  for (int second = 0; second < 70 && seen.end_sample < 0; ++second) render(state, block);
  ASSERT_GE(seen.end_sample, 0) << "order 43, row 33 never played";
  const double seconds = double(seen.end_sample) / kMixRate;
  EXPECT_GT(seconds, 50);
  EXPECT_LT(seconds, 70);
}

int RunKit(const std::string& args) {
  const std::string command = std::string(MG_BINARY_DIR "/mossglade-kit ") + args + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KitSynth, WritesEverySlotAsMonoWavAndTheMusic) {
  const fs::path dir = fs::temp_directory_path() / ("mg_kit_synth_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  ASSERT_EQ(RunKit("synth --module " MG_SOURCE_DIR "/show/module.xm --out " + dir.string()), 0);
  for (int slot = 1; slot <= 12; ++slot) {
    char name[16];
    std::snprintf(name, sizeof name, "slot_%02d.wav", slot);
    const std::vector<uint8_t> wav = ReadAll(dir / name);
    ASSERT_GE(wav.size(), 44u + 2 * 4410) << name;  // the shortest, the closed hat, is 0.1 s
    uint16_t channels, bits;
    uint32_t rate;
    std::memcpy(&channels, &wav[22], 2);
    std::memcpy(&rate, &wav[24], 4);
    std::memcpy(&bits, &wav[34], 2);
    EXPECT_EQ(channels, 1) << name;
    EXPECT_EQ(rate, 44100u) << name;
    EXPECT_EQ(bits, 16) << name;
  }
  EXPECT_FALSE(fs::exists(dir / "slot_00.wav"));
  EXPECT_FALSE(fs::exists(dir / "slot_13.wav"));
  // One pass of the song: 43 patterns of 16 rows and one of 64, each row 6
  // ticks of 44100 x 2.5 / 180 samples (612, whole samples).
  const std::vector<uint8_t> music = ReadAll(dir / "music.wav");
  EXPECT_EQ(music.size() - 44, size_t(43 * 16 + 64) * 6 * 612 * 4);
  fs::remove_all(dir);

  EXPECT_EQ(RunKit("synth --bogus"), 2);
  EXPECT_EQ(RunKit("synth --out"), 2);
  EXPECT_EQ(RunKit("synth --sound /no/such/sheet.mgs --out " + dir.string()), 1);
  EXPECT_EQ(RunKit("synth --help"), 0);
}

// On a full disk (here a file-size limit) each slot is written whole or not
// at all: no cut-short WAV and no temporary is left, and the run fails.
TEST(KitSynth, SlotFilesAreWholeOrAbsentWhenWritesFail) {
  const fs::path dir = fs::temp_directory_path() / ("mg_kit_synth_full_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // 40 blocks of 512 bytes: the 0.1 s slot fits, the longer ones do not.
  const std::string command = "sh -c \"trap '' XFSZ; ulimit -f 40; exec " MG_BINARY_DIR
                              "/mossglade-kit synth --out " + dir.string() + "\" >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  int whole = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    EXPECT_EQ(name.find(".tmp"), std::string::npos);
    const std::vector<uint8_t> wav = ReadAll(entry.path());
    ASSERT_GE(wav.size(), 44u);
    uint32_t data_bytes;
    std::memcpy(&data_bytes, &wav[40], 4);
    EXPECT_EQ(wav.size(), 44u + data_bytes);
    ++whole;
  }
  EXPECT_GE(whole, 1);   // the short slots were written
  EXPECT_LT(whole, 12);  // and the long ones refused
  fs::remove_all(dir);
}

}  // namespace
}  // namespace mg::test
