// A small integer hash for test pictures: random-looking texels that are the
// same on every run.
#pragma once

#include <cstdint>

namespace mg::test {

inline uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352d;
  x ^= x >> 15;
  x *= 0x846ca68b;
  x ^= x >> 16;
  return x;
}

}  // namespace mg::test
