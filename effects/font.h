// The 1-bit font: its resource layout, the unpacked 512 x 512 bitmap, the
// glyph-width table the text commands space characters by, and the texture
// rectangle of each glyph. Pure functions; the texture is made in
// effects/texture_set.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace mg {

constexpr int kFontSize = 512;        // the bitmap is kFontSize x kFontSize
constexpr int kGlyphCellSize = 32;    // 16 x 16 cells of 32 x 32 pixels
constexpr int kGlyphCount = 256;
constexpr int kFontHeaderBytes = 5;   // not interpreted
constexpr int kFontBitmapBytes = kFontSize * kFontSize / 8;
constexpr int kFontResourceBytes = kFontHeaderBytes + kFontBitmapBytes + 1;  // last byte unread
constexpr uint32_t kFontInk = 0xFFFFFFFFu;
constexpr int kEmptyGlyphWidth = 24;

// Glyph g is character code g + 32; its cell runs down the columns.
constexpr int GlyphCellLeft(int g) { return kGlyphCellSize * (g / 16); }
constexpr int GlyphCellTop(int g) { return kGlyphCellSize * (g % 16); }

// Pixels from resource offset 5, top row first, the most significant bit of
// each byte leftmost: kFontInk for 1, 0 for 0. Bytes missing from a short
// resource count as no ink.
std::vector<uint32_t> UnpackFontBitmap(std::span<const uint8_t> resource);

// Width of each glyph in pixels: the largest k (0..32) over the cell's rows
// with ink at x = cell left + k, reading the linear pixel array (so k = 32 of
// the last cell column is the first pixel of the next row); 24 when that is
// 0. A bitmap of any other size measures as empty.
std::array<int8_t, kGlyphCount> MeasureGlyphWidths(const std::vector<uint32_t>& pixels);

// Top-left texture coordinates of glyph g's quad; the quad spans 1/16 both
// ways and relies on wrap addressing for v.
struct GlyphTexCoords {
  float u_left;
  float v_top;
};
GlyphTexCoords GlyphTexCoordsOf(int g);

// What the text commands read: the glyph widths measured at set-up.
struct FontState {
  std::array<int8_t, kGlyphCount> glyph_widths{};  // all 0 until a font is set up
  // Width of glyph g; 0 outside the table (codes below 32).
  int width(int g) const { return g >= 0 && g < kGlyphCount ? glyph_widths[g] : 0; }
};

FontState& Font();
void ResetFont();

}  // namespace mg
