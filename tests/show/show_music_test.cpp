// The embedded music: the module as its score assembles it, the instruments
// the sound sheet builds for it, and the kit command that writes them out.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "kit/module_score.h"
#include "module/mixer.h"
#include "module/module_player.h"
#include "platform/resources.h"
#include "support/engine_fixture.h"
#include "support/scratch_dir.h"
#include "synth/synthesis_buffers.h"

namespace mg::test {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// What the length of a song depends on, read straight from the module file
// (not through the player's loader): the default speed and BPM and the
// row count of the pattern each order plays.
struct XmLayout {
  int speed = 0, bpm = 0;
  std::vector<int> order_rows;

  // The pattern engine has no effect that changes speed or tempo, so every
  // row lasts speed ticks of the default tempo's tick length.
  int64_t FramesPerRow(int rate) const {
    return int64_t(speed) * int64_t(1000.0 / (bpm * 2.0 / 5.0) * rate / 1000);
  }
  int64_t Rows() const {
    int64_t n = 0;
    for (int rows : order_rows) n += rows;
    return n;
  }
  // Rows played before the first one with order > last_order and row > last_row.
  std::optional<int64_t> RowsBefore(int last_order, int last_row) const {
    int64_t n = 0;
    for (size_t order = 0; order < order_rows.size(); ++order)
      for (int row = 0; row < order_rows[order]; ++row, ++n)
        if (int(order) > last_order && row > last_row) return n;
    return std::nullopt;
  }
};

std::optional<XmLayout> ReadXmLayout(const std::vector<uint8_t>& f) {
  auto u16 = [&](size_t at) { return at + 2 <= f.size() ? int(f[at] | f[at + 1] << 8) : -1; };
  auto u32 = [&](size_t at) -> int64_t {
    return at + 4 <= f.size() ? int64_t(f[at]) | int64_t(f[at + 1]) << 8 | int64_t(f[at + 2]) << 16 |
                                    int64_t(f[at + 3]) << 24
                              : -1;
  };
  const int song_length = u16(64), patterns = u16(70);
  const int64_t header = u32(60);
  if (f.size() < 336 || song_length < 1 || song_length > 256 || patterns < 1 || header < 20) return std::nullopt;
  XmLayout layout;
  layout.speed = u16(76);
  layout.bpm = u16(78);
  std::vector<int> pattern_rows;
  size_t at = size_t(60 + header);
  for (int p = 0; p < patterns; ++p) {
    const int64_t length = u32(at);
    const int rows = u16(at + 5), packed = u16(at + 7);
    if (length < 9 || rows < 1 || packed < 0) return std::nullopt;
    pattern_rows.push_back(rows);
    at += size_t(length) + size_t(packed);
  }
  for (int k = 0; k < song_length; ++k) {
    const int pattern = f[80 + size_t(k)];
    if (pattern >= patterns) return std::nullopt;
    layout.order_rows.push_back(pattern_rows[size_t(pattern)]);
  }
  return layout;
}

TEST(ShowMusic, CommittedModuleIsWhatItsScoreAssemblesToAndIsEmbedded) {
  const std::vector<uint8_t> score = ReadAll(MG_SOURCE_DIR "/show/music/mossglade.mgm");
  ASSERT_FALSE(score.empty());
  const ScoreFileReader no_files = [](const std::string& name, std::vector<uint8_t>*, std::string* error) {
    *error = "the show's score names no sample file, but names " + name;
    return false;
  };
  ScoreAssembly assembled =
      AssembleScore(std::string_view(reinterpret_cast<const char*>(score.data()), score.size()), no_files);
  ASSERT_TRUE(assembled.ok()) << FormatScoreError("mossglade.mgm", *assembled.error);
  const std::vector<uint8_t> committed = ReadAll(MG_SOURCE_DIR "/show/module.xm");
  EXPECT_TRUE(committed == assembled.bytes)
      << "show/module.xm is stale: run build/mossglade-kit module asm show/music/mossglade.mgm -o "
         "show/module.xm";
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
  ASSERT_EQ(song.instruments.size(), 25u);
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

// The show ends at the first row past order 42, row 32.
TEST_F(EmbeddedMusicTest, SongReachesTheEndOfTheShowOnTheRowItsLayoutGives) {
  const std::optional<XmLayout> layout = ReadXmLayout(ReadAll(MG_SOURCE_DIR "/show/module.xm"));
  ASSERT_TRUE(layout);
  const std::optional<int64_t> rows = layout->RowsBefore(42, 32);
  ASSERT_TRUE(rows) << "the song never gets past order 42, row 32";
  const int64_t expected = *rows * layout->FramesPerRow(kMixRate);
  SongState state(*PlayerSong());
  struct Seen {
    int64_t end_sample = -1;
  } seen;
  state.on_row_user = &seen;
  state.on_row = [](void* user, int64_t sample, int order, int row) {
    auto* s = static_cast<Seen*>(user);
    if (s->end_sample < 0 && order > 42 && row > 32) s->end_sample = sample;
  };
  std::vector<int16_t> block(2 * kMixRate);
  for (int64_t played = 0; played <= expected && seen.end_sample < 0; played += kMixRate)
    render(state, block);
  ASSERT_GE(seen.end_sample, 0) << "no row past order 42, row 32 by sample " << expected;
  EXPECT_EQ(seen.end_sample, expected);
  EXPECT_EQ(seen.end_sample, 7456428);  // 1409 rows of 6 ticks of 882 samples
}

int RunKit(const std::string& args) {
  const std::string command = std::string(MG_BINARY_DIR "/mossglade-kit ") + args + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KitSynth, WritesEverySlotAsMonoWavAndTheMusic) {
  ScratchDir scratch;
  const fs::path dir = fs::current_path() / "out";
  ASSERT_EQ(RunKit("synth --module " MG_SOURCE_DIR "/show/module.xm --out " + dir.string()), 0);
  for (int slot = 1; slot <= 25; ++slot) {
    char name[16];
    std::snprintf(name, sizeof name, "slot_%02d.wav", slot);
    const std::vector<uint8_t> wav = ReadAll(dir / name);
    ASSERT_GE(wav.size(), 44u + 2 * 2205) << name;  // the shortest, the rim shot, is 0.05 s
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
  EXPECT_FALSE(fs::exists(dir / "slot_26.wav"));
  // One pass of the song, 16-bit stereo.
  const std::optional<XmLayout> layout = ReadXmLayout(ReadAll(MG_SOURCE_DIR "/show/module.xm"));
  ASSERT_TRUE(layout);
  const std::vector<uint8_t> music = ReadAll(dir / "music.wav");
  EXPECT_EQ(int64_t(music.size()) - 44, layout->Rows() * layout->FramesPerRow(44100) * 4);
  fs::remove_all(dir);

  EXPECT_EQ(RunKit("synth --bogus"), 2);
  EXPECT_EQ(RunKit("synth --out"), 2);
  EXPECT_EQ(RunKit("synth --sound /no/such/sheet.mgs --out " + dir.string()), 1);
  EXPECT_EQ(RunKit("synth --help"), 0);
}

// Each slot file holds exactly what the sound sheet stores in that slot of
// the bank (the same sheet run here, in the test's own process).
TEST_F(EmbeddedMusicTest, KitSynthSlotFilesHoldTheirOwnSlotsSamples) {
  ScratchDir scratch;
  const fs::path dir = fs::current_path() / "out";
  ASSERT_EQ(RunKit("synth --out " + dir.string()), 0);
  for (int slot = 0; slot < kBankSlotCount; ++slot) {
    char name[16];
    std::snprintf(name, sizeof name, "slot_%02d.wav", slot);
    SCOPED_TRACE(name);
    const int16_t* bank = SampleBankSlot(slot);
    const bool stored = std::any_of(bank, bank + kBankSlotSamples, [](int16_t v) { return v != 0; });
    ASSERT_EQ(fs::exists(dir / name), stored);
    if (!stored) continue;
    const std::vector<uint8_t> wav = ReadAll(dir / name);
    ASSERT_GE(wav.size(), 44u);
    uint32_t data_bytes;
    std::memcpy(&data_bytes, &wav[40], 4);
    ASSERT_EQ(wav.size(), 44u + data_bytes);
    const size_t samples = data_bytes / 2;
    ASSERT_LE(samples, size_t(kBankSlotSamples));
    std::vector<int16_t> data(samples);
    std::memcpy(data.data(), &wav[44], samples * 2);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), bank));
    EXPECT_TRUE(std::all_of(bank + samples, bank + kBankSlotSamples, [](int16_t v) { return v == 0; }))
        << "the file stops before the slot's samples do";
  }
}

// On a full disk (here a file-size limit) each slot is written whole or not
// at all: no cut-short WAV and no temporary is left, and the run fails.
TEST(KitSynth, SlotFilesAreWholeOrAbsentWhenWritesFail) {
  ScratchDir scratch;
  const fs::path dir = fs::current_path() / "out";
  fs::create_directories(dir);
  // 40 blocks of 512 bytes: the slots of 0.1 s and less fit, the longer ones do not.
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
  EXPECT_LT(whole, 25);  // and the long ones refused
  fs::remove_all(dir);
}

}  // namespace
}  // namespace mg::test
