#include "platform/crt.h"

namespace mg {

namespace {
uint32_t g_state = 1;  // the run-time library starts as if seeded with 1
}

int Rand() {
  g_state = g_state * 214013u + 2531011u;
  return int((g_state >> 16) & 0x7FFF);
}

void Srand(uint32_t seed) { g_state = seed; }

}  // namespace mg
