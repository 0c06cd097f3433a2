#include "platform/picture_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/file_bytes.h"

// The decoder is private to this file (static functions), so another file of
// a program may carry its own copy of the library without a clash. Only the
// four formats we accept are compiled; no stdio, the bytes come from memory.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
// Zeroed allocations: on some damaged JPEGs the decoder reads parts of its
// state it never wrote, so the picture would depend on what the heap held.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(p, size) std::realloc(p, size)
#define STBI_FREE(p) std::free(p)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace mg {

namespace {

std::string FailureReason() {
  const char* why = stbi_failure_reason();
  return "not a picture: " + std::string(why ? why : "unknown");
}

// The formats with a signature; TGA has none.
const char* SignedFormat(std::span<const uint8_t> bytes) {
  auto starts = [bytes](std::string_view magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin(),
                                                      [](char a, uint8_t b) { return uint8_t(a) == b; });
  };
  if (starts("\x89PNG\r\n\x1a\n")) return "PNG";
  if (starts("\xFF\xD8\xFF")) return "JPEG";
  if (starts("BM")) return "BMP";
  return nullptr;
}

// One destination coordinate's source pixels and their weights.
struct Tap {
  uint32_t index;
  float weight;
};

struct AxisFilter {
  std::vector<size_t> first;  // taps of destination d: first[d] .. first[d + 1]
  std::vector<Tap> taps;
};

AxisFilter MakeAxisFilter(uint32_t source, uint32_t destination) {
  AxisFilter f;
  f.first.reserve(destination + 1);
  const double scale = double(source) / destination;
  for (uint32_t d = 0; d < destination; ++d) {
    f.first.push_back(f.taps.size());
    if (source > destination) {
      // Box: each source pixel weighs by how much of the footprint it covers.
      const double lo = d * scale, hi = (d + 1) * scale;
      for (uint32_t i = uint32_t(lo); i < source && i < hi; ++i) {
        const double overlap = std::min(hi, i + 1.0) - std::max(lo, double(i));
        if (overlap > 0) f.taps.push_back({i, float(overlap / scale)});
      }
    } else {
      // Bilinear between the pixel centres around this one's centre.
      const double centre = (d + 0.5) * scale - 0.5;
      const double below = std::floor(centre);
      const float frac = float(centre - below);
      const int64_t last = int64_t(source) - 1;
      const auto at = [last](int64_t i) { return uint32_t(std::clamp<int64_t>(i, 0, last)); };
      f.taps.push_back({at(int64_t(below)), 1 - frac});
      if (frac != 0) f.taps.push_back({at(int64_t(below) + 1), frac});
    }
  }
  f.first.push_back(f.taps.size());
  return f;
}

uint32_t Channel(float value) {
  return uint32_t(std::clamp(std::lround(value), 0L, 255L));
}

// The library version we build with fills a Huffman table from a JPEG's
// DHT segment without checking that its 16 code counts add up to at most 256
// (the table's size), so a damaged file writes past it. This walks the
// segments as the decoder meets them (it skips bytes between segments, fill
// bytes, and a scan's coded data up to the next marker) and refuses a table
// that would not fit.
bool JpegTablesFit(std::span<const uint8_t> b) {
  const auto at = [b](size_t i) -> uint32_t { return i < b.size() ? b[i] : 0; };  // the decoder reads 0 past the end
  size_t p = 0;
  while (p + 1 < b.size()) {
    if (b[p] != 0xFF) {
      ++p;
      continue;
    }
    size_t q = p + 1;
    while (q < b.size() && b[q] == 0xFF) ++q;
    if (q >= b.size()) break;
    const uint32_t marker = b[q];
    p = q + 1;
    // Markers without a length: start and end of image, restarts, TEM, and
    // a stuffed zero.
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) continue;
    const int64_t length = int64_t(at(p) << 8 | at(p + 1));
    if (marker == 0xC4) {
      size_t t = p + 2;
      for (int64_t left = length - 2; left > 0;) {
        const uint32_t kind = at(t);
        if ((kind >> 4) > 1 || (kind & 15) > 3) break;  // the decoder stops here
        uint32_t codes = 0;
        for (size_t i = 1; i <= 16; ++i) codes += at(t + i);
        if (codes > 256) return false;
        t += 17 + codes;
        left -= 17 + int64_t(codes);
      }
    }
    if (length < 2) break;  // the decoder gives up
    p += size_t(length);
    if (marker == 0xDA) {
      // Coded data: a 0xFF in it is followed by a stuffed zero or a restart.
      while (p + 1 < b.size() && !(b[p] == 0xFF && b[p + 1] != 0x00 && !(b[p + 1] >= 0xD0 && b[p + 1] <= 0xD7))) ++p;
    }
  }
  return true;
}

