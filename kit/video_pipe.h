// Frames piped to ffmpeg, which encodes them to a video file. ffmpeg is
// started directly (no shell), so the output name is only ever a file name.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mg {

// The full path of a program found on PATH; empty when there is none.
std::string FindOnPath(const std::string& program);

class VideoPipe {
 public:
  VideoPipe() = default;
  ~VideoPipe();
  VideoPipe(const VideoPipe&) = delete;
  VideoPipe& operator=(const VideoPipe&) = delete;

  // False with *error when ffmpeg is not installed or does not start.
  bool open(const std::string& path, int width, int height, double fps, std::string* error);
  bool is_open() const { return pid_ > 0; }
  // One RGBA frame, top row first.
  bool write(const std::vector<uint8_t>& rgba);
  // Waits for ffmpeg; false when it failed.
  bool close(std::string* error);

 private:
  int fd_ = -1;
  pid_t pid_ = -1;
};

}  // namespace mg
