#include "kit/video_pipe.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <system_error>

namespace mg {

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::string VideoTemporaryName(const std::string& path, unsigned number) {
  const std::filesystem::path p(path);
  const std::string name = p.stem().string() + ".tmp" + std::to_string(number) +
                           p.extension().string();
  return (p.parent_path() / name).string();
}

VideoPipe::~VideoPipe() {
  if (is_open()) abandon();
}

bool VideoPipe::open(const std::string& path, int width, int height, double fps,
                     std::string* error) {
  const std::string ffmpeg = FindOnPath("ffmpeg");
  if (ffmpeg.empty()) {
    *error = "--video needs ffmpeg, which is not installed (apt-get install ffmpeg); "
             "use --out DIR for PNG frames instead";
    return false;
  }
  // A device or FIFO is written to as it is; renaming over it would put a
  // regular file in its place.
  struct stat info {};
  const bool through = stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
  path_ = path;
  temporary_.clear();
  if (!through) {
    std::random_device random;
    temporary_ = VideoTemporaryName(path, unsigned(random() % 1000000));
  }
  int fds[2];
  if (pipe(fds) != 0) {
    *error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
    return false;
  }
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string rate = std::to_string(fps);
  // "file:" keeps a name that starts with a protocol or a dash a plain file.
  const std::string output = "file:" + (through ? path : temporary_);
  const char* args[] = {ffmpeg.c_str(), "-hide_banner", "-loglevel", "error", "-y",
                        "-f", "rawvideo", "-pix_fmt", "rgba", "-s", size.c_str(),
                        "-r", rate.c_str(), "-i", "pipe:0",
                        "-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "18",
                        output.c_str(), nullptr};
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    *error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
    ::close(fds[0]);
    ::close(fds[1]);
    temporary_.clear();
    return false;
  }
  if (pid == 0) {
    // Its own process group: Ctrl-C at the terminal stops the capture, which
    // then ends the input, rather than ffmpeg mid-stream. It dies with the
    // kit, though, instead of encoding on after it.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    execv(ffmpeg.c_str(), const_cast<char* const*>(args));
    _exit(127);
  }
  setpgid(pid, pid);  // as the child does: whichever runs first
  ::close(fds[0]);
  fd_ = fds[1];
  pid_ = pid;
  // A dead ffmpeg must make write() fail, not kill us.
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

bool VideoPipe::write(const std::vector<uint8_t>& rgba) {
  size_t done = 0;
  while (done < rgba.size()) {
    const ssize_t n = ::write(fd_, rgba.data() + done, rgba.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

int VideoPipe::wait_for_encoder() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  int status = 0;
  const pid_t pid = pid_;
  pid_ = -1;
  if (pid <= 0) return 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

bool VideoPipe::finish(std::string* error) {
  const int status = wait_for_encoder();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    if (!temporary_.empty()) std::remove(temporary_.c_str());
    temporary_.clear();
    *error = WIFEXITED(status) ? "ffmpeg failed to write the video (exit status " +
                                     std::to_string(WEXITSTATUS(status)) + ")"
                               : "ffmpeg failed to write the video (ended by signal " +
                                     std::to_string(WTERMSIG(status)) + ")";
    return false;
  }
  if (temporary_.empty()) return true;
  std::error_code ec;
  std::filesystem::rename(temporary_, path_, ec);
  if (ec) {
    std::remove(temporary_.c_str());
    *error = path_ + ": cannot write (" + ec.message() + ")";
  }
  temporary_.clear();
  return !ec;
}

void VideoPipe::abandon() {
  // The group takes any helper the encoder started along with it.
  if (pid_ > 0 && kill(-pid_, SIGKILL) != 0) kill(pid_, SIGKILL);
  wait_for_encoder();
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
}

}  // namespace mg
