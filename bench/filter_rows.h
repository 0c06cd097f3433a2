// Sheet rows of the filter commands the pass benchmarks run.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/bench_device.h"

namespace mg::bench {

// The rows that open a frame of filters: the frame start, a reset (full
// viewport, linear sampling) and a clear.
inline void AppendFilterFrameStart(std::vector<uint8_t>& bytes) {
  AppendRow(bytes, 1, {});
  AppendRow(bytes, 83, {{1, 0}});
  AppendRow(bytes, 6, {{1, 64}, {2, 96}, {3, 128}, {4, 255}});
}

// Filter n of a repeating three that each grab the picture: desaturate,
// invert, tint.
inline void AppendGrabbingFilter(std::vector<uint8_t>& bytes, int n) {
  switch (n % 3) {
    case 0: AppendRow(bytes, 63, {{1, 64}}); break;                                // desaturate
    case 1: AppendRow(bytes, 23, {}); break;                                       // invert
    default: AppendRow(bytes, 96, {{1, 230}, {2, 200}, {3, 256}, {4, 256}}); break;  // tint
  }
}

}  // namespace mg::bench
