// Shared by the sound-sheet commands that compute in double precision.
#pragma once

#include <cstdint>

#include "render/math_helpers.h"

namespace mg {

inline constexpr double kSynthPi = 3.141592653589793;

// A double result stored as a sample: limited to [-32767, 32767], truncated
// toward zero. NaN (from cells that overflow a filter or an echo) passes both
// tests and stores 0, as the target CPU's "integer indefinite" conversion does.
inline int16_t LimitSample(double v) {
  if (v > 32767) return 32767;
  if (v < -32767) return -32767;
  return TruncToCell(v);
}

// Copy `copy` (0 or 1) of the first n working samples in double precision,
// for commands that read their input whole while rewriting it. The copies
// are sized for the whole buffer once (5.6 MB each) and reused.
double* DoubleCopyOfWorking(int copy, int n);

}  // namespace mg
