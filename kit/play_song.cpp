// Seeking by the music's orders for mossglade-kit play.
#include <algorithm>

#include "kit/play_command.h"
#include "module/mixer.h"
#include "module/pattern_engine.h"
#include "module/periods.h"

namespace mg {

std::vector<int64_t> OrderStartFrames(const Song& song) {
  // Hours of song at any tempo; songs that jump back loop inside the pass.
  constexpr int kMaxTicks = 1 << 22;
  const int orders = std::clamp(song.song_length, 0, kOrderTableSize);
  std::vector<int64_t> starts(size_t(orders), -1);
  Mixer mixer;
  PatternEngine engine(song, mixer, kMixRate);
  int64_t frame = 0;
  for (int t = 0; t < kMaxTicks; ++t) {
    if (t > 0 && engine.wrap_pending()) break;
    const bool row_start = engine.tick_counter() == 0;
    engine.tick();
    // An order entered by a jump starts at the row the jump names.
    const int order = engine.order();
    if (row_start && order >= 0 && order < orders && starts[size_t(order)] < 0)
      starts[size_t(order)] = frame;
    frame += engine.samples_per_tick();
  }
  return starts;
}

namespace {

// The starts that were reached, in time order.
std::vector<int64_t> SortedStarts(std::span<const int64_t> starts) {
  std::vector<int64_t> sorted;
  for (int64_t s : starts)
    if (s >= 0) sorted.push_back(s);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  return sorted;
}

// The index in `sorted` of the order `frame` is in; -1 before the first.
std::ptrdiff_t OrderAt(const std::vector<int64_t>& sorted, int64_t frame) {
  return std::upper_bound(sorted.begin(), sorted.end(), frame) - sorted.begin() - 1;
}

}  // namespace

std::optional<int64_t> PreviousOrderStart(std::span<const int64_t> starts, int64_t frame) {
  const std::vector<int64_t> sorted = SortedStarts(starts);
  if (sorted.empty()) return std::nullopt;
  const std::ptrdiff_t at = OrderAt(sorted, frame);
  return sorted[size_t(std::max<std::ptrdiff_t>(at - 1, 0))];
}

std::optional<int64_t> NextOrderStart(std::span<const int64_t> starts, int64_t frame) {
  const std::vector<int64_t> sorted = SortedStarts(starts);
  const std::ptrdiff_t next = OrderAt(sorted, frame) + 1;
  if (size_t(next) >= sorted.size()) return std::nullopt;
  return sorted[size_t(next)];
}

}  // namespace mg
