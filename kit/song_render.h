// A song played offline through the mixer, for the kit's WAV outputs.
#pragma once

#include <cstdint>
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

}  // namespace mg
