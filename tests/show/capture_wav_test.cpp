// mossglade-kit capture --wav: the music as heard, 735 frames of audio per
// captured frame, the same on every run.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "module/mixer.h"
#include "module/xm_load.h"
#include "module/xm_writer.h"
#include "show/fake_encoder.h"
#include "support/scratch_dir.h"

namespace {

using mg::WriteXm;
using mg::XmCell;
using mg::XmInstrument;
using mg::XmModule;
using mg::XmPattern;
using mg::XmSample;
using mg::Delta8;

namespace fs = std::filesystem;

// `env` is prefixed to the command as shell assignments ("A=1 ").
int RunKitWith(const std::string& env, const std::string& args) {
  const std::string command =
      env + std::string(MG_BINARY_DIR "/mossglade-kit ") + args + " 2>/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunKit(const std::string& args) { return RunKitWith("", args); }

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The samples of a WAV as WriteWav lays it out (44-byte header).
std::vector<int16_t> WavSamples(const fs::path& path) {
  const std::vector<uint8_t> bytes = ReadAll(path);
  EXPECT_GE(bytes.size(), 44u) << path;
  if (bytes.size() < 44) return {};
  std::vector<int16_t> samples((bytes.size() - 44) / 2);
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

// A note that changes pitch and volume every few rows, so any shift of the
// recording against the song shows.
XmModule ChangingSong() {
  XmModule m;
  m.channels = 2;
  m.speed = 3;
  std::vector<XmCell> cells(64 * 2);
  for (int row = 0; row < 64; row += 4) {
    cells[size_t(row) * 2] = {uint8_t(40 + row % 24), 1, uint8_t(0x20 + row / 2), 0, 0};
    cells[size_t(row) * 2 + 1] = {uint8_t(52 + row % 12), 1, 0, 0xA, 0x03};  // slides down
  }
  m.patterns = {XmPattern{.rows = 64, .packed = PackCells(cells)}};
  std::vector<int8_t> saw;
  for (int i = 0; i < 90; ++i) saw.push_back(int8_t(i * 2 - 90));
  XmSample s;
  s.data = Delta8(saw);
  s.loop_length = uint32_t(saw.size());
  s.type = 1;
  XmInstrument in;
  in.samples.push_back(s);
  m.instruments = {in};
  return m;
}

class CaptureWavTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<uint8_t> bytes = WriteXm(ChangingSong()).bytes;
    std::ofstream(module_path(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The song plays its own samples, not the show's instruments.
    std::ofstream(dir_ / "own_samples.mgs") << "Header\nLoadModule source=0\nLoopStart\nEndFrame\n";
  }
  std::string module_path() const { return (dir_ / "song.xm").string(); }
  // The song with its own sound sheet.
  std::string music() const { return "--sound " + (dir_ / "own_samples.mgs").string() + " --module " + module_path(); }

  // The first `frames` stereo frames of the song through the player directly.
  static std::vector<int16_t> Rendered(size_t frames) {
    mg::LoadSongResult loaded = mg::ParseXm(WriteXm(ChangingSong()).bytes);
    EXPECT_TRUE(loaded.ok()) << loaded.error;
    if (!loaded.ok()) return {};
    mg::SongState state(*loaded.song);
    std::vector<int16_t> out(frames * 2);
    mg::render(state, out);
    return out;
  }
  mg::test::ScratchDir scratch_;
  const fs::path dir_ = fs::current_path();  // the scratch directory
};

TEST_F(CaptureWavTest, RecordingIsTheSongFromItsStartAndRepeatsExactly) {
  const std::string a = (dir_ / "a.wav").string(), b = (dir_ / "b.wav").string();
  ASSERT_EQ(RunKit("capture --quiet --to 1.5 " + music() + " --wav " + a), 0);
  ASSERT_EQ(RunKit("capture --quiet --to 1.5 " + music() + " --wav " + b), 0);
  EXPECT_EQ(ReadAll(a), ReadAll(b));
  const std::vector<int16_t> heard = WavSamples(a);
  // 90 frames of 735 audio frames: the ring's 2 s never wrapped.
  const std::vector<int16_t> expected = Rendered(90 * 735);
  ASSERT_EQ(heard.size(), expected.size());
  EXPECT_TRUE(heard == expected);
  size_t loud = 0;
  for (int16_t v : heard) loud += v > 1000 || v < -1000;
  EXPECT_GT(loud, heard.size() / 4);
}

TEST_F(CaptureWavTest, LongCaptureWrapsTheRingWithoutGapOrRepeat) {
  // 3 s: the 2-second ring is refilled behind the device at least once.
  const std::string a = (dir_ / "a.wav").string();
  ASSERT_EQ(RunKit("capture --quiet --to 3 " + music() + " --wav " + a), 0);
  const std::vector<int16_t> heard = WavSamples(a);
  const std::vector<int16_t> expected = Rendered(180 * 735);
  ASSERT_EQ(heard.size(), expected.size());
  EXPECT_TRUE(heard == expected);
}

TEST_F(CaptureWavTest, FromStartsTheRecordingAtTheFirstWrittenFrame) {
  const std::string a = (dir_ / "a.wav").string();
  ASSERT_EQ(RunKit("capture --quiet --from 0.5 --to 1 " + music() + " --wav " + a), 0);
  const std::vector<int16_t> heard = WavSamples(a);
  const std::vector<int16_t> song = Rendered(60 * 735);
  const std::vector<int16_t> expected(song.begin() + 30 * 735 * 2, song.end());
  ASSERT_EQ(heard.size(), expected.size());
  EXPECT_TRUE(heard == expected);
}

// Orders 0..42 play a one-row pattern, order 43 a 64-row one, at speed 1 and
// tempo 255 (102 ticks a second): past row 32 of order 43, where the show
// ends, after 77 ticks, under a second.
XmModule EndingSong() {
  XmModule m;
  m.channels = 1;
  m.speed = 1;
  m.tempo = 255;
  m.patterns = {XmPattern{.rows = 1, .packed = PackCells(std::vector<XmCell>(1))},
                XmPattern{.rows = 64, .packed = PackCells(std::vector<XmCell>(64))}};
  m.orders.assign(44, 0);
  m.orders[43] = 1;
  return m;
}

TEST_F(CaptureWavTest, StrictFailsOnEveryModuleProblem) {
  // Cut into the sample data: the song loads, its sample cut short.
  std::vector<uint8_t> bytes = WriteXm(ChangingSong()).bytes;
  bytes.resize(bytes.size() - 40);
  std::ofstream(dir_ / "cut.xm", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::ofstream(dir_ / "junk.xm") << "not a module";
  const std::string sound = "--sound " + (dir_ / "own_samples.mgs").string();
  for (const char* name : {"cut.xm", "junk.xm"}) {
    SCOPED_TRACE(name);
    const std::string args = "capture --quiet --to 0.1 " + sound + " --module " + (dir_ / name).string();
    EXPECT_EQ(RunKit(args), 0);
    EXPECT_EQ(RunKit(args + " --strict"), 3);
  }
  // The message names the file and the sample.
  const std::string log = (dir_ / "log.txt").string();
  std::system((std::string(MG_BINARY_DIR "/mossglade-kit capture --quiet --to 0.1 ") + sound +
               " --module " + (dir_ / "cut.xm").string() + " 2>" + log).c_str());
  const std::vector<uint8_t> text = ReadAll(log);
  EXPECT_NE(std::string(text.begin(), text.end()).find("cut.xm: sample 1 of instrument 1 is cut short"),
            std::string::npos);
  // A whole module is no problem.
  EXPECT_EQ(RunKit("capture --quiet --strict --to 0.1 " + music()), 0);
}

TEST_F(CaptureWavTest, FromPastTheShowsEndIsRefused) {
  const std::vector<uint8_t> bytes = WriteXm(EndingSong()).bytes;
  std::ofstream(dir_ / "ends.xm", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  const std::string args = "capture --quiet --strict --sound " + (dir_ / "own_samples.mgs").string() +
                           " --module " + (dir_ / "ends.xm").string();
  // Without --to the capture stops when the song reaches the end: well
  // before 5 s.
  const fs::path out = dir_ / "frames";
  ASSERT_EQ(RunKit(args + " --out " + out.string()), 0);
  size_t frames = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out)) ++frames;
  EXPECT_GT(frames, 0u);
  EXPECT_LT(frames, 300u);
  EXPECT_EQ(RunKit(args + " --from 5 --wav " + (dir_ / "late.wav").string()), 2);
  EXPECT_FALSE(fs::exists(dir_ / "late.wav"));
  // Nor a video (the encoder is under way before the end is known) or frame
  // times; an old output is left as it was, and no temporary stays behind.
  const std::string env = "PATH=" + mg::test::WriteFakeEncoder(dir_ / "bin") + ":$PATH ";
  std::ofstream(dir_ / "old.wav") << "old";
  std::vector<std::string> before;
  for (const auto& entry : fs::directory_iterator(dir_)) before.push_back(entry.path().filename());
  EXPECT_EQ(RunKitWith(env, args + " --from 5 --wav old.wav --video late.mp4 --frame-times late.csv"), 2);
  std::vector<std::string> after;
  for (const auto& entry : fs::directory_iterator(dir_)) after.push_back(entry.path().filename());
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before);
  const std::vector<uint8_t> old = ReadAll(dir_ / "old.wav");
  EXPECT_EQ(std::string(old.begin(), old.end()), "old");
}

TEST_F(CaptureWavTest, NoSongGivesSilenceOfTheCapturedLength) {
  std::ofstream(dir_ / "junk.xm") << "not a module";
  const std::string a = (dir_ / "a.wav").string();
  ASSERT_EQ(RunKit("capture --quiet --to 0.5 --module " + (dir_ / "junk.xm").string() + " --wav " + a), 0);
  const std::vector<int16_t> heard = WavSamples(a);
  EXPECT_EQ(heard.size(), size_t(30 * 735 * 2));
  for (int16_t v : heard) ASSERT_EQ(v, 0);
}

}  // namespace
