// The font resource, the glyph-width measuring rule and glyph texture
// coordinates, on hand-built bitmaps and on the committed show font.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "effects/font.h"

namespace mg::test {
namespace {

using Pixels = std::vector<uint32_t>;

Pixels Blank() { return Pixels(size_t(kFontSize) * kFontSize, 0); }
void Ink(Pixels& p, int x, int y) { p[size_t(y) * kFontSize + x] = kFontInk; }
constexpr int Glyph(int column, int row) { return 16 * column + row; }

// A resource whose bitmap bytes are `bits`, header and spare byte filled
// with ones so that reading either would show.
std::vector<uint8_t> Resource(std::vector<std::pair<int, uint8_t>> bits) {
  std::vector<uint8_t> r(kFontResourceBytes, 0);
  for (int i = 0; i < kFontHeaderBytes; ++i) r[i] = 0xFF;
  r.back() = 0xFF;
  for (auto [index, byte] : bits) r[kFontHeaderBytes + index] = byte;
  return r;
}

size_t InkCount(const Pixels& p) {
  size_t n = 0;
  for (uint32_t v : p) n += v == kFontInk;
  return n;
}

TEST(FontUnpackTest, MostSignificantBitIsLeftmostAndRowsRunTopDown) {
  // byte 0: pixels 0 and 7 of row 0; byte 1: pixel 9; byte 64 starts row 1;
  // the last byte ends on the bottom-right pixel.
  const Pixels p = UnpackFontBitmap(Resource({{0, 0x81}, {1, 0x40}, {64, 0x20}, {32767, 0x01}}));
  ASSERT_EQ(p.size(), size_t(kFontSize) * kFontSize);
  EXPECT_EQ(p[0], kFontInk);
  EXPECT_EQ(p[1], 0u);
  EXPECT_EQ(p[7], kFontInk);
  EXPECT_EQ(p[9], kFontInk);
  EXPECT_EQ(p[size_t(1) * kFontSize + 2], kFontInk);
  EXPECT_EQ(p[size_t(511) * kFontSize + 511], kFontInk);
  EXPECT_EQ(InkCount(p), 5u);  // nothing from the header or the spare byte
}

TEST(FontUnpackTest, ShortResourcesGiveNoInkWhereBytesAreMissing) {
  std::vector<uint8_t> partial = Resource({{0, 0x80}, {3, 0x01}, {200, 0xFF}});
  partial.resize(kFontHeaderBytes + 4);  // row 0, pixels 0..31 only
  const Pixels p = UnpackFontBitmap(partial);
  EXPECT_EQ(p[0], kFontInk);
  EXPECT_EQ(p[31], kFontInk);
  EXPECT_EQ(InkCount(p), 2u);

  for (size_t size : {0u, 3u, 5u}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> tiny(size, 0xFF);
    const Pixels empty = UnpackFontBitmap(tiny);
    ASSERT_EQ(empty.size(), size_t(kFontSize) * kFontSize);
    EXPECT_EQ(InkCount(empty), 0u);
  }
}

TEST(GlyphWidthTest, MeasuresTheLargestInkedPositionOfTheCellRows) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> ink;  // pixels (x, y)
    int glyph;
    int width;
  };
  const int c = 3, r = 5;  // a cell in the middle: x from 96, y from 160
  const int x0 = 32 * c, y0 = 32 * r;
  const Case kCases[] = {
      {"empty cell", {}, Glyph(c, r), 24},
      {"ink only in the first column", {{x0, y0 + 7}}, Glyph(c, r), 24},
      {"ink in the second column", {{x0 + 1, y0 + 31}}, Glyph(c, r), 1},
      {"ink in the last column", {{x0 + 31, y0}}, Glyph(c, r), 31},
      {"first column of the right-hand neighbour", {{x0 + 32, y0 + 12}}, Glyph(c, r), 32},
      {"the neighbour itself has first-column ink only", {{x0 + 32, y0 + 12}}, Glyph(c + 1, r), 24},
      {"largest over the rows", {{x0 + 3, y0 + 2}, {x0 + 17, y0 + 20}, {x0 + 9, y0 + 30}},
       Glyph(c, r), 17},
      {"the row below the cell belongs to the next glyph", {{x0 + 20, y0 + 32}}, Glyph(c, r), 24},
      {"the next glyph sees it", {{x0 + 20, y0 + 32}}, Glyph(c, r + 1), 20},
      {"the row above the cell is not read", {{x0 + 20, y0 - 1}}, Glyph(c, r), 24},
      // Last cell column: k = 32 is x = 512, the first pixel of the next row.
      {"last column, next row's first pixel inside the cell", {{0, 32 * 2 + 9}}, Glyph(15, 2), 32},
      {"last column, next row's first pixel in the cell below", {{0, 32 * 3}}, Glyph(15, 2), 32},
      {"... which the cell below does not see", {{0, 32 * 3}}, Glyph(15, 3), 24},
      {"... nor the first-column cell it lies in", {{0, 32 * 3}}, Glyph(0, 3), 24},
      {"last column, ink at x = 511", {{511, 32 * 7 + 4}}, Glyph(15, 7), 31},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.what);
    Pixels p = Blank();
    for (auto [x, y] : test.ink) Ink(p, x, y);
    EXPECT_EQ(MeasureGlyphWidths(p)[test.glyph], test.width);
  }
}

