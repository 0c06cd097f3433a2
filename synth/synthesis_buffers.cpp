#include "synth/synthesis_buffers.h"

namespace mg {

namespace {
SynthesisBuffers g_synthesis;
}

SynthesisBuffers& Synthesis() { return g_synthesis; }

void AllocateSynthesisBuffers() {
  // Value-initialised: zero pages the kernel hands out only when touched.
  for (int i = 0; i < 5; ++i)
    if (!g_synthesis.buffer[i])
      g_synthesis.buffer[i] = std::make_unique<uint8_t[]>(SynthesisBuffers::kSizes[i]);
}

void ReleaseSynthesisBuffers() { g_synthesis = SynthesisBuffers{}; }

}  // namespace mg