// The decoder allocates room for a PNG chunk from its stated length (up to
// 1 GB) before it finds the file too short for it. This refuses a chunk, up
// to IEND, that runs past the end of the bytes; the decoder would refuse the
// file anyway once it got there. IEND's own checksum is never read.
bool PngChunksFit(std::span<const uint8_t> b) {
  size_t at = 8;  // after the signature
  while (b.size() - at >= 8) {
    const uint64_t length = uint64_t(b[at]) << 24 | uint64_t(b[at + 1]) << 16 | uint64_t(b[at + 2]) << 8 | b[at + 3];
    const bool end = std::memcmp(b.data() + at + 4, "IEND", 4) == 0;
    const uint64_t whole = 8 + length + (end ? 0 : 4);
    if (whole > b.size() - at) return false;
    if (end) return true;
    at += size_t(whole);
  }
  return true;
}

// A palette PNG whose pixels name entries past its PLTE chunk makes the
// decoder read palette entries it never wrote. The copy handed to it has the
// palette padded with black to the 2^depth entries a pixel can name (the
// decoder checks no chunk checksum, so only the length changes); empty when
// the file needs no copy. Called once the chunks are known to fit.
std::vector<uint8_t> PngWithFullPalette(std::span<const uint8_t> b) {
  if (b.size() < 33 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return {};
  const uint32_t depth = b[24], colour_type = b[25];
  if (colour_type != 3 || (depth != 1 && depth != 2 && depth != 4 && depth != 8)) return {};
  const size_t wanted = size_t(3) << depth;
  size_t at = 8;
  while (b.size() - at >= 8) {
    const size_t length = size_t(b[at]) << 24 | size_t(b[at + 1]) << 16 | size_t(b[at + 2]) << 8 | b[at + 3];
    const uint8_t* type = b.data() + at + 4;
    if (length + 12 > b.size() - at) return {};
    if (std::memcmp(type, "PLTE", 4) == 0) {
      if (length >= wanted || length % 3 != 0) return {};  // full, or refused by the decoder
      const size_t end = at + 8 + length;
      std::vector<uint8_t> out(b.size() + wanted - length, 0);
      std::copy(b.begin(), b.begin() + std::ptrdiff_t(end), out.begin());
      std::copy(b.begin() + std::ptrdiff_t(end), b.end(), out.begin() + std::ptrdiff_t(end + wanted - length));
      for (int k = 0; k < 4; ++k) out[at + size_t(k)] = uint8_t(wanted >> (24 - 8 * k));
      return out;
    }
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return {};
    at += 12 + length;
  }
  return {};
}

// The decoder takes any file that opens with its start-of-image marker for
// a JPEG, fill bytes (0xFF) before the marker included.
bool StartsLikeJpeg(std::span<const uint8_t> b) {
  size_t i = 0;
  while (i < b.size() && b[i] == 0xFF) ++i;
  return i > 0 && i < b.size() && b[i] == 0xD8;
}

// The most pixels one byte of a complete file holds: a PNG of 1-bit pixels
// at deflate's best ratio (8 x 1032), a JPEG at most that, a BMP of 1-bit
// pixels, a TGA of 8-bit pixels stored as they are or in 128-pixel runs of
// 2 bytes. What the decoder takes without a signature is a TGA.
uint64_t MaxPixelsPerFileByte(std::span<const uint8_t> b) {
  const char* format = SignedFormat(b);
  if (StartsLikeJpeg(b) || (format && std::string_view(format) == "PNG")) return 8 * 1032;
  if (format && std::string_view(format) == "BMP") return 8;
  const bool run_length = b.size() > 2 && (b[2] & 8) != 0;  // types 9 to 11
  return run_length ? 64 : 1;
}

// A BMP of 1, 4 or 8 bits a pixel names colours of a palette the decoder
// fills only as far as the file gives it: a pixel past it (or any pixel when
// the header leaves no room for a palette) reads a colour never written.
// This walks the pixels as the decoder does, from the data offset, rows
// padded to 4 bytes, bytes past the end read as 0.
bool BmpPixelsInPalette(std::span<const uint8_t> b, uint32_t width, uint32_t height) {
  const auto at = [b](size_t i) -> uint32_t { return i < b.size() ? b[i] : 0; };
  const auto u32 = [at](size_t i) { return at(i) | at(i + 1) << 8 | at(i + 2) << 16 | at(i + 3) << 24; };
  const int64_t offset = int32_t(u32(10));
  const uint32_t header = u32(14);
  const uint32_t bpp = header == 12 ? (at(24) | at(25) << 8) : (at(28) | at(29) << 8);
  if (bpp != 1 && bpp != 4 && bpp != 8) return true;
  // The decoder's own count, a 12-byte header's included.
  const int64_t palette = header == 12 ? (offset - 14 - 24) / 3 : (offset - 14 - int64_t(header)) >> 2;
  if (palette >= int64_t(1) << bpp) return true;
  if (palette <= 0) return false;
  const uint64_t row_bytes = (uint64_t(width) * bpp + 7) / 8;
  const uint64_t stride = (row_bytes + 3) / 4 * 4;
  const uint32_t per_byte = 8 / bpp;
  for (uint64_t row = 0; row < height; ++row) {
    const uint64_t start = uint64_t(offset) + row * stride;
    if (start >= b.size()) break;  // the rest reads as 0, a colour the palette has
    for (uint64_t x = 0; x < width; ++x) {
      const uint32_t byte = at(size_t(start + x / per_byte));
      const uint32_t shift = 8 - bpp * uint32_t(x % per_byte + 1);
      if (int64_t((byte >> shift) & ((1u << bpp) - 1)) >= palette) return false;
    }
  }
  return true;
}

}  // namespace

