// Whether this run must have a GPU and a display (MOSSGLADE_REQUIRE_GPU=1,
// as CI sets it): tests that find none then fail instead of skipping.
#pragma once

#include <cstdlib>
#include <cstring>

namespace mg::test {

inline bool GpuRequired() {
  const char* value = std::getenv("MOSSGLADE_REQUIRE_GPU");
  return value && std::strcmp(value, "1") == 0;
}

}  // namespace mg::test
