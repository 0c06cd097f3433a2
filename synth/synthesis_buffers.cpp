#include "synth/synthesis_buffers.h"

#include <cstdlib>

namespace mg {

namespace {
SynthesisBuffers g_synthesis;
}

SynthesisBuffers& Synthesis() { return g_synthesis; }

void FreeDeleter::operator()(void* p) const { std::free(p); }

void AllocateSynthesisBuffers() {
  // calloc: 93 MB of zeros that cost memory only once written.
  for (int i = 0; i < 5; ++i)
    if (!g_synthesis.buffer[i])
      g_synthesis.buffer[i].reset(static_cast<uint8_t*>(std::calloc(SynthesisBuffers::kSizes[i], 1)));
}

void ReleaseSynthesisBuffers() { g_synthesis = SynthesisBuffers{}; }

}  // namespace mg
