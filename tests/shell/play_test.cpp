// mossglade-kit play on a private X server: edits to the show sheet's file
// reach the window at the same show time, and a broken edit is reported
// while the last good sheet plays on.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "module/xm_writer.h"
#include "support/scratch_dir.h"
#include "support/x11_harness.h"

#ifdef MG_HAVE_X11
#include <X11/Xlib.h>
#include <X11/keysym.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

#ifdef MG_HAVE_X11

using mg::test::Child;
using mg::test::Fd;
using mg::test::PrivateXServer;

// The show time the window's title gives ("t=12.3 s").
std::optional<double> TitleSeconds(Display* d, ::Window w) {
  char* name = nullptr;
  if (!XFetchName(d, w, &name) || !name) return std::nullopt;
  const std::string title = name;
  XFree(name);
  static const std::regex time(R"(t=([0-9]+\.[0-9]+) s)");
  std::smatch m;
  if (!std::regex_search(title, m, time)) return std::nullopt;
  return std::stod(m[1]);
}

std::string ClearSheet(int red, int green, int blue) {
  return "Header\nLoopStart\nClearTarget red=" + std::to_string(red) + " green=" +
         std::to_string(green) + " blue=" + std::to_string(blue) +
         " alpha=255\nUpdateShowClock\nEndFrame\n";
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

constexpr unsigned long kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// Xvfb and `mossglade-kit play --show play.mgs` in a scratch directory.
class PlayWindowTest : public ::testing::Test {
 protected:
  void Start(const std::string& sheet, std::vector<std::string> extra = {}) {
    if (const std::string why = x_.Start(10s); !why.empty()) MG_DISPLAY_UNAVAILABLE(why);
    display_ = x_.Open();
    ASSERT_NE(display_, nullptr) << x_.name();

    mg::test::ScratchDir::Write("play.mgs", sheet);
    std::vector<std::string> argv{MG_BINARY_DIR "/mossglade-kit", "play", "--show", "play.mgs"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const int error = mg::test::SpawnOnDisplay(&kit_, argv, x_.name(), &err_read_);
    ASSERT_EQ(error, 0) << std::strerror(error);
    WaitUntil(20s, [&] {
      window_ = mg::test::MappedWindowOf(display_, kit_.pid());
      return window_ != None || !kit_.running();
    });
    ASSERT_NE(window_, None) << "no window; stderr:\n" << err_;
  }

  template <typename Done>
  bool WaitUntil(Clock::duration timeout, Done done) {
    return mg::test::WaitDraining(timeout, 5ms, err_read_.fd, &err_, done);
  }
  std::optional<unsigned long> Pixel() {
    const std::optional<unsigned long> pixel = mg::test::PixelAt(display_, window_, 500, 400);
    if (!pixel) return std::nullopt;
    return *pixel & 0xFFFFFF;
  }
  bool Shows(unsigned long colour) { return Pixel() == colour; }
  std::optional<double> Seconds() { return TitleSeconds(display_, window_); }

  // Writes the file as an editor does: in place, or a new file renamed over it.
  static void Save(const std::string& text, bool by_rename) {
    mg::test::ScratchDir::Write(by_rename ? "play.mgs.new" : "play.mgs", text);
    if (by_rename) {
      ASSERT_EQ(std::rename("play.mgs.new", "play.mgs"), 0);
    }
  }

  // Saves the edit and waits for the colour; how long it took to show.
  Clock::duration EditTo(const std::string& text, bool by_rename, unsigned long colour) {
    const auto saved = Clock::now();
    Save(text, by_rename);
    const bool shown = WaitUntil(20s, [&] { return Shows(colour); });
    EXPECT_TRUE(shown) << "the edit never showed; stderr:\n" << err_;
    return Clock::now() - saved;
  }

  mg::test::ScratchDir dir_;
  // The kit stops before the server, and a hung one is killed after 5 s.
  PrivateXServer x_{5s};
  Child kit_{5s};
  Display* display_ = nullptr;  // x_'s connection
  ::Window window_ = None;
  Fd err_read_;
  std::string err_;
};

TEST_F(PlayWindowTest, AnEditShowsWithinHalfASecondAtTheSameShowTime) {
  Start(ClearSheet(255, 0, 0));
  if (HasFatalFailure() || IsSkipped()) return;
  // Past a second of show time, so a clock that restarted would be seen.
  ASSERT_TRUE(WaitUntil(30s, [&] { return Shows(kRed) && Seconds().value_or(0) >= 1.5; }))
      << "pixel " << std::hex << Pixel().value_or(0) << "; stderr:\n" << err_;

  struct Edit { unsigned long colour; bool by_rename; std::string text; };
  const Edit edits[] = {{kGreen, false, ClearSheet(0, 255, 0)}, {kBlue, true, ClearSheet(0, 0, 255)}};
  for (const Edit& edit : edits) {
    const std::optional<double> before = Seconds();
    const auto wall_before = Clock::now();
    ASSERT_TRUE(before);
    const Clock::duration took = EditTo(edit.text, edit.by_rename, edit.colour);
    const std::optional<double> after = Seconds();
    const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
    EXPECT_LT(took, 500ms) << (edit.by_rename ? "by rename" : "in place");
    ASSERT_TRUE(after);
    // The title rounds to a tenth of a second.
    EXPECT_GE(*after, *before - 0.1) << "the show time went back";
    EXPECT_LE(*after, *before + wall + 0.2);
  }
  EXPECT_EQ(CountOf(err_, "reloaded play.mgs at "), 2) << err_;
  EXPECT_EQ(CountOf(err_, "(scenes,"), 2) << "only the scene changed; stderr:\n" << err_;
  EXPECT_TRUE(kit_.running());
}

TEST_F(PlayWindowTest, ABrokenEditIsReportedWithItsLineAndTheLastGoodSheetPlaysOn) {
  Start(ClearSheet(0, 255, 0), {"--seek", "20"});
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitUntil(30s, [&] { return Shows(kGreen) && Seconds().has_value(); }))
      << "stderr:\n" << err_;
  EXPECT_GE(Seconds().value_or(0), 20.0) << "--seek 20";

  // Line 3 names a cell ClearTarget does not have.
  Save("Header\nLoopStart\nClearTarget red=255 shade=3\nUpdateShowClock\nEndFrame\n", false);
  const std::string where = "play.mgs:3:";
  ASSERT_TRUE(WaitUntil(20s, [&] { return err_.find(where) != std::string::npos; }))
      << "stderr:\n" << err_;
  EXPECT_TRUE(Shows(kGreen)) << "the last good sheet plays on";
  EXPECT_TRUE(kit_.running());

  // A good edit after it is taken; by then the broken one was read and
  // reported exactly once.
  EditTo(ClearSheet(0, 0, 255), true, kBlue);
  EXPECT_EQ(CountOf(err_, where), 1) << err_;
  EXPECT_EQ(CountOf(err_, "reloaded play.mgs at "), 1) << err_;
}

// Four orders of one silent 64-row pattern at speed 6, tempo 125: a row is
// 5292 frames, an order 338688 frames, 7.68 s.
std::vector<uint8_t> SilentSong() {
  mg::XmModule m;
  m.channels = 1;
  m.orders = {0, 0, 0, 0};
  m.patterns = {mg::XmPattern{.rows = 64, .packed = mg::PackCells(std::vector<mg::XmCell>(64))}};
  return mg::WriteXm(m).bytes;
}

void SendKey(Display* d, ::Window w, KeySym key) {
  for (int type : {KeyPress, KeyRelease}) {
    XEvent event{};
    event.xkey.type = type;
    event.xkey.display = d;
    event.xkey.window = w;
    event.xkey.root = DefaultRootWindow(d);
    event.xkey.keycode = XKeysymToKeycode(d, key);
    event.xkey.same_screen = True;
    XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
  }
  XFlush(d);
}

TEST_F(PlayWindowTest, SpacePausesAndTheArrowsSeekByTheMusicsOrders) {
  mg::test::ScratchDir::Write("song.xm", SilentSong());
  Start(ClearSheet(255, 0, 0), {"--module", "song.xm", "--seek", "9"});
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitUntil(30s, [&] { return Shows(kRed) && Seconds().value_or(0) >= 9.0; }))
      << "stderr:\n" << err_;
  XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask);

  SendKey(display_, window_, XK_space);
  auto paused = [&] {
    char* name = nullptr;
    if (!XFetchName(display_, window_, &name) || !name) return false;
    const bool is = std::strstr(name, "(paused)") != nullptr;
    XFree(name);
    return is;
  };
  ASSERT_TRUE(WaitUntil(10s, paused)) << "stderr:\n" << err_;
  const std::optional<double> held = Seconds();
  ASSERT_TRUE(held);
  EXPECT_LT(*held, 15.36) << "still in order 1 (7.68 s to 15.36 s)";
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Seconds(), held) << "the show time stands while paused";

  struct Step { KeySym key; double seconds; };
  const Step steps[] = {{XK_Right, 15.36}, {XK_Left, 7.68}, {XK_Left, 0.0}, {XK_Left, 0.0},
                        {XK_Right, 7.68}};
  for (const Step& step : steps) {
    SendKey(display_, window_, step.key);
    // The title rounds to a tenth.
    EXPECT_TRUE(WaitUntil(10s, [&] {
      const std::optional<double> s = Seconds();
      return s && std::abs(*s - step.seconds) < 0.06;
    })) << "to " << step.seconds << " s, title at " << Seconds().value_or(-1);
  }
  EXPECT_TRUE(paused()) << "seeking keeps the pause";
  SendKey(display_, window_, XK_space);
  EXPECT_TRUE(WaitUntil(10s, [&] { return Seconds().value_or(0) >= 7.9; })) << "running again";

  SendKey(display_, window_, XK_Escape);
  EXPECT_TRUE(WaitUntil(10s, [&] { return !kit_.running(); })) << "Escape quits";
}

#else

TEST(PlayWindowTest, AnEditShowsWithinHalfASecondAtTheSameShowTime) {
  MG_DISPLAY_UNAVAILABLE("built without libX11");
}

#endif

}  // namespace
