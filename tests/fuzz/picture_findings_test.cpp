// The pictures the fuzzer broke the decoder with, and the bounds that came
// of them: damaged files are refused for what they are, a damaged JPEG the
// decoder still takes decodes the same whatever the heap held, and complete
// small files still decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/picture_file.h"

namespace mg {
namespace {

std::vector<uint8_t> Finding(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(__FILE__).parent_path() / "picture_file" / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An 18-byte TGA header of 8-bit grey pixels, stored (type 3) or run-length
// coded (type 11), followed by `data`.
std::vector<uint8_t> GreyTga(bool run_length, uint16_t width, uint16_t height, std::vector<uint8_t> data) {
  std::vector<uint8_t> b(18 + data.size(), 0);
  b[2] = run_length ? 11 : 3;
  b[12] = uint8_t(width), b[13] = uint8_t(width >> 8);
  b[14] = uint8_t(height), b[15] = uint8_t(height >> 8);
  b[16] = 8;
  std::copy(data.begin(), data.end(), b.begin() + 18);
  return b;
}

// A BMP of 4-bit pixels, 3 x 2, with a palette of blue and red, and its
// rows bottom up (each 2 bytes of pixels and 2 of padding).
std::vector<uint8_t> TwoColourBmp(std::vector<uint8_t> rows) {
  std::vector<uint8_t> b(62 + rows.size(), 0);
  auto put32 = [&b](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, uint32_t(62 + rows.size()));
  put32(10, 62);  // pixels after the 40-byte header and 2 palette entries
  put32(14, 40);
  put32(18, 3);
  put32(22, 2);
  b[26] = 1;  // planes
  b[28] = 4;  // bits a pixel
  b[54] = 255;  // blue, as B G R 0
  b[60] = 255;  // red
  std::copy(rows.begin(), rows.end(), b.begin() + 62);
  return b;
}

TEST(PictureFindings, ShortBmpPaletteDecodesWhilePixelsStayInIt) {
  constexpr uint32_t kBlue = 0xFF0000FF, kRed = 0xFFFF0000;
  Picture picture;
  std::string reason;
  // Bottom row 0 1 0; top row 1 1 1, its unused last nibble and the padding
  // holding 15, which names no pixel.
  ASSERT_TRUE(DecodePicture(TwoColourBmp({0x01, 0x00, 0xFF, 0xFF, 0x11, 0x1F, 0xFF, 0xFF}), &picture, &reason))
      << reason;
  EXPECT_EQ(picture.argb, (std::vector<uint32_t>{kRed, kRed, kRed, kBlue, kRed, kBlue}));
  // The bottom row's last pixel names colour 2 of 2.
  EXPECT_FALSE(DecodePicture(TwoColourBmp({0x01, 0x20, 0, 0, 0x11, 0x10, 0, 0}), &picture, &reason));
  EXPECT_EQ(reason, "not a picture: BMP pixel past its palette");
}

// A PNG chunk (its checksum left 0: the decoder reads none).
void PutChunk(std::vector<uint8_t>& b, const char* type, const std::vector<uint8_t>& data) {
  const uint32_t n = uint32_t(data.size());
  for (uint32_t v : {n >> 24, n >> 16, n >> 8, n}) b.push_back(uint8_t(v));
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), data.begin(), data.end());
  b.insert(b.end(), 4, 0);
}

TEST(PictureFindings, PngPixelPastItsPaletteIsBlack) {
  // 2 x 1 pixels of 1 bit with a palette of red alone: pixel 0 names red,
  // pixel 1 (bits 01, byte 0x40) names entry 1, which the file lacks. The
  // pixel row (filter 0, then 0x40) in a stored deflate block.
  std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  PutChunk(b, "IHDR", {0, 0, 0, 2, 0, 0, 0, 1, 1, 3, 0, 0, 0});
  PutChunk(b, "PLTE", {255, 0, 0});
  // Adler-32 of {0, 0x40}: a = 1 + 0x40 = 0x41, b = 1 + 0x41 = 0x42.
  PutChunk(b, "IDAT", {0x78, 0x01, 0x01, 0x02, 0x00, 0xFD, 0xFF, 0x00, 0x40, 0x00, 0x42, 0x00, 0x41});
  PutChunk(b, "IEND", {});
  Picture picture;
  std::string reason;
  ASSERT_TRUE(DecodePicture(b, &picture, &reason)) << reason;
  EXPECT_EQ(picture.argb, (std::vector<uint32_t>{0xFFFF0000, 0xFF000000}));
}

TEST(PictureFindings, DamagedFilesAreRefusedForWhatTheyAre) {
  const struct {
    const char* file;
    const char* reason;
  } cases[] = {
      // Fill bytes before the start marker: still a JPEG, whose Huffman
      // table overflows.
      {"jpeg_fill_bytes_before_start.jpg", "not a picture: bad JPEG Huffman table"},
      {"png_chunk_longer_than_file.png", "not a picture: PNG chunk longer than the file"},
      // 282 bytes of run-length TGA for 4112 x 4112 pixels; 2070 stored
      // bytes for as many; 67 bytes for 1030 x 1028.
      {"tga_far_shorter_than_its_pixels.tga", "not a picture: too short for 4112 x 4112"},
      {"tga_stored_shorter_than_its_pixels.tga", "not a picture: too short for 4112 x 4112"},
      {"small_file_large_picture.tga", "not a picture: too short for 1030 x 1028"},
      // 4 bits a pixel, pixels naming colours past a short palette.
      {"bmp_pixel_past_palette.bmp", "not a picture: BMP pixel past its palette"},
  };
  for (const auto& c : cases) {
    Picture picture;
    std::string reason;
    EXPECT_FALSE(DecodePicture(Finding(c.file), &picture, &reason)) << c.file;
    EXPECT_EQ(reason, c.reason) << c.file;
    EXPECT_TRUE(picture.argb.empty()) << c.file;
  }
}

TEST(PictureFindings, DamagedJpegDecodesTheSameWhateverTheHeapHeld) {
  const std::vector<uint8_t> bytes = Finding("jpeg_unwritten_decoder_state.jpg");
  Picture first;
  std::string reason;
  ASSERT_TRUE(DecodePicture(bytes, &first, &reason)) << reason;
  EXPECT_EQ(first.width, 16u);
  EXPECT_EQ(first.height, 16u);
  for (uint8_t pattern : {0xAA, 0x55, 0xFF}) {
    // Freed blocks holding a pattern, for the decoder's allocations to reuse.
    std::vector<void*> blocks;
    for (int i = 0; i < 48; ++i) {
      const size_t size = size_t(64) << (i % 12);
      blocks.push_back(std::malloc(size));
      if (blocks.back()) std::memset(blocks.back(), pattern, size);
    }
    for (void* block : blocks) std::free(block);
    Picture again;
    ASSERT_TRUE(DecodePicture(bytes, &again, &reason)) << reason;
    EXPECT_EQ(again.argb, first.argb) << "after a heap of " << int(pattern);
  }
}

TEST(PictureFindings, LengthBoundFollowsTheFormat) {
  Picture picture;
  std::string reason;
  // 64 x 64 = 4096 pixels in 18 + 100 bytes: more than one pixel a byte for
  // stored pixels, under 64 a byte for runs (the runs then pad with zeros).
  EXPECT_FALSE(DecodePicture(GreyTga(false, 64, 64, std::vector<uint8_t>(100, 7)), &picture, &reason));
  EXPECT_EQ(reason, "not a picture: too short for 64 x 64");
  EXPECT_TRUE(DecodePicture(GreyTga(true, 64, 64, std::vector<uint8_t>(100, 7)), &picture, &reason)) << reason;
  EXPECT_EQ(picture.width, 64u);

  // Complete files: 4 x 3 stored grey pixels 0..11; one run of 128 pixels
  // of grey 200 (packet 0xFF) filling 16 x 8.
  std::vector<uint8_t> grey(12);
  for (int i = 0; i < 12; ++i) grey[size_t(i)] = uint8_t(i * 20);
  ASSERT_TRUE(DecodePicture(GreyTga(false, 4, 3, grey), &picture, &reason)) << reason;
  ASSERT_EQ(picture.argb.size(), 12u);
  // TGA rows run bottom up: the file's first pixel is the bottom-left one.
  EXPECT_EQ(picture.argb[8], 0xFF000000u);
  EXPECT_EQ(picture.argb[3], 0xFF000000u | 0x010101u * (11 * 20));
  ASSERT_TRUE(DecodePicture(GreyTga(true, 16, 8, {0xFF, 200}), &picture, &reason)) << reason;
  ASSERT_EQ(picture.argb.size(), 128u);
  for (uint32_t texel : picture.argb) EXPECT_EQ(texel, 0xFFC8C8C8u);
}

}  // namespace
}  // namespace mg
