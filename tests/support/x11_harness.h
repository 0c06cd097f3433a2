// End-to-end tests on a private X server: Xvfb on a display number of its
// own, the binary under test spawned on it with its stderr in a pipe, its
// window found by process id and its pixels read back.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/gpu_required.h"

#ifdef MG_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

extern char** environ;

namespace mg::test {

// Where the GPU is required a missing display fails the test; elsewhere it
// is skipped. Returns from the calling function.
#define MG_DISPLAY_UNAVAILABLE(why)                  \
  do {                                               \
    if (::mg::test::GpuRequired()) {                 \
      GTEST_FAIL() << "no X server: " << (why);      \
    } else {                                         \
      GTEST_SKIP() << "no X server: " << (why);      \
    }                                                \
  } while (0)

#ifdef MG_HAVE_X11

using Clock = std::chrono::steady_clock;

// The first executable `name` on PATH, or empty.
inline std::string FindOnPath(const std::string& name) {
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

// A spawned process, stopped and reaped however the test ends: TERM, then
// KILL if it has not ended within `stop_timeout`.
class Child {
 public:
  explicit Child(Clock::duration stop_timeout) : stop_timeout_(stop_timeout) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ <= 0) return;
    // TERM first: Xvfb then removes its lock file and socket.
    ::kill(pid_, SIGTERM);
    if (!wait_for_exit(stop_timeout_)) {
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
  bool running() { return pid_ > 0 && !wait_for_exit(std::chrono::seconds(0)); }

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
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (Clock::now() < deadline);
    return std::nullopt;
  }

 private:
  Clock::duration stop_timeout_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// This environment with `drop` removed and `add` appended.
inline std::vector<std::string> Environment(const std::vector<std::string>& drop,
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
inline bool Drain(int fd, std::string* out) {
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

// Polls `done` every `interval` until it holds or `timeout` has passed,
// draining `fd` into `out` meanwhile and once more at the end; what `done`
// says last.
template <typename Done>
bool WaitDraining(Clock::duration timeout, Clock::duration interval, int fd, std::string* out,
                  Done done) {
  const auto deadline = Clock::now() + timeout;
  while (!done() && Clock::now() < deadline) {
    Drain(fd, out);
    std::this_thread::sleep_for(interval);
  }
  Drain(fd, out);
  return done();
}

// Starts Xvfb on a display number it picks itself, waiting up to `timeout`
// for it to accept connections; the number, or empty.
inline std::string StartXvfb(const std::string& xvfb, Child* server, Clock::duration timeout) {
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
  const auto deadline = Clock::now() + timeout;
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

// Spawns `argv` on `display_name` with no audio device, stdout to
// /dev/null and stderr into a non-blocking pipe whose read end goes to
// *err_read. 0 or the error number.
inline int SpawnOnDisplay(Child* child, const std::vector<std::string>& argv,
                          const std::string& display_name, Fd* err_read) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return errno;
  err_read->reset();
  err_read->fd = fds[0];
  Fd err_write(fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err_write.fd, 2);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const int error = child->spawn(
      argv,
      Environment({"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER"},
                  {"DISPLAY=" + display_name, "SDL_AUDIODRIVER=dummy"}),
      &actions);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

// A window can vanish between listing and asking; that is no error here.
inline int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Xvfb and one connection to it. X errors are ignored while the connection
// is open; the connection closes before the server stops.
class PrivateXServer {
 public:
  explicit PrivateXServer(Clock::duration stop_timeout) : server_(stop_timeout) {}
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;
  ~PrivateXServer() {
    if (display_) XCloseDisplay(display_);
    if (handler_set_) XSetErrorHandler(previous_handler_);
  }

  // Empty once the server is up, otherwise why there is none.
  std::string Start(Clock::duration timeout) {
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) return "Xvfb is not on PATH";
    const std::string number = StartXvfb(xvfb, &server_, timeout);
    if (number.empty()) return "Xvfb did not start";
    name_ = ":" + number;
    return {};
  }

  // Connects to the started server; nullptr when that fails.
  Display* Open() {
    if (!handler_set_) {
      previous_handler_ = XSetErrorHandler(IgnoreXError);
      handler_set_ = true;
    }
    if (!display_) display_ = XOpenDisplay(name_.c_str());
    return display_;
  }

  // ":N".
  const std::string& name() const { return name_; }
  Display* display() const { return display_; }

 private:
  Child server_;
  std::string name_;
  Display* display_ = nullptr;
  XErrorHandler previous_handler_ = nullptr;
  bool handler_set_ = false;
};

inline std::optional<unsigned long> WindowPid(Display* d, ::Window w) {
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
inline ::Window MappedWindowOf(Display* d, pid_t pid) {
  ::Window root, parent, *children = nullptr;
  unsigned int count = 0;
  ::Window found = None;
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

// The pixel value at (x, y) as the server holds it.
inline std::optional<unsigned long> PixelAt(Display* d, ::Window w, int x, int y) {
  XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return pixel;
}

#endif  // MG_HAVE_X11

}  // namespace mg::test
