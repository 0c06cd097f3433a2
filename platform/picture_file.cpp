#include "platform/picture_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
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

}  // namespace

bool DecodePicture(std::span<const uint8_t> bytes, Picture* out, std::string* reason) {
  *out = Picture{};
  if (bytes.empty() || bytes.size() > size_t(INT_MAX)) {
    *reason = bytes.empty() ? "empty file" : "too large";
    return false;
  }
  const int length = int(bytes.size());
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8 && !JpegTablesFit(bytes)) {
    *reason = "not a picture: bad JPEG Huffman table";
    return false;
  }
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels)) {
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
  // The size is checked from the header alone (a size limit inside the
  // decoder would only say "unknown image type"); the decode must agree.
  const int header_width = width, header_height = height;
  stbi_uc* rgba = stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4);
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
