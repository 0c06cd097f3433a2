// The five work buffers of the sound synthesis, allocated once at start-up
// before the sound sheet runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace mg {

struct FreeDeleter {
  void operator()(void* p) const;
};

struct SynthesisBuffers {
  static constexpr size_t kSizes[5] = {1411456, 705856, 1411456, 45158400, 45158400};
  std::unique_ptr<uint8_t[], FreeDeleter> buffer[5];  // the last is the sample bank
};

SynthesisBuffers& Synthesis();
void AllocateSynthesisBuffers();
void ReleaseSynthesisBuffers();

}  // namespace mg
