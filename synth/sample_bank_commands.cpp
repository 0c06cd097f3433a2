#include "synth/sample_bank_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "module/module_file.h"
#include "module/module_player.h"
#include "module/xm_load.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"
#include "synth/synthesis_buffers.h"

namespace mg {
namespace {

SampleStoreObserver& StoreObserver() {
  static SampleStoreObserver observer;
  return observer;
}

// Copies samples 0..N-1 of the working sample into `slot`; a slot holds
// 8 s, so a longer N stores the first 8 s. Slots outside 0..63 are refused.
void StoreInto(int16_t* slot) {
  if (!slot || !WorkingSample()) return;
  std::memcpy(slot, WorkingSample(), size_t(BankLength()) * sizeof(int16_t));
}

// Sample j of scratch-bank slot `slot`; a slot's reads run on into the next
// slot, as the bank is one buffer, and read 0 past its end.
int16_t ScratchBankSample(int slot, long j) {
  const long index = long(slot) * kBankSlotSamples + j;
  if (index < 0 || index >= long(kBankSlotCount) * kBankSlotSamples) return 0;
  return ScratchBankSlot(0)[index];
}

}  // namespace

void SetSampleLength() {
  SetSampleLengthValue(int(std::trunc(Cell(1) * 44100 / 100.0)));
}

void StoreSample() {
  const int slot = Cell(1);
  if (!SampleBankSlot(slot) || BankLength() == 0) return;
  StoreInto(SampleBankSlot(slot));
  if (StoreObserver()) StoreObserver()(slot, BankLength());
}

void SetSampleStoreObserver(SampleStoreObserver observer) { StoreObserver() = std::move(observer); }

void StoreScratch() { StoreInto(ScratchBankSlot(Cell(1))); }

void MixScratch() {
  const int slot_a = Cell(1), slot_b = Cell(2), mode = Cell(3);
  if (!ScratchBankSlot(slot_a) || !ScratchBankSlot(slot_b) || mode < 0 || mode > 2) return;
  const float gain_a = float(Cell(4) / 255.0), gain_b = float(Cell(5) / 255.0);
  const int offset = std::max(Cell(6), 0);
  int16_t* out = WorkingSample();
  const int n = WorkingLength();
  for (int j = 0; j + offset < n; ++j) {
    const float a = ScratchBankSample(slot_a, j) * gain_a;
    const float b = ScratchBankSample(slot_b, long(j) + offset) * gain_b;
    float v = mode == 0 ? a + b : mode == 1 ? a - b : a * b / 255.0f;
    v = std::clamp(v, -32767.0f, 32767.0f);
    out[j] = int16_t(std::trunc(v));
  }
}

void PreviewSample() {
  uint8_t* preview = SynthBufferBytes(SynthBuffer::Preview);
  if (!preview || !WorkingSample()) return;
  const int n = std::min(WorkingLength(), kPreviewCapacity);
  std::memcpy(preview + kSampleHeaderBytes, WorkingSample(), size_t(n) * sizeof(int16_t));
}

void LoadModule() {
  InstallMemoryModuleFile();
  const std::string name(RowText(CurrentRow()).substr(0, kRowTextMaxChars));
  const int source = Cell(1);
  if (source != 0 && source != 1) return;  // keeps the song loaded before
  LoadSongResult loaded;
  if (source == 0) {
    loaded = LoadSong(name.c_str());
  } else {
    const uint8_t* bank = SynthBufferBytes(SynthBuffer::SampleBank);
    std::span<const uint8_t> bytes;
    if (bank) bytes = {bank, SynthesisBuffers::kSizes[int(SynthBuffer::SampleBank)]};
    loaded = LoadSong(name.c_str(), SampleBankCallback(bytes));
  }
  // No box: a show without its module runs silent and never ends by the song.
  if (!loaded.ok()) std::fprintf(stderr, "module: %s\n", loaded.error.c_str());
  SetPlayerSong(std::move(loaded.song));
}

}  // namespace mg
