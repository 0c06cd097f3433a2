// The WAV reader: the chunk walk over the bytes as read whole and as the
// start of a longer file, then the sheet command that loads a file named in
// its row text into the working sample, on the input written to a file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/fuzz_support.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"
#include "synth/synthesis_buffers.h"
#include "synth/wave_file.h"

namespace {

using mg::fuzz::Check;

constexpr int kLoadWaveFileType = 156;

void CheckFound(std::span<const uint8_t> bytes, uint64_t file_size) {
  const mg::WaveData wave = mg::FindWaveData(bytes, file_size);
  if (!wave.error.empty()) return;
  Check(wave.bits == 8 || wave.bits == 16);
  Check(wave.offset <= bytes.size() && wave.length <= bytes.size() - wave.offset);
}

// A sheet of one LoadWaveFile row naming `path`, repeat flag `repeat`, and
// the end row.
void RunLoadRow(const std::string& path, int repeat) {
  uint8_t rows[2 * mg::kRowStride] = {};
  rows[0] = uint8_t(kLoadWaveFileType);
  rows[2] = uint8_t(repeat);
  std::copy_n(path.begin(), std::min(path.size(), size_t(mg::kRowTextMaxChars)), rows + mg::kRowTextOffset);
  mg::LoadSheetBytes(rows);
  mg::RunFrame();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  CheckFound(bytes, size);
  CheckFound(bytes, uint64_t(size) * 2 + 1);
  CheckFound(bytes, UINT64_MAX);

  // The engine and its 90 MB of buffers are made once; every input resets
  // what the command reads (N) and writes (working and scratch samples).
  static const mg::fuzz::ScratchFile file("in.wav");
  Check(file.path().size() <= size_t(mg::kRowTextMaxChars));
  static const bool started = [] {
    mg::fuzz::StartEngine();
    mg::AllocateSynthesisBuffers();
    return true;
  }();
  (void)started;
  file.write(bytes);
  // N from the last byte: from none to more than the working sample holds.
  const int n = size == 0 ? 0 : int(data[size - 1]) * 3000;
  mg::SetSampleLengthValue(n);
  RunLoadRow(file.path(), size > 1 ? data[size - 2] & 1 : 0);
  return 0;
}
