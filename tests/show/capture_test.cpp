// mossglade-kit capture of the embedded show, run as a user runs it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "show/fake_encoder.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// `env` is prefixed to the command as shell assignments ("A=1 B=2 ").
int RunKitWith(const std::string& env, const std::string& args) {
  const std::string command =
      env + std::string(MG_BINARY_DIR "/mossglade-kit ") + args + " 2>/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunKit(const std::string& args) { return RunKitWith("", args); }

// The names in a directory: shows any temporary left behind.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

struct Rgb { int r, g, b; };

Rgb PixelOf(const fs::path& png, int x, int y) {
  int w, h, n;
  unsigned char* data = stbi_load(png.c_str(), &w, &h, &n, 3);
  EXPECT_NE(data, nullptr) << png;
  if (!data) return {-1, -1, -1};
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  const unsigned char* p = data + (size_t(y) * w + x) * 3;
  Rgb rgb{p[0], p[1], p[2]};
  stbi_image_free(data);
  return rgb;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class CaptureTest : public ::testing::Test {
 protected:
  mg::test::ScratchDir scratch_;
  const fs::path dir_ = fs::current_path();  // the scratch directory
};

// Frame k shows show time k - 1 exactly: a sheet that clears to red 40 and
// green 20 plus a sawtooth of amplitude 200 and 120, rate 42 (a = 42 t B /
// 10000 at show time t, whole periods dropped, truncated); blue stays 60.
// The scene runs before the clock row of its frame, so frame k shows the
// clock of frame k - 1.
constexpr const char* kSawSheet = R"(Header
ResetState state=1
LoopStart
CallSection section=@ramp
UpdateShowClock
EndFrame
Section "ramp" state=0
AnimateSaw
SetAnimationRate rate1=42 rate2=42
SetAnimationAmplitude amplitude1=200 amplitude2=120
ClearTarget red=40 green=20 blue=60 alpha=255
SetAnimationRate
ReturnFromSection
EndOfSheet
)";

TEST_F(CaptureTest, TwoSecondsGiveOneHundredTwentyFramesThatRepeatExactly) {
  ASSERT_EQ(RunKit("capture --quiet --strict --to 2 --out " + (dir_ / "a").string()), 0);
  ASSERT_EQ(RunKit("capture --quiet --strict --to 2 --out " + (dir_ / "b").string()), 0);
  size_t frames = 0;
  for (const auto& entry : fs::directory_iterator(dir_ / "a")) {
    ++frames;
    EXPECT_EQ(ReadAll(entry.path()), ReadAll(dir_ / "b" / entry.path().filename()))
        << entry.path().filename();
  }
  EXPECT_EQ(frames, 120u);
  EXPECT_TRUE(fs::exists(dir_ / "a" / "frame_000000.png"));
  EXPECT_TRUE(fs::exists(dir_ / "a" / "frame_000119.png"));

  const fs::path sheet = dir_ / "saw.mgs";
  std::ofstream(sheet) << kSawSheet;
  ASSERT_EQ(RunKit("capture --quiet --strict --to 2 --show " + sheet.string() + " --out " +
                   (dir_ / "saw").string()),
            0);
  for (int k : {0, 30, 60, 119}) {
    SCOPED_TRACE(k);
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", k);
    auto saw = [t = std::max(k - 1, 0)](double amplitude) {
      const double a = 42.0 * t * amplitude / 10000;
      return int(a - std::trunc(a / amplitude) * amplitude);
    };
    const Rgb rgb = PixelOf(dir_ / "saw" / name, 600, 300);
    EXPECT_EQ(rgb.r, 40 + saw(200));
    EXPECT_EQ(rgb.g, 20 + saw(120));
    EXPECT_EQ(rgb.b, 60);
  }
}

TEST_F(CaptureTest, FromEveryAndContactSheetChooseTheFramesWritten) {
  ASSERT_EQ(RunKit("capture --quiet --from 15.5 --to 16 --every 10 --out " + dir_.string() +
                   " --contact-sheet " + (dir_ / "sheet.png").string()),
            0);
  // Frames 930, 940, 950 of the noon scene: the centre square is cleared
  // separately from the border.
  for (int k : {930, 940, 950}) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", k);
    EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  }
  EXPECT_FALSE(fs::exists(dir_ / "frame_000920.png"));
  EXPECT_FALSE(fs::exists(dir_ / "frame_000960.png"));
  int w, h, n;
  unsigned char* sheet = stbi_load((dir_ / "sheet.png").c_str(), &w, &h, &n, 3);
  ASSERT_NE(sheet, nullptr);
  stbi_image_free(sheet);
  EXPECT_GT(w, 3 * 128);
  const Rgb inside = PixelOf(dir_ / "frame_000930.png", 512, 384);
  const Rgb outside = PixelOf(dir_ / "frame_000930.png", 100, 100);
  EXPECT_NE(inside.r * 65536 + inside.g * 256 + inside.b, outside.r * 65536 + outside.g * 256 + outside.b);
}