TEST(GlyphWidthTest, ReadsNothingOutsideTheBitmap) {
  // The bottom-right cell's k = 32 on the last row lies past the array:
  // no ink there. A bitmap of the wrong size measures as empty.
  Pixels p = Blank();
  Ink(p, 0, 511);  // seen by row 510 of cell (15, 15)
  EXPECT_EQ(MeasureGlyphWidths(p)[255], 32);
  Pixels full(size_t(kFontSize) * kFontSize, kFontInk);
  for (int8_t width : MeasureGlyphWidths(full)) EXPECT_EQ(width, 32);
  for (int8_t width : MeasureGlyphWidths(Pixels(17, kFontInk))) EXPECT_EQ(width, 24);
}

TEST(GlyphTexCoordsTest, FollowTheCellColumnsAndLeaveVUnreduced) {
  struct Case {
    int glyph;
    float u, v;
  };
  constexpr Case kCases[] = {
      {0, 3.0f / 256, -1.0f / 512},
      {15, 3.0f / 256, 15.0f / 16 - 1.0f / 512},
      {16, 1.0f / 16 + 3.0f / 256, 1.0f - 1.0f / 512},
      {33, 2.0f / 16 + 3.0f / 256, 33.0f / 16 - 1.0f / 512},
      {255, 15.0f / 16 + 3.0f / 256, 255.0f / 16 - 1.0f / 512},
      {-1, 3.0f / 256, -1.0f / 16 - 1.0f / 512},  // quotient truncated towards zero
      {-17, -1.0f / 16 + 3.0f / 256, -17.0f / 16 - 1.0f / 512},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.glyph);
    const GlyphTexCoords t = GlyphTexCoordsOf(c.glyph);
    EXPECT_EQ(t.u_left, c.u);
    EXPECT_EQ(t.v_top, c.v);
  }
}

TEST(FontStateTest, WidthIsZeroOutsideTheTableAndAfterReset) {
  Font().glyph_widths.fill(7);
  EXPECT_EQ(Font().width(0), 7);
  EXPECT_EQ(Font().width(255), 7);
  EXPECT_EQ(Font().width(-1), 0);
  EXPECT_EQ(Font().width(256), 0);
  ResetFont();
  EXPECT_EQ(Font().width(10), 0);
}

// --- the committed show font ---------------------------------------------

std::vector<uint8_t> CommittedFont() {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "../../show/font.bin";
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool Bit(const std::vector<uint8_t>& resource, size_t pixel) {
  return resource[kFontHeaderBytes + pixel / 8] >> (7 - pixel % 8) & 1;
}

class CommittedFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    font_ = CommittedFont();
    ASSERT_EQ(font_.size(), size_t(kFontResourceBytes)) << "show/font.bin missing or wrong size";
  }
  std::vector<uint8_t> font_;
};

TEST_F(CommittedFontTest, WidthsMatchTheRuleAppliedToThePackedBits) {
  // Measured straight from the bits, without the unpacked array.
  const auto widths = MeasureGlyphWidths(UnpackFontBitmap(font_));
  for (int g = 0; g < kGlyphCount; ++g) {
    int largest = 0;
    for (int y = GlyphCellTop(g); y < GlyphCellTop(g) + 32; ++y)
      for (int k = 0; k <= 32; ++k) {
        const size_t pixel = size_t(y) * 512 + GlyphCellLeft(g) + k;
        if (pixel < 512u * 512u && Bit(font_, pixel)) largest = std::max(largest, k);
      }
    EXPECT_EQ(widths[g], largest == 0 ? 24 : largest) << "glyph " << g;
  }
  EXPECT_EQ(widths[0], 24);  // the space is empty
  EXPECT_LT(widths['i' - 32], widths['W' - 32]);
  EXPECT_LT(widths['.' - 32], widths['m' - 32]);
}

TEST_F(CommittedFontTest, PrintableGlyphsHaveInkWhereTheTextQuadsShowIt) {
  // A quad shows its cell from x = 6 and from one row above the cell, so
  // ink belongs in columns 6..30 and rows 0..30: the last column stays empty
  // for the widths, and nothing bleeds into a neighbour's quad.
  for (int g = 0; g < kGlyphCount; ++g) {
    int ink = 0, stray = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        if (!Bit(font_, size_t(GlyphCellTop(g) + y) * 512 + GlyphCellLeft(g) + x)) continue;
        ++ink;
        if (x < 6 || x > 30 || y > 30) ++stray;
      }
    EXPECT_EQ(stray, 0) << "glyph " << g;
    const int ch = g + 32;
    if (ch > 32 && ch < 127) {
      EXPECT_GT(ink, 0) << "glyph " << g << " ('" << char(ch) << "')";
    } else if (ch == 32 || ch == 127) {
      EXPECT_EQ(ink, 0) << "glyph " << g;
    }
  }
}

}  // namespace
}  // namespace mg::test
