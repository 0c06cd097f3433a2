// A text line drawn with the committed font: each character's ink lands
// where its glyph rectangle and the pen, advanced by the measured glyph
// widths, put it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "effects/font.h"
#include "platform/gpu/d3d_constants.h"
#include "platform/resources.h"
#include "render/render_context.h"
#include "support/render_gpu_fixture.h"

namespace mg::test {
namespace {

using namespace gpu;

using TextQuadsGpuTest = RenderGpuTest;

TEST_F(TextQuadsGpuTest, EachCharacterShowsItsGlyphWhereThePenPutsIt) {
  std::ifstream in(MG_SOURCE_DIR "/show/font.bin", std::ios::binary);
  ASSERT_TRUE(in) << "show/font.bin";
  std::vector<uint8_t> font((std::istreambuf_iterator<char>(in)), {});
  const std::vector<uint32_t> bitmap = UnpackFontBitmap(font);
  const std::array<int8_t, kGlyphCount> widths = MeasureGlyphWidths(bitmap);
  // A context whose font is the committed one (this binary embeds none).
  OverrideResource(kFontResource, font);
  RecreateRenderContext();
  ClearResourceOverrides();

  // Identity transforms, so clip space is the screen: x -1..1 over 1024
  // pixels, y 1..-1 over 768. Glyph quads S = T = 0.25 are 128 x 96 pixels,
  // 4 x 3 pixels per font texel, point sampled and unlit.
  Device& d = RenderDevice();
  d.SetRenderState(D3DRS_LIGHTING, 0);
  d.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  d.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  d.SetTransform(D3DTS_PROJECTION, Matrix::Identity());
  d.SetTransform(D3DTS_VIEW, Matrix::Identity());
  d.SetTransform(D3DTS_WORLD, Matrix::Identity());

  const std::string text = "Mg#7";
  SheetBuilder sheet;
  sheet.row(6, {{3, 255}, {4, 255}});  // clear to blue
  sheet.row(44);                       // no depth test
  // Origin (-0.5, 0.25): the first quad spans pixels x 192..319, y 240..335.
  sheet.row(40, {{1, -500}, {2, 250}, {3, 500}, {4, 250}, {5, 250}, {6, 255}, {7, 255}, {8, 255},
                 {11, -2}},
            text);
  sheet.row(0);
  Load(sheet);
  RunFrame();
  const std::vector<uint8_t> picture = Read(Surface{});
  ASSERT_EQ(picture.size(), size_t(1024) * 768 * 4);
  auto pixel = [&](int x, int y) { return &picture[(size_t(y) * 1024 + size_t(x)) * 4]; };

  int left = 192, right = 192;
  int mismatches = 0;
  for (size_t k = 0; k < text.size(); ++k) {
    const int g = text[k] - 32;
    EXPECT_EQ(Font().width(g), widths[size_t(g)]) << text[k];
    // Later quads cover all but the first w(g) texel columns of a glyph.
    const int visible = k + 1 < text.size() ? widths[size_t(g)] : 32;
    int ink = 0;
    for (int r = 0; r < 32; ++r)
      for (int q = 0; q < visible; ++q) {
        // The texel under the middle of the 4 x 3 block (texture wrapping).
        const double u = double(g / 16) / 16 + 0.01171875 + (q + 0.5) / 32 * 0.0625;
        const double v = double(g) / 16 - 1.0 / 512 + (r + 1.0 / 3) / 32 * 0.0625;
        const int tx = int(std::floor(u * 512)) & 511, ty = int(std::floor(v * 512)) & 511;
        const bool expected = bitmap[size_t(ty) * 512 + size_t(tx)] != 0;
        const uint8_t* p = pixel(left + 4 * q + 2, 240 + 3 * r + 1);
        ink += expected;
        // Ink is white (white vertex colour times the texel), the rest black.
        const bool drawn = p[0] > 128 && p[1] > 128 && p[2] > 128;
        const bool blank = p[0] < 8 && p[1] < 8 && p[2] < 8;
        if (expected ? !drawn : !blank) {
          if (++mismatches <= 5)
            ADD_FAILURE() << text[k] << " texel column " << q << " row " << r
                          << (expected ? " lacks ink" : " is not blank");
        }
      }
    EXPECT_GT(ink, 20) << text[k] << " has ink in its visible part";
    right = left + 128;
    // The pen moves S x w / 32 = 4 w pixels.
    left += 4 * widths[size_t(g)];
  }
  EXPECT_EQ(mismatches, 0);
  // Outside the quads the clear colour stays.
  for (auto [x, y] : {std::pair{100, 100}, std::pair{191, 300}, std::pair{300, 239}, std::pair{300, 336},
                      std::pair{right, 300}}) {
    const uint8_t* p = pixel(x, y);
    EXPECT_EQ(p[0] + p[1], 0) << x << "," << y;
    EXPECT_EQ(p[2], 255) << x << "," << y;
  }
}

}  // namespace
}  // namespace mg::test
