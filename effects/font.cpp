/*
 * Expands a one-bit font bitmap into a square pixel sheet, measures how far right each glyph's ink
 * reaches on it, and computes texture coordinates per glyph. A sheet of any other size measures as
 * all empty glyphs.
 */
#include "effects/font.h"

namespace mg {

namespace {
FontState g_font;
}

std::vector<uint32_t> UnpackFontBitmap(std::span<const uint8_t> resource) {
  std::vector<uint32_t> pixels(size_t(kFontSize) * kFontSize, 0);
  // Guards the unsigned subtraction: a resource no longer than its header yields 0 bytes and a
  // blank sheet.
  const size_t available =
      resource.size() > size_t(kFontHeaderBytes) ? resource.size() - kFontHeaderBytes : 0;
  const size_t bytes = available < size_t(kFontBitmapBytes) ? available : size_t(kFontBitmapBytes);
  for (size_t i = 0; i < bytes; ++i) {
    const uint8_t bits = resource[kFontHeaderBytes + i];
    // The top bit is the leftmost pixel: 0x01 in byte 1 sets pixel 15.
    for (int bit = 0; bit < 8; ++bit)
      if (bits & (0x80 >> bit)) pixels[i * 8 + size_t(bit)] = kFontInk;
  }
  return pixels;
}

std::array<int8_t, kGlyphCount> MeasureGlyphWidths(const std::vector<uint32_t>& pixels) {
  std::array<int8_t, kGlyphCount> widths;
  widths.fill(kEmptyGlyphWidth);
  if (pixels.size() != size_t(kFontSize) * kFontSize) return widths;
  for (int g = 0; g < kGlyphCount; ++g) {
    int largest = 0;
    for (int y = GlyphCellTop(g); y < GlyphCellTop(g) + kGlyphCellSize; ++y) {
      // Scans from the right and stops at the widest ink so far, since only a farther column can
      // change the result.
      for (int k = kGlyphCellSize; k > largest; --k) {
        // k = 32 of the last column lands on the next row; past the last row
        // there is nothing to read.
        const size_t index = size_t(y) * kFontSize + size_t(GlyphCellLeft(g) + k);
        if (index < pixels.size() && pixels[index] != 0) {
          largest = k;
          break;
        }
      }
    }
    widths[g] = int8_t(largest == 0 ? kEmptyGlyphWidth : largest);
  }
  return widths;
}

GlyphTexCoords GlyphTexCoordsOf(int g) {
  // For g = 17 the integer division gives 1/16 + 3/256, about 0.074; the second value is about
  // 1.061, which lands on the sheet only under wrap addressing.
  return {float((g / 16) / 16.0 + 3.0 / 256.0), float(g / 16.0 - 1.0 / 512.0)};
}

FontState& Font() { return g_font; }
void ResetFont() { g_font = FontState{}; }

}  // namespace mg
