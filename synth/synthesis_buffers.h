// The five work buffers of the sound synthesis, allocated once at start-up
// before the sound sheet runs, and the length of the sample being built.
// All audio here is mono signed 16-bit at 44100 Hz.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace mg {

struct FreeDeleter {
  void operator()(void* p) const;
};

enum class SynthBuffer { Scratch = 0, Preview = 1, Working = 2, ScratchBank = 3, SampleBank = 4 };

// Working and scratch samples start after a 44-byte header area.
inline constexpr size_t kSampleHeaderBytes = 44;
inline constexpr int kWorkingCapacity = 705706;   // samples in the working and scratch buffers
inline constexpr int kPreviewCapacity = 352906;   // samples after the preview's header area
inline constexpr int kBankSlotCount = 64;
inline constexpr int kBankSlotSamples = 352800;   // 8 s
inline constexpr int kDefaultSampleLength = 44100;

struct SynthesisBuffers {
  static constexpr size_t kSizes[5] = {1411456, 705856, 1411456, 45158400, 45158400};
  std::unique_ptr<uint8_t[], FreeDeleter> buffer[5];  // indexed by SynthBuffer
  int sample_length = kDefaultSampleLength;           // N, as the sheet last set it
};

SynthesisBuffers& Synthesis();
void AllocateSynthesisBuffers();
void ReleaseSynthesisBuffers();

uint8_t* SynthBufferBytes(SynthBuffer which);  // null before allocation

// Sample 0 of the working and scratch samples (byte 44 of their buffers).
int16_t* WorkingSample();
int16_t* ScratchSample();
// Sample 0 of a bank slot, or null for a slot outside 0..63.
int16_t* SampleBankSlot(int slot);
int16_t* ScratchBankSlot(int slot);

// N as the sheet set it (may be 0 or negative), and the count of samples the
// working-buffer commands process: N bounded to 0..kWorkingCapacity.
inline int SampleLength() { return Synthesis().sample_length; }
inline void SetSampleLengthValue(int n) { Synthesis().sample_length = n; }
int WorkingLength();
// N bounded to what a bank slot holds (0..kBankSlotSamples).
int BankLength();

}  // namespace mg
