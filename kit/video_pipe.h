// Frames piped to ffmpeg, which encodes them to a video file. ffmpeg is
// started directly (no shell), so the output name is only ever a file name.
// It writes to a temporary name beside the video, which takes the video's
// name only once ffmpeg has finished without error: a failed or abandoned
// capture leaves no file behind.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mg {

// The full path of a program found on PATH; empty when there is none.
std::string FindOnPath(const std::string& program);

// Where a video is encoded before it is put in place: `path` with ".tmpN"
// before its extension (ffmpeg picks the container by the extension), in
// the same directory so the rename cannot cross file systems.
std::string VideoTemporaryName(const std::string& path, unsigned number);

class VideoPipe {
 public:
  VideoPipe() = default;
  ~VideoPipe();  // abandons a video not finished
  VideoPipe(const VideoPipe&) = delete;
  VideoPipe& operator=(const VideoPipe&) = delete;

  // False with *error when ffmpeg is not installed or does not start.
  bool open(const std::string& path, int width, int height, double fps, std::string* error);
  bool is_open() const { return pid_ > 0; }
  // One RGBA frame, top row first.
  bool write(const std::vector<uint8_t>& rgba);
  // Ends the input, waits for ffmpeg and puts the video in place. False with
  // *error (and no file left) when ffmpeg failed or the rename did.
  bool finish(std::string* error);
  // Stops ffmpeg and removes what it wrote.
  void abandon();

  pid_t pid() const { return pid_; }
  // The temporary ffmpeg writes; empty when it writes straight to a device.
  const std::string& temporary() const { return temporary_; }

 private:
  int wait_for_encoder();  // ffmpeg's wait status

  int fd_ = -1;
  pid_t pid_ = -1;
  std::string path_, temporary_;
};

}  // namespace mg
