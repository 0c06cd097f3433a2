#include "module/periods.h"

#include <algorithm>
#include <cmath>

namespace mg {

int LinearPeriod(int note, int finetune) {
  return 7680 - int(uint8_t(note)) * 64 - finetune / 2;
}

int PeriodToFrequency(int period, int delta, bool linear) {
  if (linear) return int(std::min(8363.0 * std::exp2(double(4608 - period + delta) / 768.0), 2.0e9));
  const int p = period + delta;
  return p > 0 ? 14317056 / p : 0;
}

uint64_t FrequencyToStep(int frequency, int rate) {
  const uint64_t f = uint64_t(std::max(frequency, kMinVoiceFrequency));
  const uint64_t r = uint64_t(rate);
  return ((f / r) << 32) | (((f % r) << 32) / r);
}

int SamplesPerTick(int tempo, int rate) {
  // Float division, as the testdata README's "pass" durations assume
  // (ft2_kxx.xm at 38 BPM: 2901, not the 2940 an integer tempo x 2 / 5 gives).
  return int(double(rate) * 2.5 / double(std::clamp(tempo, 1, 255)));
}

}  // namespace mg
