// mossglade-kit play: the show in a window, for the person writing it. The
// show sheet's file is watched and reloaded between frames at the same show
// time; space pauses, left and right seek by the music's orders.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "module/song.h"
#include "platform/gpu/device.h"

namespace mg {

struct PlayOptions {
  std::string show, sound, module;  // empty: the embedded one
  double seek_seconds = 0;
};

// False with *error set for an unknown option or a bad value.
bool ParsePlayOptions(int argc, char** argv, PlayOptions* options, std::string* error);

// The 44100 Hz frame at which each order of the song's first pass through
// its order table first starts (index = position in the order table), -1
// for an order that pass never reaches. Walked tick by tick without mixing.
std::vector<int64_t> OrderStartFrames(const Song& song);

// Where left and right go from `frame`, given OrderStartFrames: the start of
// the order before (or after) the one `frame` is in. Nothing for right from
// the last order; left from the first order goes to its start.
std::optional<int64_t> PreviousOrderStart(std::span<const int64_t> starts, int64_t frame);
std::optional<int64_t> NextOrderStart(std::span<const int64_t> starts, int64_t frame);

// The MasterSheet as a fresh start leaves it: the sound sheet's image, the
// show's over it, zero rows past both (10000 rows).
std::vector<uint8_t> FreshMasterImage(std::span<const uint8_t> sound, std::span<const uint8_t> show);

// Rows the show's one-time preparations can run in a sheet image: from row 0
// to its first LoopStart, and each section called from there (and from those
// sections) up to its return. A sheet with no LoopStart runs all of it every
// frame. In row order.
std::vector<int> PreparationRows(std::span<const uint8_t> image);
// True when the preparations of the two images would not run the same rows.
bool PreparationsDiffer(std::span<const uint8_t> a, std::span<const uint8_t> b);

enum class ReloadKind {
  Scenes,        // the preparations are as they were: only the rows changed
  Preparations,  // the picture state was rebuilt and the preparations ran
};

// Puts a new show sheet image (a FreshMasterImage) in place between frames.
// When its preparations are those of `previous`, the loop start is kept and
// the next frame runs the new rows at the show time it would have had. Else
// everything the preparations build is dropped (render context from
// make_device, meshes, paths, curves, buffers) and they run at once, as at
// start-up, with the show clock kept. The music and the sound sheet's work
// are left alone.
ReloadKind ReloadShowSheet(std::span<const uint8_t> previous, std::span<const uint8_t> image,
                           const std::function<std::unique_ptr<gpu::Device>()>& make_device);

// Tells when a file has changed: inotify on its directory (so a file
// replaced by a rename is seen, as editors save), and a check of its size,
// mtime and inode a few times a second in case inotify is missing or
// misses. A change is reported once writes to it have settled.
class FileWatcher {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  explicit FileWatcher(std::string path);
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // Never blocks. True once per settled change.
  bool changed(TimePoint now = std::chrono::steady_clock::now());

 private:
  struct Signature {
    bool exists = false;
    uint64_t dev = 0, ino = 0, size = 0;
    int64_t mtime_ns = 0;
    bool operator==(const Signature&) const = default;
  };
  Signature stat_now() const;
  void drain_events(TimePoint now);

  std::string path_, name_;
  int fd_ = -1;
  Signature seen_;
  bool pending_ = false;
  bool settled_ = false;  // the writer closed the file or renamed it in
  TimePoint last_event_{}, last_stat_{};
};

int RunPlayCommand(int argc, char** argv);

}  // namespace mg
