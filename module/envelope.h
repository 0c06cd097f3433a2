// Volume and panning envelopes: one step per tick along the instrument's
// points, holding at the sustain point until key-off and jumping back at the
// loop end.
#pragma once

#include <cstdint>

#include "module/song.h"

namespace mg {

struct EnvelopeState {
  int index = 0;      // the point being approached
  int tick = 0;       // envelope ticks elapsed
  int value = 0;      // 0..64
  int32_t fixed = 0;  // value as 16.16
  int32_t step = 0;   // 16.16 per tick
  bool stopped = false;
};

// The state a new instrument starts with: value 64 for volume, 32 (centre)
// for panning.
EnvelopeState ResetEnvelope(int value);

// One tick. Returns true when the value was (re)computed.
bool StepEnvelope(const Envelope& envelope, EnvelopeState& state, bool key_off);

}  // namespace mg
