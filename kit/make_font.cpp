// Dev tool: renders a TrueType font into the show's 1-bit font resource
// (show/font.bin): a 5-byte header, the 512 x 512 bitmap, one spare byte.
//   mossglade-make-font [--size PX] [--png PREVIEW.png] FONT.ttf OUT.bin
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "effects/font.h"

namespace {

constexpr char kHeader[mg::kFontHeaderBytes] = {'M', 'G', 'F', 'N', 'T'};

// Where ink may go in a cell. The text quads sample a cell from x = 6 (and
// one row above it), so ink starts at column 6; the last column stays empty
// so widths vary, and the last row stays empty because the quads never show it.
constexpr int kInkLeft = 6;
constexpr int kInkRight = 30;
constexpr int kInkBottom = 30;
constexpr int kThreshold = 128;  // antialiased coverage counted as ink
constexpr double kDefaultEmPixels = 26.0;

constexpr const char* kUsage =
    "usage: mossglade-make-font [--size PX] [--png PREVIEW.png] FONT.ttf OUT.bin\n"
    "Renders FONT.ttf into a font resource: glyph g is character g + 32 (printable\n"
    "ASCII, then Latin-1 from 161), one 32 x 32 cell per glyph, 1 bit per pixel.\n"
    "  --size PX   em size in pixels (default 26)\n"
    "  --png FILE  also write the bitmap and sample lines spaced as the text\n"
    "              commands space them, for a look\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "mossglade-make-font: %s\n", message.c_str());
  return 1;
}

struct Options {
  std::string font_path;
  std::string out_path;
  std::string png_path;
  double em_pixels = kDefaultEmPixels;
};

uint32_t ReadBe32(const std::vector<unsigned char>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// stb_truetype trusts its input: check the table directory before it reads
// anything, so a file that is not a font is refused, not followed.
bool LooksLikeTrueType(const std::vector<unsigned char>& ttf) {
  if (ttf.size() < 12) return false;
  const uint32_t version = ReadBe32(ttf, 0);
  if (version != 0x00010000u && version != 0x74727565u /* 'true' */) return false;
  const size_t tables = size_t(ttf[4]) << 8 | ttf[5];
  if (tables == 0 || 12 + 16 * tables > ttf.size()) return false;
  for (size_t i = 0; i < tables; ++i) {
    const uint64_t offset = ReadBe32(ttf, 12 + 16 * i + 8);
    const uint64_t length = ReadBe32(ttf, 12 + 16 * i + 12);
    if (offset + length > ttf.size()) return false;
  }
  return true;
}

// Codepoint of glyph g, or 0 for a glyph left empty.
int CodepointOf(int g) {
  const int ch = g + 32;
  if (ch >= 33 && ch <= 126) return ch;
  if (ch >= 161 && ch <= 255 && ch != 173) return ch;  // not the soft hyphen
  return 0;
}

class Rasteriser {
 public:
  bool Init(const std::vector<unsigned char>& ttf, double em_pixels) {
    if (!stbtt_InitFont(&font_, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0)))
      return false;
    scale_ = stbtt_ScaleForMappingEmToPixels(&font_, float(em_pixels));
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font_, &ascent, &descent, &gap);
    // The descender reaches the last inked row.
    baseline_ = kInkBottom + int(std::floor(descent * scale_ + 0.5));
    return true;
  }

  bool HasGlyph(int codepoint) const { return stbtt_FindGlyphIndex(&font_, codepoint) != 0; }

  // Draws a codepoint into the cell of glyph g; a glyph wider than the cell
  // allows is narrowed, ink above or below the cell is cut.
  void Draw(int codepoint, int g, std::vector<uint8_t>& bitmap) const {
    const int glyph = stbtt_FindGlyphIndex(&font_, codepoint);
    float scale_x = scale_;
    int x0, y0, x1, y1;
    stbtt_GetGlyphBitmapBox(&font_, glyph, scale_x, scale_, &x0, &y0, &x1, &y1);
    const int room = kInkRight - kInkLeft + 1;
    if (x1 - x0 > room) {
      scale_x *= float(room) / float(x1 - x0);
      stbtt_GetGlyphBitmapBox(&font_, glyph, scale_x, scale_, &x0, &y0, &x1, &y1);
    }
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return;
    std::vector<unsigned char> coverage(size_t(w) * h);
    stbtt_MakeGlyphBitmap(&font_, coverage.data(), w, h, w, scale_x, scale_, glyph);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int cx = kInkLeft + x, cy = baseline_ + y0 + y;
        if (cx > kInkRight || cy < 0 || cy > kInkBottom) continue;
        if (coverage[size_t(y) * w + x] < kThreshold) continue;
        const int px = mg::GlyphCellLeft(g) + cx, py = mg::GlyphCellTop(g) + cy;
        bitmap[size_t(py) * mg::kFontSize + px] = 1;
      }
  }

 private:
  stbtt_fontinfo font_{};
  float scale_ = 1;
  int baseline_ = 0;
};

