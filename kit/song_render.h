// A song played offline through the mixer, for the kit's WAV outputs, and
// the way every kit output reaches its file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "module/mixer.h"

namespace mg {

struct RenderedSong {
  std::vector<int16_t> audio;  // interleaved stereo at the mixing rate
  int64_t frames = 0;
  bool complete = true;  // false: one pass did not end within the hour
};

// One pass of the order table (up to where the song first wraps from its
// last order, at most 60 minutes), or exactly `seconds` when above 0.
// Progress goes to stderr, after `label`, every minute of audio.
RenderedSong RenderSong(SongState& state, double seconds, const char* label);

// An output written whole or not at all. A regular file (or a new one) is
// written to a temporary name beside it and renamed over it on commit(); a
// device, FIFO or the like (/dev/null, /dev/stdout) is written straight to,
// since renaming over it would put a regular file in its place.
class OutputFile {
 public:
  explicit OutputFile(std::string path);
  ~OutputFile();  // removes the temporary when not committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& path() const { return path_; }
  // Where to write: the temporary, or the path itself when written through.
  const std::string& write_path() const { return write_path_; }
  // Puts the written file in place. False, with *error set, when it cannot.
  bool commit(std::string* error);

 private:
  std::string path_, write_path_;
  bool through_ = false, committed_ = false;
};

// Writes `data` to `path` as it is, checking every write and the close.
// False with "PATH: cannot write (reason)" in *error.
bool WriteFileBytes(const std::string& path, std::string_view data, std::string* error);

// Writes `data` to `path` through an OutputFile. False with "PATH: cannot
// write (reason)" in *error.
bool WriteOutput(const std::string& path, std::string_view data, std::string* error);

// True when a and b name the same file, or would once created (a path and a
// link to it, "x" and "./x"). Never for an existing device or FIFO, which
// loses nothing written twice.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace mg
