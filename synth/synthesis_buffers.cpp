/*
 * Owns the single set of synthesis buffers and hands out raw pointers into it. The sample
 * accessors all go through SynthBufferBytes, so without allocation they return null and
 * WorkingLength gives 0, which leaves loops over the working sample nothing to do. Pointers
 * obtained earlier dangle once the buffers are released.
 */
#include "synth/synthesis_buffers.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "synth/sample_values.h"

namespace mg {

namespace {
SynthesisBuffers g_synthesis;

int16_t* SamplesAfterHeader(SynthBuffer which) {
  uint8_t* bytes = SynthBufferBytes(which);
  return bytes ? reinterpret_cast<int16_t*>(bytes + kSampleHeaderBytes) : nullptr;
}

int16_t* BankSlot(SynthBuffer which, int slot) {
  uint8_t* bytes = SynthBufferBytes(which);
  if (!bytes || slot < 0 || slot >= kBankSlotCount) return nullptr;
  // The offset counts samples, not bytes: slot 63 ends at sample 64 x 352800 = 22579200, exactly
  // the bank's 45158400 bytes.
  return reinterpret_cast<int16_t*>(bytes) + size_t(slot) * kBankSlotSamples;
}
}  // namespace

SynthesisBuffers& Synthesis() { return g_synthesis; }

void FreeDeleter::operator()(void* p) const { std::free(p); }

void AllocateSynthesisBuffers() {
  // calloc: 93 MB of zeros that cost memory only once written.
  for (int i = 0; i < 5; ++i)
    if (!g_synthesis.buffer[i])
      g_synthesis.buffer[i].reset(static_cast<uint8_t*>(std::calloc(SynthesisBuffers::kSizes[i], 1)));
}

// Assigning a fresh value frees the buffers and also puts the length back to 44100.
void ReleaseSynthesisBuffers() { g_synthesis = SynthesisBuffers{}; }

uint8_t* SynthBufferBytes(SynthBuffer which) { return g_synthesis.buffer[int(which)].get(); }

int16_t* WorkingSample() { return SamplesAfterHeader(SynthBuffer::Working); }
int16_t* ScratchSample() { return SamplesAfterHeader(SynthBuffer::Scratch); }
int16_t* SampleBankSlot(int slot) { return BankSlot(SynthBuffer::SampleBank, slot); }
int16_t* ScratchBankSlot(int slot) { return BankSlot(SynthBuffer::ScratchBank, slot); }

int WorkingLength() {
  if (!WorkingSample()) return 0;
  return std::clamp(g_synthesis.sample_length, 0, kWorkingCapacity);
}

int BankLength() { return std::min(WorkingLength(), kBankSlotSamples); }

double* DoubleCopyOfWorking(int copy, int n) {
  static std::vector<double> copies[2];
  // Sized once, so returned pointers stay valid, but a later call with the same copy overwrites
  // the values.
  std::vector<double>& c = copies[copy & 1];
  if (c.empty()) c.resize(kWorkingCapacity);
  const int16_t* s = WorkingSample();
  for (int i = 0; i < n && i < kWorkingCapacity; ++i) c[size_t(i)] = s[i];
  return c.data();
}

}  // namespace mg
