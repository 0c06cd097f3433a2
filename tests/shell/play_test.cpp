// mossglade-kit play on a private X server: edits to the show sheet's file
// reach the window at the same show time, and a broken edit is reported
// while the last good sheet plays on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "module/xm_writer.h"
#include "support/scratch_dir.h"

#ifdef MG_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#endif

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

bool GpuRequired() {
  const char* value = std::getenv("MOSSGLADE_REQUIRE_GPU");
  return value && std::strcmp(value, "1") == 0;
}

#define MG_DISPLAY_UNAVAILABLE(why)             \
  do {                                          \
    if (GpuRequired()) {                        \
      GTEST_FAIL() << "no X server: " << (why); \
    } else {                                    \
      GTEST_SKIP() << "no X server: " << (why); \
    }                                           \
  } while (0)

#ifdef MG_HAVE_X11

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// A spawned process, stopped and reaped however the test ends.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!exited_within(5s)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  int spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const posix_spawn_file_actions_t* actions) {
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    const int error = ::posix_spawn(&pid_, args[0], actions, nullptr, args.data(), envp.data());
    if (error != 0) pid_ = -1;
    return error;
  }
  pid_t pid() const { return pid_; }
  bool running() { return pid_ > 0 && !exited_within(0s); }

 private:
  bool exited_within(Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    do {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(10ms);
    } while (Clock::now() < deadline);
    return false;
  }
  pid_t pid_ = -1;
};

std::vector<std::string> Environment(const std::vector<std::string>& drop,
                                     const std::vector<std::string>& add) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool keep = true;
    for (const auto& name : drop) keep = keep && entry.rfind(name + "=", 0) != 0;
    if (keep) env.push_back(entry);
  }
  env.insert(env.end(), add.begin(), add.end());
  return env;
}

void Drain(int fd, std::string* out) {
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out->append(buffer, size_t(n));
}

// Starts Xvfb on a display number it picks itself; the number, or empty.
std::string StartXvfb(const std::string& xvfb, Child* server) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  Fd read_end(fds[0]), write_end(fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, write_end.fd, 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const bool spawned = 0 == server->spawn(
      {xvfb, "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
      Environment({}, {}), &actions);
  posix_spawn_file_actions_destroy(&actions);
  write_end.reset();
  if (!spawned) return {};
  std::string number;
  const auto deadline = Clock::now() + 10s;
  while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd p{read_end.fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char c;
    if (::read(read_end.fd, &c, 1) != 1) return {};
    number += c;
  }
  if (number.empty() || number.back() != '\n') return {};
  number.pop_back();
  return number;
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

std::optional<unsigned long> WindowPid(Display* d, ::Window w) {
  const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::optional<unsigned long> pid;
  if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      type == XA_CARDINAL && format == 32 && count == 1)
    pid = *reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
  return pid;
}

::Window MappedWindowOf(Display* d, pid_t pid) {
  ::Window root, parent, *children = nullptr;
  unsigned int count = 0;
  ::Window found = None;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return None;
  for (unsigned int i = 0; i < count && found == None; ++i) {
    XWindowAttributes attributes;
    if (WindowPid(d, children[i]) == static_cast<unsigned long>(pid) &&
        XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

std::optional<unsigned long> PixelAt(Display* d, ::Window w, int x, int y) {
  XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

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
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) MG_DISPLAY_UNAVAILABLE("Xvfb is not on PATH");
    const std::string number = StartXvfb(xvfb, &server_);
    if (number.empty()) MG_DISPLAY_UNAVAILABLE("Xvfb did not start");
    const std::string display_name = ":" + number;
    previous_handler_ = XSetErrorHandler(IgnoreXError);
    display_ = XOpenDisplay(display_name.c_str());
    ASSERT_NE(display_, nullptr) << display_name;

    mg::test::ScratchDir::Write("play.mgs", sheet);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    err_read_.fd = fds[0];
    Fd err_write(fds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err_write.fd, 2);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv{MG_BINARY_DIR "/mossglade-kit", "play", "--show", "play.mgs"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const int error = kit_.spawn(
        argv,
        Environment({"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER"},
                    {"DISPLAY=" + display_name, "SDL_AUDIODRIVER=dummy"}),
        &actions);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(error, 0) << std::strerror(error);
    WaitUntil(20s, [&] {
      window_ = MappedWindowOf(display_, kit_.pid());
      return window_ != None || !kit_.running();
    });
    ASSERT_NE(window_, None) << "no window; stderr:\n" << err_;
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
    if (previous_handler_) XSetErrorHandler(previous_handler_);
  }

  template <typename Done>
  bool WaitUntil(Clock::duration timeout, Done done) {
    const auto deadline = Clock::now() + timeout;
    while (!done() && Clock::now() < deadline) {
      Drain(err_read_.fd, &err_);
      std::this_thread::sleep_for(5ms);
    }
    Drain(err_read_.fd, &err_);
    return done();
  }
  std::optional<unsigned long> Pixel() { return PixelAt(display_, window_, 500, 400); }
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
  Child server_, kit_;
  Display* display_ = nullptr;
  XErrorHandler previous_handler_ = nullptr;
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
