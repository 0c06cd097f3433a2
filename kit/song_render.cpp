/*
 * Renders a song into memory and puts finished bytes in place on disk. WriteOutput joins the file
 * steps: OutputFile chooses the path to write, WriteFileBytes fills and closes it, and commit
 * renames it. A caller with its own writer can do the same through write_path() and commit().
 * Until commit succeeds the destructor removes the temporary, so an early return needs no
 * clean-up.
 */
#include "kit/song_render.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <span>
#include <system_error>

namespace mg {

RenderedSong RenderSong(SongState& state, double seconds, const char* label) {
  constexpr int64_t kMaxFrames = int64_t(3600) * kMixRate;
  constexpr int64_t kChunk = kMixRate;  // a second at a time
  constexpr int64_t kProgressEvery = int64_t(60) * kMixRate;
  // Adding 0.5 rounds to the nearest frame instead of cutting the fraction off.
  const int64_t want = seconds > 0 ? int64_t(seconds * kMixRate + 0.5) : kMaxFrames;
  state.stop_at_wrap = seconds <= 0;
  RenderedSong out;
  int64_t next_progress = kProgressEvery;
  while (out.frames < want && !state.wrapped) {
    // The last piece may be shorter: 2.5 seconds are rendered as 1, 1 and 0.5.
    const size_t n = size_t(std::min(kChunk, want - out.frames));
    const size_t at = out.audio.size();
    // Two samples per frame. The buffer grows by a full chunk and is then cut back to what render
    // delivered. The span is taken after the resize, which may move the storage.
    out.audio.resize(at + 2 * n);
    const size_t got = render(state, std::span<int16_t>(out.audio).subspan(at, 2 * n));
    out.audio.resize(at + 2 * got);
    out.frames += int64_t(got);
    if (out.frames >= next_progress) {
      std::cerr << label << ": " << out.frames / kMixRate << " s of audio\n";
      next_progress += kProgressEvery;
    }
  }
  // False only when a one-pass render reached the hour without wrapping.
  out.complete = seconds > 0 || state.wrapped;
  return out;
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  struct stat info {};
  // A path that does not exist yet fails stat and so gets a temporary, like a regular file.
  through_ = stat(path_.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
  if (through_) {
    write_path_ = path_;
  } else {
    std::random_device random;
    write_path_ = path_ + ".tmp" + std::to_string(random() % 1000000);
  }
}

OutputFile::~OutputFile() {
  if (!through_ && !committed_) std::remove(write_path_.c_str());
}

bool OutputFile::commit(std::string* error) {
  if (through_) return committed_ = true;
  std::error_code ec;
  std::filesystem::rename(write_path_, path_, ec);
  if (ec) {
    *error = path_ + ": cannot write (" + ec.message() + ")";
    return false;
  }
  return committed_ = true;
}

bool WriteFileBytes(const std::string& path, std::string_view data, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    *error = path + ": cannot write (" + std::strerror(errno) + ")";
    return false;
  }
  int failure = 0;  // the first errno
  // The flush brings out errors of buffered writes, such as a full disk, while errno can still be
  // reported. EIO stands in for an errno of 0, which would read as success.
  if (std::fwrite(data.data(), 1, data.size(), file) != data.size() || std::fflush(file) != 0)
    failure = errno ? errno : EIO;
  // Closes in every case, but keeps an earlier failure as the reported reason.
  if (std::fclose(file) != 0 && failure == 0) failure = errno ? errno : EIO;
  if (failure != 0) {
    *error = path + ": cannot write (" + std::strerror(failure) + ")";
    return false;
  }
  return true;
}

bool WriteOutput(const std::string& path, std::string_view data, std::string* error) {
  OutputFile output(path);
  if (!WriteFileBytes(output.write_path(), data, error)) {
    // Swaps the temporary name for the real one: "a.sheet.tmp42: cannot write (...)" becomes
    // "a.sheet: cannot write (...)". This relies on WriteFileBytes starting its message with the
    // path it was given.
    if (output.write_path() != path) *error = path + error->substr(output.write_path().size());
    return false;
  }
  return output.commit(error);
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  // Nothing is lost writing twice to a device (both outputs to /dev/null).
  const std::filesystem::file_status status = std::filesystem::status(a, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) return false;
  // Settles files that exist, hard links included; otherwise the names are compared below.
  if (std::filesystem::equivalent(a, b, ec) && !ec) return true;
  // Names of files that do not exist yet stay as written under
  // weakly_canonical ("a.wav" is not "/tmp/a.wav"): made absolute first.
  const auto canonical = [&ec](const std::string& name) {
    const std::filesystem::path absolute = std::filesystem::absolute(name, ec);
    return ec ? absolute : std::filesystem::weakly_canonical(absolute, ec);
  };
  const std::filesystem::path ca = canonical(a);
  // Checked before the second call, which reuses ec.
  if (ec) return false;
  const std::filesystem::path cb = canonical(b);
  return !ec && ca == cb;
}

}  // namespace mg