bool DecodePicture(std::span<const uint8_t> bytes, Picture* out, std::string* reason) {
  *out = Picture{};
  if (bytes.empty() || bytes.size() > size_t(INT_MAX)) {
    *reason = bytes.empty() ? "empty file" : "too large";
    return false;
  }
  if (StartsLikeJpeg(bytes) && !JpegTablesFit(bytes)) {
    *reason = "not a picture: bad JPEG Huffman table";
    return false;
  }
  const char* signed_format = SignedFormat(bytes);
  if (signed_format && std::string_view(signed_format) == "PNG" && !PngChunksFit(bytes)) {
    *reason = "not a picture: PNG chunk longer than the file";
    return false;
  }
  std::vector<uint8_t> padded;
  if (signed_format && std::string_view(signed_format) == "PNG") padded = PngWithFullPalette(bytes);
  const std::span<const uint8_t> source = padded.empty() ? bytes : std::span<const uint8_t>(padded);
  const int source_length = int(std::min(source.size(), size_t(INT_MAX)));
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(source.data(), source_length, &width, &height, &channels)) {
    // The library tries each format in turn and keeps only "unknown image
    // type"; the signature tells a damaged picture from another format.
    const char* format = SignedFormat(bytes);
    *reason = format ? std::string("not a picture: bad ") + format + " header" : "unsupported format";
    return false;
  }
  if (width <= 0 || height <= 0 || uint32_t(width) > kMaxPictureSide ||
      uint32_t(height) > kMaxPictureSide) {
    *reason = "too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    return false;
  }
  // A damaged file far shorter than its pixels is still decoded (the missing
  // bytes read as zero), so 300 bytes could make a 256 MB picture. More
  // pixels than a complete file of the format can hold are a file cut short.
  if (uint64_t(width) * uint64_t(height) > uint64_t(bytes.size()) * MaxPixelsPerFileByte(bytes)) {
    *reason = "not a picture: too short for " + std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  if (signed_format && std::string_view(signed_format) == "BMP" &&
      !BmpPixelsInPalette(bytes, uint32_t(width), uint32_t(height))) {
    *reason = "not a picture: BMP pixel past its palette";
    return false;
  }
  // The size is checked from the header alone (a size limit inside the
  // decoder would only say "unknown image type"); the decode must agree.
  const int header_width = width, header_height = height;
  stbi_uc* rgba = stbi_load_from_memory(source.data(), source_length, &width, &height, &channels, 4);
  if (!rgba) {
    *reason = FailureReason();
    return false;
  }
  if (width != header_width || height != header_height) {
    stbi_image_free(rgba);
    *reason = "not a picture: size differs from its header";
    return false;
  }
  out->width = uint32_t(width);
  out->height = uint32_t(height);
  out->argb.resize(size_t(width) * size_t(height));
  for (size_t i = 0; i < out->argb.size(); ++i) {
    const stbi_uc* p = rgba + 4 * i;
    out->argb[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  stbi_image_free(rgba);
  return true;
}

bool ReadPictureFile(const std::string& name, Picture* out, std::string* reason) {
  *out = Picture{};
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(name, kMaxPictureFileBytes, OverCap::Refuse, &bytes, reason)) return false;
  return DecodePicture(bytes, out, reason);
}

Picture ResamplePicture(const Picture& picture, uint32_t width, uint32_t height) {
  if (width == picture.width && height == picture.height) return picture;
  Picture out;
  if (width == 0 || height == 0 || picture.width == 0 || picture.height == 0) return out;
  const AxisFilter across = MakeAxisFilter(picture.width, width);
  const AxisFilter down = MakeAxisFilter(picture.height, height);

  // Rows first, into floats (width x source height), then columns.
  std::vector<float> rows(size_t(width) * picture.height * 4);
  for (uint32_t y = 0; y < picture.height; ++y) {
    const uint32_t* src = &picture.argb[size_t(y) * picture.width];
    float* dst = &rows[size_t(y) * width * 4];
    for (uint32_t x = 0; x < width; ++x) {
      float sum[4] = {0, 0, 0, 0};
      for (size_t t = across.first[x]; t < across.first[x + 1]; ++t) {
        const uint32_t texel = src[across.taps[t].index];
        const float w = across.taps[t].weight;
        for (int c = 0; c < 4; ++c) sum[c] += w * float((texel >> (8 * c)) & 0xFF);
      }
      std::copy_n(sum, 4, dst + 4 * x);
    }
  }
  out.width = width;
  out.height = height;
  out.argb.resize(size_t(width) * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      float sum[4] = {0, 0, 0, 0};
      for (size_t t = down.first[y]; t < down.first[y + 1]; ++t) {
        const float* src = &rows[(size_t(down.taps[t].index) * width + x) * 4];
        const float w = down.taps[t].weight;
        for (int c = 0; c < 4; ++c) sum[c] += w * src[c];
      }
      uint32_t texel = 0;
      for (int c = 0; c < 4; ++c) texel |= Channel(sum[c]) << (8 * c);
      out.argb[size_t(y) * width + x] = texel;
    }
  return out;
}

}  // namespace mg
