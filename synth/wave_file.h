// Reads a PCM wave file named in the row text into the working sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace mg {

// Where the samples of a wave file lie in the bytes read from it. `error` is
// empty when the file is 8- or 16-bit PCM; otherwise it says why not.
struct WaveData {
  int bits = 0;
  size_t offset = 0;  // of the first data byte
  size_t length = 0;  // data bytes, bounded by what was read
  std::string error;
};

// Walks the RIFF chunks of `bytes`, the start of a file of `file_size`
// bytes, to the "fmt " and "data" chunks. A data chunk longer than the file
// is refused; one that runs past the bytes read only because the file is
// longer than what was read is cut to them.
WaveData FindWaveData(std::span<const uint8_t> bytes, uint64_t file_size);

void LoadWaveFile();  // 156

}  // namespace mg
