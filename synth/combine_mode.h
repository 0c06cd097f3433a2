// How a generator merges a newly computed value with the sample already in
// the working sample. Results are stored as 16 bits, wrapping.
#pragma once

#include <cmath>
#include <cstdint>

namespace mg {

inline int16_t CombineSample(int mode, int value, int16_t existing) {
  switch (mode) {
    case 0: return int16_t(value);
    case 1: return int16_t(value + existing);
    case 2: return int16_t(existing - value);
    case 3: return int16_t(int(std::trunc(int16_t(value) * double(existing) / 1000.0)));
    default: return 0;
  }
}

}  // namespace mg
