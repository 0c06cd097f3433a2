// Picture files (PNG, JPEG, BMP, TGA) decoded into A8R8G8B8 texels, and the
// resampling that fits a picture to a texture level.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mg {

// Larger pictures are refused from their header, before decoding.
constexpr uint32_t kMaxPictureSide = 8192;
// The largest file read: an uncompressed picture at the largest size.
constexpr size_t kMaxPictureFileBytes = size_t(kMaxPictureSide) * kMaxPictureSide * 4 + (1u << 20);

struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> argb;  // 0xAARRGGBB, top row first; alpha 255 where the file has none
};

// False with a short reason ("unsupported format", "too large (W x H)",
// "not a picture: ...") when the bytes are not a picture we read.
bool DecodePicture(std::span<const uint8_t> bytes, Picture* out, std::string* reason);

// Reads and decodes a file (see ReadFileBytes for the reasons it gives).
bool ReadPictureFile(const std::string& name, Picture* out, std::string* reason);

// The picture resampled to width x height, each axis on its own: averaged
// over each destination pixel's footprint where the axis shrinks (a box
// filter), interpolated between the two nearest pixel centres where it
// grows or keeps its size (bilinear, edges clamped). Channels are filtered
// apart and rounded to nearest.
Picture ResamplePicture(const Picture& picture, uint32_t width, uint32_t height);

}  // namespace mg
