// rand/srand of the run-time library the show was written against: values
// 0..32767, reseeded by srand. Ours is the same sequence on every platform
// (a 32-bit linear congruential generator taking bits 16..30), so the noise
// texture and random animation repeat exactly across machines.
#pragma once

#include <cstdint>

namespace mg {

constexpr int kRandMax = 32767;

int Rand();
void Srand(uint32_t seed);

}  // namespace mg