TEST_F(CaptureTest, BadArgumentsAndInputsExitWithTwo) {
  EXPECT_EQ(RunKit("capture --every 0"), 2);
  EXPECT_EQ(RunKit("capture --every -1"), 2);
  // Times whose frame number would not fit are refused, not wrapped.
  EXPECT_EQ(RunKit("capture --quiet --from 2e17 --out " + (dir_ / "never").string()), 2);
  EXPECT_EQ(RunKit("capture --quiet --to 1e300 --out " + (dir_ / "never").string()), 2);
  EXPECT_FALSE(fs::exists(dir_ / "never"));
  EXPECT_EQ(RunKit("capture --to 1 --from 2"), 2);
  EXPECT_EQ(RunKit("capture --bogus"), 2);
  fs::create_directories(dir_);
  std::ofstream(dir_ / "bad.mgs") << "NoSuchCommand\n";
  EXPECT_EQ(RunKit("capture --quiet --to 0.1 --show " + (dir_ / "bad.mgs").string()), 2);
  EXPECT_EQ(RunKit("capture --quiet --to 0.1 --show " + (dir_ / "missing.sheet").string()), 1);
  // A directory, or a device that never ends, as the module or the font is
  // refused with a reason, not read (it once aborted the kit or grew
  // without bound).
  for (const std::string option : {"--module", "--font"}) {
    SCOPED_TRACE(option);
    EXPECT_EQ(RunKit("capture --quiet --to 0.1 " + option + " " + dir_.string()), 1);
    EXPECT_EQ(RunKit("capture --quiet --to 0.1 " + option + " /dev/zero"), 1);
  }
  // A show that shows a message box fails only under --strict.
  std::ofstream(dir_ / "boxes.mgs") << "Header\nLoopStart\nType500\n";
  EXPECT_EQ(RunKit("capture --quiet --to 0.1 --show " + (dir_ / "boxes.mgs").string()), 0);
  EXPECT_EQ(RunKit("capture --quiet --strict --to 0.1 --show " + (dir_ / "boxes.mgs").string()), 3);
}

TEST_F(CaptureTest, FontVideoAndContactSheetInputsAreChecked) {
  fs::create_directories(dir_);
  const auto write = [&](const char* name, size_t bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << std::string(bytes, '\0');
    return " --font " + (dir_ / name).string();
  };
  // 5 header bytes and 512 x 512 bits, with or without the trailing byte.
  EXPECT_EQ(RunKit("capture --quiet --strict --to 0.1" + write("a.bin", 32773)), 0);
  EXPECT_EQ(RunKit("capture --quiet --strict --to 0.1" + write("b.bin", 32774)), 0);
  for (size_t bytes : {0, 32772, 32775, 1000}) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(RunKit("capture --quiet --to 0.1" + write("c.bin", bytes)), 2);
  }
  // No frame in range: a video or contact sheet would be empty.
  EXPECT_EQ(RunKit("capture --quiet --to 0 --video " + (dir_ / "v.mp4").string()), 2);
  EXPECT_EQ(RunKit("capture --quiet --from 1 --to 1 --contact-sheet " + (dir_ / "s.png").string()), 2);
  EXPECT_FALSE(fs::exists(dir_ / "v.mp4"));
  EXPECT_FALSE(fs::exists(dir_ / "s.png"));
}

