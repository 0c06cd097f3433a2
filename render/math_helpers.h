// Small numeric helpers the commands share. Results are single precision.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace mg {

inline float Sign(float x) { return x == 0 ? 0.0f : x / std::fabs(x); }
inline float Clamp(float x, float lo, float hi) { return x > hi ? hi : std::fmax(x, lo); }
// Negative for negative x: x minus x truncated toward zero.
inline float Frac(float x) { return x - std::trunc(x); }
// Note the order: t = 1 gives the first argument.
inline float Lerp(float a, float b, float t) { return (1 - t) * b + t * a; }

// Truncation toward zero into 32 bits the way the show's target CPU does it:
// NaN and values outside the int32 range give INT32_MIN (the "integer
// indefinite" value) instead of undefined behaviour.
inline int32_t TruncToInt32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

// The low 16 bits of a truncated value, as a signed cell.
inline int16_t TruncToCell(double v) { return int16_t(uint16_t(uint32_t(TruncToInt32(v)) & 0xFFFF)); }

}  // namespace mg
