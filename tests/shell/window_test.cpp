// The player on a private X server, closed from outside as a window manager
// closes it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef MG_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Every wait below ends as soon as its condition holds; the limits are only
// there so that a hung player fails the test, and they are generous because
// a busy machine (a parallel build, other test runs) can slow start-up,
// frames and shutdown many times over.
constexpr auto kStartTimeout = 60s;
constexpr auto kShowTimeout = 180s;

bool GpuRequired() {
  const char* value = std::getenv("MOSSGLADE_REQUIRE_GPU");
  return value && std::strcmp(value, "1") == 0;
}

#define MG_DISPLAY_UNAVAILABLE(why)                \
  do {                                             \
    if (GpuRequired()) {                           \
      GTEST_FAIL() << "no X server: " << (why);    \
    } else {                                       \
      GTEST_SKIP() << "no X server: " << (why);    \
    }                                              \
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
    // TERM first: Xvfb then removes its lock file and socket.
    ::kill(pid_, SIGTERM);
    if (!wait_for_exit(kStartTimeout)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // 0 or the error number.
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
  bool running() { return pid_ > 0 && !wait_for_exit(0s); }

  // The wait status once the process has ended within the timeout.
  std::optional<int> wait_for_exit(Clock::duration timeout) {
    if (pid_ <= 0) return status_;
    const auto deadline = Clock::now() + timeout;
    do {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        status_ = status;
        return status_;
      }
      std::this_thread::sleep_for(10ms);
    } while (Clock::now() < deadline);
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// This environment with `drop` removed and `add` appended.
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

// Reads what is there without blocking; true once the writer has closed.
bool Drain(int fd, std::string* out) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out->append(buffer, size_t(n));
    } else {
      return n == 0;
    }
  }
}

// Starts Xvfb on a display number it picks itself; the number, or empty.
std::string StartXvfb(const std::string& xvfb, Child* server) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  Fd read_end(fds[0]), write_end(fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Fd 3 in Xvfb; dup2 clears close-on-exec there.
  posix_spawn_file_actions_adddup2(&actions, write_end.fd, 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const bool spawned = 0 == server->spawn(
      {xvfb, "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
      Environment({}, {}), &actions);
  posix_spawn_file_actions_destroy(&actions);
  write_end.reset();
  if (!spawned) return {};

  // Xvfb writes "N\n" once it accepts connections.
  std::string number;
  const auto deadline = Clock::now() + kStartTimeout;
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

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// A window can vanish between listing and asking; that is no error here.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

std::optional<unsigned long> WindowPid(Display* d, Window w) {
  const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::optional<unsigned long> pid;
  if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      type == XA_CARDINAL && format == 32 && count == 1) {
    pid = *reinterpret_cast<unsigned long*>(data);
  }
  if (data) XFree(data);
  return pid;
}

// The mapped top-level window of process `pid`, or None.
Window MappedWindowOf(Display* d, pid_t pid) {
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  Window found = None;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return None;
  for (unsigned int i = 0; i < count && found == None; ++i) {
    XWindowAttributes attributes;
    if (WindowPid(d, children[i]) == static_cast<unsigned long>(pid) &&
        XGetWindowAttributes(d, children[i], &attributes) &&
        attributes.map_state == IsViewable) {
      found = children[i];
    }
  }
  if (children) XFree(children);
  return found;
}

std::optional<unsigned long> PixelAt(Display* d, Window w, int x, int y) {
  XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return pixel;
}

void SendDeleteWindow(Display* d, Window w) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &event);
  XFlush(d);
}

// Lines such as "caption: text", as every message box also prints.
std::vector<std::string> MessageLines(const std::string& text) {
  static const std::regex message(R"(^[^:\s][^:]*: .*)");
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (std::regex_match(line, message)) lines.push_back(line);
  return lines;
}

