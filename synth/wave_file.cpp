/*
 * Turns the PCM data of a RIFF WAVE file into working samples. LoadWaveFile reads the start of the
 * file into memory, and FindWaveData checks it and locates the data. Only then are buffers
 * written: raw bytes to the scratch buffer, converted samples to the working buffer. A refusal
 * travels back as the error text in WaveData, so it ends in a message with both buffers unchanged.
 */
#include "synth/wave_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/message.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"
#include "synth/synthesis_buffers.h"

namespace mg {
namespace {

constexpr size_t kScratchBytes = SynthesisBuffers::kSizes[int(SynthBuffer::Scratch)];
constexpr size_t kWorkingBytes = size_t(kWorkingCapacity) * sizeof(int16_t);
constexpr uint16_t kFormatPcm = 1;

// Assembles little-endian bytes without needing alignment; the caller must make sure all four lie
// inside b.
uint32_t U32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
bool Tag(std::span<const uint8_t> b, size_t at, std::string_view tag) {
  return std::memcmp(b.data() + at, tag.data(), 4) == 0;
}

WaveData Refuse(std::string why) {
  WaveData w;
  w.error = std::move(why);
  return w;
}

struct FileBytes {
  bool opened = false;
  std::vector<uint8_t> bytes;  // at most what the scratch sample holds
  uint64_t size = 0;           // of the whole file
};

FileBytes ReadFileStart(const std::string& name) {
  FileBytes f;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "rb"), std::fclose);
  if (!file) return f;
  f.opened = true;
  f.bytes.resize(kScratchBytes);
  f.bytes.resize(std::fread(f.bytes.data(), 1, kScratchBytes, file.get()));
  f.size = f.bytes.size();
  // Only a full buffer can mean that more of the file follows; after a shorter read the byte count
  // already is the size.
  if (f.bytes.size() == kScratchBytes && std::fseek(file.get(), 0, SEEK_END) == 0) {
    const long end = std::ftell(file.get());
    // If the position cannot be told, the largest value keeps the data chunk from being refused as
    // longer than the file.
    f.size = end < 0 ? UINT64_MAX : std::max<uint64_t>(uint64_t(end), f.size);
  }
  return f;
}

}  // namespace

WaveData FindWaveData(std::span<const uint8_t> b, uint64_t file_size) {
  if (b.size() < 12 || !Tag(b, 0, "RIFF") || !Tag(b, 8, "WAVE")) return Refuse("not a RIFF WAVE file");
  bool have_format = false;
  int bits = 0;
  // Chunks are word aligned: an odd size is followed by a pad byte.
  for (uint64_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = U32(b, size_t(at + 4));
    const uint64_t body = at + 8;
    if (Tag(b, size_t(at), "fmt ")) {
      if (size < 16 || body + 16 > b.size()) return Refuse("truncated fmt chunk");
      const uint16_t format = U16(b, size_t(body));
      if (format != kFormatPcm) return Refuse("format tag " + std::to_string(format) + " is not PCM");
      bits = int16_t(U16(b, size_t(body + 14)));
      if (bits != 8 && bits != 16) return Refuse(std::to_string(bits) + " bits per sample");
      have_format = true;
    } else if (Tag(b, size_t(at), "data")) {
      if (!have_format) return Refuse("no fmt chunk before the data");
      if (body + size > file_size) return Refuse("data chunk longer than the file");
      WaveData w;
      w.bits = bits;
      w.offset = size_t(body);
      // The loop condition guarantees body <= b.size(), so the subtraction cannot wrap.
      w.length = size_t(std::min<uint64_t>(size, b.size() - body));
      return w;
    }
    // A 5-byte chunk at 12 puts the next one at 12 + 8 + 5 + 1 = 26. The 64-bit sum cannot wrap
    // for a 32-bit size, so the walk always moves forward.
    at = body + size + (size & 1);
  }
  return Refuse("no data chunk");
}

void LoadWaveFile() {
  int16_t* out = WorkingSample();
  uint8_t* scratch = SynthBufferBytes(SynthBuffer::Scratch);
  if (!out || !scratch) return;
  const std::string name(RowText(CurrentRow()).substr(0, kRowTextMaxChars));
  const FileBytes file = ReadFileStart(name);
  const WaveData wave = file.opened ? FindWaveData(file.bytes, file.size) : Refuse("cannot open");
  if (!wave.error.empty()) {
    ShowMessage("cannot read " + name + " (" + wave.error + ")", "synth");
    return;
  }
  std::memcpy(scratch, file.bytes.data(), file.bytes.size());
  const uint8_t* data = scratch + wave.offset;

  const int n = WorkingLength();
  // Clears just the current length; data longer than that is still copied below, up to the
  // buffer's capacity.
  std::fill(out, out + n, int16_t(0));
  size_t length = wave.length;  // bytes of 16-bit samples from here on
  if (wave.bits == 8) {
    length = std::min<size_t>(length, kWorkingCapacity);
    // The offset is 127, not 128: 0 gives -32385 and 255 gives 32640.
    for (size_t i = 0; i < length; ++i) out[i] = int16_t((data[i] - 127) * 255);
    length *= 2;
  } else {
    length = std::min(length, kWorkingBytes);
    std::memcpy(out, data, length);
  }

  if (Cell(1) == 1) {
    const size_t m = length / 2;
    if (m == 0) return;  // an empty data chunk has nothing to repeat
    // With n = 44100 and m = 10000 this is 4, so the last copy fills 40000..49999, past n but
    // bounded by the capacity. Data longer than n gives 0 and is not repeated.
    const size_t copies = size_t(n) / m;
    for (size_t k = 1; k <= copies && k * m < size_t(kWorkingCapacity); ++k)
      std::copy_n(out, std::min(m, size_t(kWorkingCapacity) - k * m), out + k * m);
  }
}

}  // namespace mg
