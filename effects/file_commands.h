// The commands that load a picture into a texture slot (89) and raw bytes
// into the data buffer (119), and what every file command shares: the file
// name from the row text. Files that do not load change nothing; each says
// so in one notice (no box).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace mg {

constexpr int kDataBufferBytes = 10000;

// The 10000 bytes type 119 fills and the text command reads; zero until a
// file is read into it.
struct DataBufferState {
  std::array<uint8_t, kDataBufferBytes> bytes{};
};

DataBufferState& DataBuffer();
void ResetDataBuffer();

// The row text up to its first NUL, at most 32 bytes (never past the row),
// unchanged: a relative name is opened from the current directory.
std::string RowFileName(int row);

void LoadTextureFile();  // 89
void LoadDataFile();     // 119

}  // namespace mg