TEST(PlayerWindowTest, RendersFullScreenAndExitsCleanlyWhenTheWindowManagerClosesIt) {
  const std::string xvfb = FindOnPath("Xvfb");
  if (xvfb.empty()) MG_DISPLAY_UNAVAILABLE("Xvfb is not on PATH");

  Child server;
  const std::string number = StartXvfb(xvfb, &server);
  if (number.empty()) MG_DISPLAY_UNAVAILABLE("Xvfb did not start");
  const std::string display_name = ":" + number;

  XErrorHandler previous_handler = XSetErrorHandler(IgnoreXError);
  struct RestoreHandler {
    XErrorHandler handler;
    ~RestoreHandler() { XSetErrorHandler(handler); }
  } restore{previous_handler};
  DisplayPtr display(XOpenDisplay(display_name.c_str()));
  ASSERT_NE(display, nullptr) << display_name;
  Display* d = display.get();

  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  Fd err_read(fds[0]), err_write(fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err_write.fd, 2);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  Child player;
  const int spawn_error = player.spawn(
      {MG_BINARY_DIR "/mossglade"},
      Environment({"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER"},
                  {"DISPLAY=" + display_name, "SDL_AUDIODRIVER=dummy"}),
      &actions);
  posix_spawn_file_actions_destroy(&actions);
  err_write.reset();
  ASSERT_EQ(spawn_error, 0) << std::strerror(spawn_error);

  std::string err;
  auto wait_until = [&](Clock::duration timeout, auto done) {
    const auto deadline = Clock::now() + timeout;
    while (!done() && Clock::now() < deadline) {
      Drain(err_read.fd, &err);
      std::this_thread::sleep_for(20ms);
    }
    Drain(err_read.fd, &err);
    return done();
  };

  Window window = None;
  wait_until(kShowTimeout, [&] {
    window = MappedWindowOf(d, player.pid());
    return window != None || !player.running();
  });
  ASSERT_NE(window, None) << "no mapped window; player " << (player.running() ? "running" : "ended")
      << "; stderr:\n" << err;

  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(d, window, &attributes));
  EXPECT_EQ(attributes.width, 1024);
  EXPECT_EQ(attributes.height, 768);

  // The opening scene's clear colour ramps every frame, so a sampled pixel
  // soon takes many values; the first may predate any frame. Start-up
  // (the sound sheet, the show's preparations) comes after the window is
  // mapped.
  std::set<unsigned long> colours;
  wait_until(kShowTimeout, [&] {
    if (const auto pixel = PixelAt(d, window, 600, 300)) colours.insert(*pixel);
    return colours.size() >= 3 || !player.running();
  });
  ASSERT_GE(colours.size(), 3u) << "the picture hardly changed in " << kShowTimeout.count()
                                << " s; player " << (player.running() ? "running" : "ended")
                                << "; stderr:\n" << err;

  // A slow machine may have played the whole show meanwhile: the player
  // then ended by itself, as cleanly as a close makes it.
  if (player.running()) SendDeleteWindow(d, window);
  std::optional<int> status;
  wait_until(kShowTimeout, [&] { return (status = player.wait_for_exit(0s)).has_value(); });
  ASSERT_TRUE(status) << "still running " << kShowTimeout.count() << " s after WM_DELETE_WINDOW; stderr:\n"
                      << err;
  wait_until(kStartTimeout, [&] { return Drain(err_read.fd, &err); });  // the rest, up to EOF
  ASSERT_TRUE(WIFEXITED(*status)) << "signal " << WTERMSIG(*status) << "; stderr:\n" << err;
  EXPECT_EQ(WEXITSTATUS(*status), 0) << "stderr:\n" << err;
  EXPECT_EQ(MessageLines(err), std::vector<std::string>{}) << "stderr:\n" << err;
}

#else

TEST(PlayerWindowTest, RendersFullScreenAndExitsCleanlyWhenTheWindowManagerClosesIt) {
  MG_DISPLAY_UNAVAILABLE("built without libX11");
}

#endif

}  // namespace