std::vector<uint8_t> Pack(const std::vector<uint8_t>& bitmap) {
  std::vector<uint8_t> resource(kHeader, kHeader + mg::kFontHeaderBytes);
  resource.resize(mg::kFontResourceBytes, 0);
  for (size_t i = 0; i < bitmap.size(); ++i)
    if (bitmap[i]) resource[mg::kFontHeaderBytes + i / 8] |= uint8_t(0x80 >> (i % 8));
  return resource;
}

// The bitmap on a grid of cells, then sample lines laid out as the text
// commands lay them out: the quad of each glyph shows its cell from x = 6,
// y = -1, and the pen moves on by the glyph's measured width.
bool WritePreview(const std::string& path, const std::vector<uint32_t>& pixels,
                  const std::array<int8_t, mg::kGlyphCount>& widths) {
  const char* lines[] = {"THE QUICK BROWN FOX JUMPS OVER", "the lazy dog! 0123456789 #$%&",
                         "Mossglade: (c) 2026 - <show> [ok]?", "Wave, Type, AVAVA, fijl @~^_|"};
  constexpr int kLineHeight = 34;
  const int width = mg::kFontSize * 2;
  const int height = mg::kFontSize + kLineHeight * int(std::size(lines)) + 8;
  std::vector<uint8_t> rgb(size_t(width) * height * 3, 24);
  auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    p[0] = r, p[1] = g, p[2] = b;
  };
  for (int y = 0; y < mg::kFontSize; ++y)
    for (int x = 0; x < mg::kFontSize; ++x) {
      const bool grid = x % mg::kGlyphCellSize == 31 || y % mg::kGlyphCellSize == 31;
      if (pixels[size_t(y) * mg::kFontSize + x])
        put(x, y, 255, 255, 255);
      else if (grid)
        put(x, y, 60, 40, 40);
    }
  for (size_t line = 0; line < std::size(lines); ++line) {
    int pen = 4;
    const int top = mg::kFontSize + 8 + int(line) * kLineHeight;
    for (const char* c = lines[line]; *c; ++c) {
      const int g = int(uint8_t(*c)) - 32;
      const int left = mg::GlyphCellLeft(g), cell_top = mg::GlyphCellTop(g);
      for (int y = 0; y < mg::kGlyphCellSize; ++y)
        for (int x = 0; x < mg::kGlyphCellSize; ++x) {
          // Wrap as the texture does.
          const int sx = (left + 6 + x) % mg::kFontSize;
          const int sy = (cell_top - 1 + y + mg::kFontSize) % mg::kFontSize;
          if (pixels[size_t(sy) * mg::kFontSize + sx]) put(pen + x, top + y, 255, 220, 120);
        }
      pen += widths[g];
    }
  }
  return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--png" || arg == "--size") {
      if (i + 1 >= argc) return Fail(arg + " needs a value");
      const std::string value = argv[++i];
      if (arg == "--png") {
        options.png_path = value;
      } else {
        char* end = nullptr;
        options.em_pixels = std::strtod(value.c_str(), &end);
        if (*end || !(options.em_pixels >= 8 && options.em_pixels <= 40))
          return Fail("--size wants a number of pixels from 8 to 40, got '" + value + "'");
      }
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') return Fail("unknown option '" + arg + "' (see --help)");
    positional.push_back(arg);
  }
  if (positional.size() != 2) {
    std::fputs(kUsage, stderr);
    return Fail("expected FONT.ttf and OUT.bin");
  }
  options.font_path = positional[0];
  options.out_path = positional[1];

  std::ifstream in(options.font_path, std::ios::binary);
  if (!in) return Fail("cannot open '" + options.font_path + "': " + std::strerror(errno));
  const std::vector<unsigned char> ttf{std::istreambuf_iterator<char>(in), {}};
  Rasteriser rasteriser;
  if (!LooksLikeTrueType(ttf) || !rasteriser.Init(ttf, options.em_pixels))
    return Fail("'" + options.font_path + "' is not a TrueType font");
  for (int ch = 33; ch <= 126; ++ch)
    if (!rasteriser.HasGlyph(ch))
      return Fail("'" + options.font_path + "' has no glyph for '" + char(ch) + "'");

  std::vector<uint8_t> bitmap(size_t(mg::kFontSize) * mg::kFontSize, 0);
  for (int g = 0; g < mg::kGlyphCount; ++g)
    if (const int codepoint = CodepointOf(g); codepoint && rasteriser.HasGlyph(codepoint))
      rasteriser.Draw(codepoint, g, bitmap);

  const std::vector<uint8_t> resource = Pack(bitmap);
  std::ofstream out(options.out_path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(resource.data()), std::streamsize(resource.size()));
  out.close();
  if (!out) return Fail("cannot write '" + options.out_path + "'");

  if (!options.png_path.empty()) {
    const std::vector<uint32_t> pixels = mg::UnpackFontBitmap(resource);
    if (!WritePreview(options.png_path, pixels, mg::MeasureGlyphWidths(pixels)))
      return Fail("cannot write '" + options.png_path + "'");
  }
  return 0;
}
