#include "kit/video_pipe.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>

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

VideoPipe::~VideoPipe() {
  std::string ignored;
  if (is_open()) close(&ignored);
}

bool VideoPipe::open(const std::string& path, int width, int height, double fps,
                     std::string* error) {
  const std::string ffmpeg = FindOnPath("ffmpeg");
  if (ffmpeg.empty()) {
    *error = "--video needs ffmpeg, which is not installed (apt-get install ffmpeg); "
             "use --out DIR for PNG frames instead";
    return false;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    *error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
    return false;
  }
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string rate = std::to_string(fps);
  // "file:" keeps a name that starts with a protocol or a dash a plain file.
  const std::string output = "file:" + path;
  const char* args[] = {ffmpeg.c_str(), "-hide_banner", "-loglevel", "error", "-y",
                        "-f", "rawvideo", "-pix_fmt", "rgba", "-s", size.c_str(),
                        "-r", rate.c_str(), "-i", "pipe:0",
                        "-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "18",
                        output.c_str(), nullptr};
  const pid_t pid = fork();
  if (pid < 0) {
    *error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) {
    dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    execv(ffmpeg.c_str(), const_cast<char* const*>(args));
    _exit(127);
  }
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

bool VideoPipe::close(std::string* error) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  int status = 0;
  const pid_t pid = pid_;
  pid_ = -1;
  if (pid <= 0) return true;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  *error = "ffmpeg failed to write the video";
  return false;
}

}  // namespace mg
