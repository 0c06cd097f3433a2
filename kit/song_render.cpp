#include "kit/song_render.h"

#include <algorithm>
#include <iostream>
#include <span>

namespace mg {

RenderedSong RenderSong(SongState& state, double seconds, const char* label) {
  constexpr int64_t kMaxFrames = int64_t(3600) * kMixRate;
  constexpr int64_t kChunk = kMixRate;  // a second at a time
  constexpr int64_t kProgressEvery = int64_t(60) * kMixRate;
  const int64_t want = seconds > 0 ? int64_t(seconds * kMixRate + 0.5) : kMaxFrames;
  state.stop_at_wrap = seconds <= 0;
  RenderedSong out;
  int64_t next_progress = kProgressEvery;
  while (out.frames < want && !state.wrapped) {
    const size_t n = size_t(std::min(kChunk, want - out.frames));
    const size_t at = out.audio.size();
    out.audio.resize(at + 2 * n);
    const size_t got = render(state, std::span<int16_t>(out.audio).subspan(at, 2 * n));
    out.audio.resize(at + 2 * got);
    out.frames += int64_t(got);
    if (out.frames >= next_progress) {
      std::cerr << label << ": " << out.frames / kMixRate << " s of audio\n";
      next_progress += kProgressEvery;
    }
  }
  out.complete = seconds > 0 || state.wrapped;
  return out;
}

}  // namespace mg