// A show without a song never ends: SIGTERM stops it after the frame in
// progress, every PNG written so far is whole, and the status says why.
TEST_F(CaptureTest, SignalStopsAnEndlessCaptureCleanly) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "junk.xm") << "not a module";
  const fs::path out = dir_ / "frames";
  const fs::path log = dir_ / "log.txt";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string module = (dir_ / "junk.xm").string(), out_dir = out.string();
    FILE* err = std::freopen(log.c_str(), "w", stderr);
    if (!err) _exit(99);
    execl(MG_BINARY_DIR "/mossglade-kit", "mossglade-kit", "capture", "--quiet", "--module",
          module.c_str(), "--out", out_dir.c_str(), static_cast<char*>(nullptr));
    _exit(98);
  }
  // Let it write a few frames (start-up may take a while on a loaded machine).
  for (int i = 0; i < 600; ++i) {
    std::error_code ec;
    if (fs::exists(out / "frame_000010.png", ec)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_EQ(kill(child, SIGTERM), 0);
  // A kit that ignores the signal is killed after a minute rather than hang
  // the test.
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 600 && (ended = waitpid(child, &status, WNOHANG)) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the capture did not stop on SIGTERM";
  }
  ASSERT_EQ(ended, child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 143);
  size_t frames = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    ++frames;
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(entry.path().c_str(), &w, &h, &n, 3);
    EXPECT_NE(data, nullptr) << entry.path();
    EXPECT_EQ(w, 1024);
    stbi_image_free(data);
  }
  EXPECT_GT(frames, 10u);
  // Frames 0..N-1, none missing.
  char last[32];
  std::snprintf(last, sizeof last, "frame_%06zu.png", frames - 1);
  EXPECT_TRUE(fs::exists(out / last));
  const std::string text = ReadAll(log);
  EXPECT_NE(text.find("no end in sight"), std::string::npos) << text;
  EXPECT_NE(text.find("stopped by SIGTERM"), std::string::npos) << text;
}

TEST_F(CaptureTest, FrameTimesHaveOneLinePerFrameOfTheRange) {
  // --every thins the written frames, not the timed ones: frames 30..59.
  ASSERT_EQ(RunKit("capture --quiet --strict --from 0.5 --to 1 --every 10 --frame-times " +
                   (dir_ / "t.csv").string()),
            0);
  std::ifstream in(dir_ / "t.csv");
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "frame,show_seconds,render_ms");
  long long expected = 30;
  while (std::getline(in, line)) {
    SCOPED_TRACE(line);
    long long frame = -1;
    double seconds = -1, ms = -1;
    char extra = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lld,%lf,%lf%c", &frame, &seconds, &ms, &extra), 3);
    EXPECT_EQ(frame, expected);
    EXPECT_NEAR(seconds, frame / 60.0, 1e-6);
    EXPECT_GT(ms, 0);
    ++expected;
  }
  EXPECT_EQ(expected, 60);
  // Written under a temporary name and renamed: nothing else is left.
  EXPECT_EQ(Listing(dir_), std::set<std::string>{"t.csv"});
}

