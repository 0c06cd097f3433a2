// Reloading the show sheet while it plays, and watching its file.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "kit/play_command.h"
#include "render/render_context.h"
#include "sheet/command_info.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"
#include "shell/shell.h"
#include "shell/show_clock.h"

namespace mg {

namespace {

int ImageRows(std::span<const uint8_t> image) {
  return int(std::min<size_t>(image.size() / kRowStride, kSheetRows));
}

// The row of the wanted-th Section, as a call finds it; -1 when there is none.
int SectionRow(std::span<const uint8_t> image, int wanted) {
  if (wanted < 1) return -1;
  int count = 0;
  for (int row = 1; row < ImageRows(image); ++row) {
    const int type = ImageCell(image, row, 0);
    if (type == kEndOfSheetType) return -1;
    if (type == kSectionType && ++count == wanted) return row;
  }
  return -1;
}

// The row of the first LoopStart that row 0 reaches without ending the
// frame; -1 when the frame ends first.
int TopLevelLoopStart(std::span<const uint8_t> image) {
  for (int row = 0; row < ImageRows(image); ++row) {
    const int type = ImageCell(image, row, 0);
    if (type == kLoopStartType) return row;
    if (type == kEndOfSheetType || type == kEndFrameType) return -1;
  }
  return -1;
}

}  // namespace

std::vector<uint8_t> FreshMasterImage(std::span<const uint8_t> sound, std::span<const uint8_t> show) {
  std::vector<uint8_t> image(kSheetBytes, 0);
  std::copy_n(sound.begin(), std::min(sound.size(), kSheetBytes), image.begin());
  std::copy_n(show.begin(), std::min(show.size(), kSheetBytes), image.begin());
  return image;
}

std::vector<int> PreparationRows(std::span<const uint8_t> image) {
  const int rows = ImageRows(image);
  const int loop_start = TopLevelLoopStart(image);
  std::set<int> run;
  if (loop_start < 0) {
    // Every frame starts at row 0: there is nothing one-time to run.
    return {};
  }
  std::vector<int> sections;  // rows where a called section starts
  for (int row = 0; row <= loop_start; ++row) {
    run.insert(row);
    if (ImageCell(image, row, 0) == kCallSectionType) sections.push_back(SectionRow(image, ImageCell(image, row, 1)));
  }
  std::set<int> walked;
  while (!sections.empty()) {
    const int start = sections.back();
    sections.pop_back();
    if (start < 0 || !walked.insert(start).second) continue;
    for (int row = start; row < rows; ++row) {
      run.insert(row);
      const int type = ImageCell(image, row, 0);
      if (type == kCallSectionType) sections.push_back(SectionRow(image, ImageCell(image, row, 1)));
      if (type == kReturnType || type == kEndFrameType || type == kEndOfSheetType) break;
    }
  }
  return {run.begin(), run.end()};
}

bool PreparationsDiffer(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  const std::vector<int> rows = PreparationRows(a);
  if (rows != PreparationRows(b)) return true;
  // A call finds its section by counting Section rows from the top, so the
  // rows between count too; the rows compared already hold every call.
  for (int row : rows) {
    const size_t at = size_t(row) * kRowStride;
    const bool in_a = at + kRowStride <= a.size(), in_b = at + kRowStride <= b.size();
    if (in_a != in_b) return true;
    if (in_a && !std::equal(a.begin() + std::ptrdiff_t(at), a.begin() + std::ptrdiff_t(at + kRowStride),
                            b.begin() + std::ptrdiff_t(at)))
      return true;
  }
  return false;
}

ReloadKind ReloadShowSheet(std::span<const uint8_t> previous, std::span<const uint8_t> image,
                           const std::function<std::unique_ptr<gpu::Device>()>& make_device) {
  InterpreterState& in = Interpreter();
  if (!PreparationsDiffer(previous, image)) {
    const int loop_row = in.loop_start_row;
    const bool loop_seen = in.loop_start_seen;
    LoadSheetBytes(image);
    in.loop_start_row = loop_row;
    in.loop_start_seen = loop_seen;
    return ReloadKind::Scenes;
  }
  // A frame stopped by a bad type left its scene open on the old device.
  if (in.frame_open) {
    RenderDevice().EndScene();
    EndSheetFrame();
    in.frame_open = false;
  }
  // What the preparations build goes, as in a fresh process; the render
  // context first, since the others may hold its resources.
  ReleaseRenderContext();
  ResetShowPreparations();
  CreateRenderContext(make_device());
  LoadSheetBytes(image);  // also clears the loop start: the next frame is row 0's
  // The preparations' frame, run now as start-up runs it: cameras wait for
  // the show to be running. The real-time clock keeps the show time.
  ShowClockState& clock = ShowClockStateRef();
  const bool running = clock.show_running;
  clock.show_running = false;
  RunFrame();
  clock.show_running = running;
  return ReloadKind::Preparations;
}

FileWatcher::FileWatcher(std::string path) : path_(std::move(path)) {
  const std::filesystem::path p(path_);
  name_ = p.filename().string();
  const std::filesystem::path dir = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0 &&
      inotify_add_watch(fd_, dir.c_str(),
                        IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY | IN_CREATE | IN_DELETE |
                            IN_ATTRIB) < 0) {
    ::close(fd_);
    fd_ = -1;
  }
  seen_ = stat_now();
}

FileWatcher::~FileWatcher() {
  if (fd_ >= 0) ::close(fd_);
}

FileWatcher::Signature FileWatcher::stat_now() const {
  struct stat st {};
  Signature s;
  if (::stat(path_.c_str(), &st) != 0) return s;
  s.exists = true;
  s.dev = uint64_t(st.st_dev);
  s.ino = uint64_t(st.st_ino);
  s.size = uint64_t(st.st_size);
  s.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return s;
}

void FileWatcher::drain_events(TimePoint now) {
  if (fd_ < 0) return;
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) return;
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const ssize_t next = at + ssize_t(sizeof(inotify_event)) + ssize_t(event.len);
      if (next > n) break;
      const char* name = buffer + at + sizeof(inotify_event);
      if (event.len > 0 && strnlen(name, event.len) == name_.size() &&
          std::memcmp(name, name_.data(), name_.size()) == 0) {
        pending_ = true;
        last_event_ = now;
        if (event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) settled_ = true;
      }
      at = next;
    }
  }
}

bool FileWatcher::changed(TimePoint now) {
  using namespace std::chrono_literals;
  drain_events(now);
  if (now - last_stat_ >= 200ms || pending_) {
    last_stat_ = now;
    const Signature s = stat_now();
    if (!(s == seen_)) {
      seen_ = s;
      pending_ = true;
      last_event_ = now;
    }
  }
  // A writer that keeps the file open gets a moment to finish.
  if (!pending_ || (!settled_ && now - last_event_ < 50ms)) return false;
  pending_ = settled_ = false;
  return true;
}

}  // namespace mg
