// Note, period and frequency arithmetic for the pattern engine and mixer.
#pragma once

#include <cstdint>

namespace mg {

inline constexpr int kMixRate = 44100;
inline constexpr int kMinVoiceFrequency = 100;  // lower frequencies play at this

// Linear-table period of a 0-based note (already shifted by the sample's
// relative note, taken as 8 bits) and finetune.
int LinearPeriod(int note, int finetune);

// The frequency a channel period plays at; `delta` raises the pitch on the
// linear table (arpeggio, auto-vibrato). 0 for a non-positive Amiga period.
int PeriodToFrequency(int period, int delta, bool linear);

// Step per output sample as 32.32 fixed point, with the frequency floored at
// kMinVoiceFrequency.
uint64_t FrequencyToStep(int frequency, int rate = kMixRate);

// Output samples per tick at `tempo` BPM: rate x 2.5 / tempo, truncated.
// The tempo is clamped to 1..255 first, so the result is always positive.
int SamplesPerTick(int tempo, int rate = kMixRate);

}  // namespace mg