TEST_F(CaptureTest, AnOutputThatIsAnInputOrAnotherOutputIsRefused) {
  std::ofstream("show.mgs") << kSawSheet;
  fs::create_symlink("show.mgs", "link.mgs");
  const std::string show = " --show " + (dir_ / "show.mgs").string();
  const struct {
    const char* what;
    std::string args;
  } cases[] = {
      {"wav over the show", show + " --wav show.mgs"},
      {"frame times over the show, another spelling", show + " --frame-times ./show.mgs"},
      {"contact sheet over a link to the show", show + " --contact-sheet link.mgs"},
      {"video over the show", show + " --video show.mgs"},
      {"two outputs, one file", " --wav out.wav --frame-times " + (dir_ / "out.wav").string()},
      {"video and wav, one file", " --video v.mp4 --wav v.mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RunKit("capture --quiet --to 0.1" + c.args), 2);
    EXPECT_EQ(ReadAll("show.mgs"), kSawSheet);
    EXPECT_EQ(Listing(dir_), (std::set<std::string>{"show.mgs", "link.mgs"}));
  }
  // A device loses nothing written twice.
  EXPECT_EQ(RunKit("capture --quiet --to 0.1 --wav /dev/null --frame-times /dev/null"), 0);
}

TEST_F(CaptureTest, VideoTakesItsNameOnlyWhenTheEncoderSucceeds) {
  const std::string bin = mg::test::WriteFakeEncoder(dir_ / "bin");
  const std::string log = (dir_ / "encoder.log").string();
  const std::string env = "PATH=" + bin + ":$PATH MG_FAKE_ENCODER_LOG=" + log + " ";
  ASSERT_EQ(RunKitWith(env, "capture --quiet --strict --to 0.5 --video " + (dir_ / "v.mp4").string()), 0);
  EXPECT_EQ(ReadAll("v.mp4"), std::to_string(30 * mg::test::kVideoFrameBytes) + "\n");
  // The encoder wrote elsewhere in the same directory, under a name that
  // keeps the extension it picks the container by.
  std::ifstream in(log);
  std::string written;
  ASSERT_TRUE(std::getline(in, written));
  EXPECT_EQ(fs::path(written).parent_path(), dir_);
  EXPECT_NE(fs::path(written).filename(), "v.mp4");
  EXPECT_EQ(fs::path(written).extension(), ".mp4");
  const std::set<std::string> after_success{"bin", "encoder.log", "v.mp4"};
  EXPECT_EQ(Listing(dir_), after_success);

  // An encoder that fails leaves the old video as it was and no temporary.
  std::ofstream("v.mp4") << "old";
  EXPECT_EQ(RunKitWith(env + "MG_FAKE_ENCODER_FAIL=1 ", "capture --quiet --to 0.5 --video v.mp4"), 1);
  EXPECT_EQ(ReadAll("v.mp4"), "old");
  EXPECT_EQ(Listing(dir_), after_success);
}

// Ctrl-C at a terminal signals the whole process group: the encoder must
// not be stopped mid-stream with the capture, which ends its input instead,
// and every output holds the same frames so far.
TEST_F(CaptureTest, CtrlCCompletesVideoWavAndFrameTimesWithTheFramesSoFar) {
  const std::string bin = mg::test::WriteFakeEncoder(dir_ / "bin");
  std::ofstream("junk.xm") << "not a module";  // no song: no end
  const fs::path log = dir_ / "log.txt";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setpgid(0, 0);  // a group of its own, as a job at a terminal has
    const std::string path = bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    setenv("PATH", path.c_str(), 1);
    if (!std::freopen(log.c_str(), "w", stderr)) _exit(99);
    execl(MG_BINARY_DIR "/mossglade-kit", "mossglade-kit", "capture", "--quiet", "--module",
          "junk.xm", "--out", "frames", "--video", "v.mp4", "--wav", "a.wav", "--frame-times",
          "t.csv", static_cast<char*>(nullptr));
    _exit(98);
  }
  setpgid(child, child);
  for (int i = 0; i < 600; ++i) {
    std::error_code ec;
    if (fs::exists("frames/frame_000010.png", ec)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(kill(-child, SIGINT), 0);
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 600 && (ended = waitpid(child, &status, WNOHANG)) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (ended == 0) {
    kill(-child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the capture did not stop on SIGINT";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 130) << ReadAll(log);
  const long long frames = static_cast<long long>(Listing("frames").size());
  EXPECT_GT(frames, 10);
  EXPECT_EQ(ReadAll("v.mp4"), std::to_string(frames * mg::test::kVideoFrameBytes) + "\n");
  EXPECT_EQ(ReadAll("a.wav").size(), size_t(44 + frames * 735 * 4));
  const std::string times = ReadAll("t.csv");
  EXPECT_EQ(std::count(times.begin(), times.end(), '\n'), frames + 1);
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{"a.wav", "bin", "frames", "junk.xm", "log.txt",
                                                  "t.csv", "v.mp4"}));
}

}  // namespace
