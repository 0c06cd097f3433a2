// The screen-space primitives on a drawing device: each shape lands where
// the projection puts its screen-frame coordinates, in the colours its
// cells, textures and blend mode make on a known background.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "effects/builtin_textures.h"
#include "kit/image_io.h"
#include "render/render_context.h"
#include "support/render_gpu_fixture.h"

namespace mg::test {
namespace {

using CellList = std::vector<std::pair<int, int>>;

constexpr int kTexturedRect = 3, kFlatRect = 4, kFilledEllipse = 5, kLightSpots = 8,
              kNoiseLayers = 9, kPlasma = 10, kGradient = 11, kCheckerboard = 12, kWarpGrid = 14,
              kColourBand = 80;
constexpr int kSetBlendMode = 7, kBindTexture = 135;
constexpr int kWhiteSlot = 64;  // a loadable slot, pointed at the white texture

struct Row {
  int type;
  CellList cells;
};

struct Point {
  int x, y;
  uint32_t rgb;
};

class ScreenPrimitiveGpuTest : public RenderGpuTest {
 protected:
  // One frame: a reset (projection mode 0, lighting on, ambient white), the
  // projection, a clear to the background, then the rows.
  std::vector<uint8_t> Draw(int projection, uint32_t background, const std::vector<Row>& rows) {
    Render().texture_slots[kWhiteSlot] = Builtins().white;
    SheetBuilder sheet;
    sheet.row(83, {{1, 0}});
    if (projection != 0) sheet.row(184, {{1, projection}});
    sheet.row(6, {{1, int(background >> 16 & 255)}, {2, int(background >> 8 & 255)},
                  {3, int(background & 255)}, {4, 255}});
    std::vector<std::pair<int, Row>> placed;
    for (const Row& r : rows) placed.push_back({sheet.row(r.type), r});
    sheet.row(0);
    Load(sheet);
    for (const auto& [row, r] : placed)
      for (auto [c, v] : r.cells) WriteCell(row, c, v);
    RunFrame();
    return Read(gpu::Surface{});
  }
  static uint32_t Rgb(const std::vector<uint8_t>& rgba, int x, int y) {
    const uint8_t* q = &rgba[(size_t(y) * 1024 + size_t(x)) * 4];
    return uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2];
  }
  static void ExpectPoints(const std::vector<uint8_t>& rgba, const std::vector<Point>& points,
                           int tolerance) {
    for (const Point& p : points) {
      const uint32_t got = Rgb(rgba, p.x, p.y);
      for (int shift : {16, 8, 0})
        EXPECT_NEAR(int(got >> shift & 255), int(p.rgb >> shift & 255), tolerance)
            << "pixel " << p.x << "," << p.y << std::hex << " got " << got << " want " << p.rgb;
    }
  }
  // Pixels whose channel (16 red, 8 green, 0 blue) lies outside lo..hi.
  static int CountOutside(const std::vector<uint8_t>& rgba, int shift, int lo, int hi) {
    int n = 0;
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x) {
        const int v = int(Rgb(rgba, x, y) >> shift & 255);
        n += v < lo || v > hi;
      }
    return n;
  }
  // With MG_TEST_PNG_DIR set, the picture as <dir>/<name>.png, to look at.
  static void SavePng(const std::string& name, const std::vector<uint8_t>& rgba) {
    const char* dir = std::getenv("MG_TEST_PNG_DIR");
    if (!dir) return;
    std::string file = name;
    for (char& ch : file)
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    EXPECT_TRUE(WritePng(std::string(dir) + "/screen_" + file + ".png", Image{1024, 768, rgba}));
  }
};

// Positions: at depth z the projection gives x' = x / z and y' = m22 y / z
// (m22 = 4/3 in mode 0, 1 in mode 1), and the viewport px = 512 + 512 x',
// py = 384 - 384 y'. Colours: lit by the white ambient alone, a vertex gives
// its own colour; blend modes 1..5 are add, src - dst, dst - src, min, max
// with factors one, mode 6 is source alpha (1 without a texture).
TEST_F(ScreenPrimitiveGpuTest, ShapesLandWhereTheFrameAndBlendModePutThem) {
  constexpr uint32_t kBg = 0x1E3C5A;  // (30, 60, 90)
  // FlatRect 2 x 1 at depth 2: px 256..768, py 256..512.
  auto rect_points = [](uint32_t inside) {
    return std::vector<Point>{{260, 260, inside}, {764, 508, inside}, {512, 384, inside},
                              {250, 384, kBg},    {774, 384, kBg},    {512, 250, kBg},
                              {512, 518, kBg}};
  };
  auto flat = [](int r, int g, int b, int blend) {
    return Row{kFlatRect, {{3, 2000}, {4, 2000}, {5, 1000}, {6, r}, {7, g}, {8, b}, {9, blend}}};
  };
  struct Shot {
    const char* what;
    int projection;
    uint32_t background;
    std::vector<Row> rows;
    std::vector<Point> points;
    int tolerance;
  };
  const Shot shots[] = {
      {"flat rect, blend 0", 0, kBg, {flat(200, 100, 50, 0)}, rect_points(0xC86432), 1},
      {"flat rect, add", 0, kBg, {flat(200, 100, 50, 1)}, rect_points(0xE6A08C), 1},
      {"flat rect, subtract", 0, kBg, {flat(200, 100, 50, 2)}, rect_points(0xAA2800), 1},
      {"flat rect, reverse subtract", 0, kBg, {flat(10, 20, 200, 3)}, rect_points(0x142800), 1},
      {"flat rect, min", 0, kBg, {flat(200, 100, 50, 4)}, rect_points(0x1E3C32), 1},
      {"flat rect, max", 0, kBg, {flat(200, 100, 50, 5)}, rect_points(0xC8645A), 1},
      {"flat rect, alpha: opaque without a texture", 0, kBg, {flat(200, 100, 50, 6)},
       rect_points(0xC86432), 1},
      // 1 x 2 at depth 4: x' = +-0.125, y' = +-1/3: px 448..576, py 256..512.
      {"flat rect at depth 4", 0, kBg,
       {{kFlatRect, {{3, 4000}, {4, 1000}, {5, 2000}, {6, 255}, {9, 0}}}},
       {{452, 260, 0xFF0000}, {572, 508, 0xFF0000}, {442, 384, kBg}, {582, 384, kBg},
        {512, 250, kBg}, {512, 518, kBg}},
       1},
      // The spot texture's grey is its alpha: 127.5 at u = 0.75 (px 640),
      // about 254 at the centre. 200 x a, blended by a with the background.
      {"textured rect, alpha", 0, kBg,
       {{kTexturedRect, {{3, 2000}, {4, 2000}, {5, 1000}, {6, 200}, {7, 200}, {8, 200}, {9, 6}}}},
       {{640, 384, 0x41505F}, {512, 384, 0xC7C7C7}, {250, 384, kBg}}, 3},
      // Centre (-1, 0.5), 1 x 1: px 128..384, py 128..384; white times the spot.
      {"textured rect off centre", 0, kBg,
       {{kTexturedRect, {{1, -1000}, {2, 500}, {3, 2000}, {4, 1000}, {5, 1000}, {6, 255}, {7, 255},
                         {8, 255}}}},
       {{256, 256, 0xFEFEFE}, {320, 256, 0x7F7F7F}, {256, 192, 0x7F7F7F}, {120, 256, kBg},
        {256, 392, kBg}},
       3},
      // N = 4, radii 1: the diamond |px - 512| + |py - 384| <= 256, both
      // halves of the fan filled.
      {"ellipse diamond", 0, kBg,
       {{kFilledEllipse, {{3, 2000}, {4, 2000}, {5, 4}, {7, 255}}}},
       {{760, 384, 0x00FF00}, {264, 384, 0x00FF00}, {512, 132, 0x00FF00}, {512, 636, 0x00FF00},
        {627, 269, 0x00FF00}, {397, 499, 0x00FF00}, {770, 384, kBg}, {254, 384, kBg},
        {512, 122, kBg}, {512, 646, kBg}, {652, 244, kBg}, {372, 524, kBg}},
       1},
      // One spot of half size 1 at the centre: px 256..768, py 128..640.
      {"light spots, bright on black", 0, kBg,
       {{kLightSpots, {{1, 1}, {2, 1}, {3, 2000}}}},
       {{512, 384, 0xFEFEFE}, {640, 384, 0x7F7F7F}, {250, 384, 0}, {512, 30, 0}}, 3},
      {"light spots, dark on white", 0, kBg,
       {{kLightSpots, {{1, 0}, {2, 1}, {3, 2000}}}},
       {{512, 384, 0x010101}, {640, 384, 0x7F7F7F}, {250, 384, 0xFFFFFF}, {512, 30, 0xFFFFFF}}, 3},
      // No pass; the texture bound before (white) and the blend mode in
      // force (subtract): 255 - 50 over the quad (py 128..640).
      {"light spots, style 2", 0, 0x323232,
       {{kBindTexture, {{1, 0}, {3, kWhiteSlot}, {4, 255}}},
        {kSetBlendMode, {{1, 2}}},
        {kLightSpots, {{1, 2}, {2, 1}, {3, 2000}}}},
       {{512, 384, 0xCDCDCD}, {300, 140, 0xCDCDCD}, {250, 384, 0x323232}, {512, 120, 0x323232}},
       1},
      // Mode 1, y from 2 at row 0 to -2 at row 768: blue on top, red below.
      {"gradient", 1, kBg,
       {{kGradient, {{1, 255}, {6, 255}}}},
       {{512, 0, 0x0000FF}, {10, 384, 0x800080}, {1000, 384, 0x800080}, {512, 767, 0xFF0000}}, 2},
      // Mode 1, 2 x 2: the split at (512, 384); lower left and upper right red.
      {"checkerboard", 1, kBg,
       {{kCheckerboard, {{1, 2}, {2, 2}, {3, 255}, {8, 255}}}},
       {{256, 576, 0xFF0000}, {768, 192, 0xFF0000}, {256, 192, 0x0000FF}, {768, 576, 0x0000FF},
        {508, 388, 0xFF0000}, {516, 380, 0xFF0000}, {516, 388, 0x0000FF}, {508, 380, 0x0000FF}},
       1},
      // Mode 1, W = 2: red, blue, magenta at px 0, 512, 1024, blended between.
      {"colour band", 1, kBg,
       {{kColourBand, {{1, 2}, {5, 0x00FF}, {6, 0x00FF}, {8, 0x00FF}, {9, 0x00FF}}}},
       {{0, 300, 0xFF0000}, {256, 300, 0x800080}, {512, 300, 0x0000FF}, {768, 300, 0x8000FF},
        {1023, 300, 0xFE00FF}},
       2},
      // Mode 1: the left half painted red, then redrawn through a 4 x 4 grid.
      {"warp grid", 1, kBg,
       {{kFlatRect, {{1, -1000}, {3, 2000}, {4, 2000}, {5, 4000}, {6, 200}}},
        {kWarpGrid, {{1, 4}, {2, 4}}}},
       {{256, 384, 0xC80000}, {100, 10, 0xC80000}, {500, 760, 0xC80000}, {768, 384, kBg},
        {530, 10, kBg}, {1020, 760, kBg}},
       1},
  };
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.what);
    const std::vector<uint8_t> picture = Draw(s.projection, s.background, s.rows);
    SavePng(s.what, picture);
    ExpectPoints(picture, s.points, s.tolerance);
  }
}

// Backgrounds green; every command's colours have no green, so a pixel
// still green was not drawn. Quads spanning y -1.5..1.5 fill the picture in
// projection mode 0, those spanning -2..2 in mode 1.
TEST_F(ScreenPrimitiveGpuTest, FullFrameShapesCoverThePicture) {
  struct Shot {
    const char* what;
    int projection;
    Row row;
  };
  const Shot shots[] = {
      {"plasma, mode 0", 0, {kPlasma, {{1, 2}, {2, 255}, {4, 255}}}},
      {"gradient, mode 1", 1, {kGradient, {{1, 255}, {6, 255}}}},
      {"checkerboard, mode 1", 1, {kCheckerboard, {{1, 3}, {2, 5}, {3, 255}, {8, 255}}}},
      {"colour band, mode 1", 1, {kColourBand, {{1, 3}, {5, 0xFF}, {7, 0xFF}, {9, 0xFF}, {11, 0xFF}}}},
      {"noise layers, mode 1", 1, {kNoiseLayers, {{1, 2}, {2, 1}, {4, 1}, {5, 213}, {7, 213}}}},
  };
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.what);
    const std::vector<uint8_t> picture = Draw(s.projection, 0x00FF00, {s.row});
    SavePng(std::string("cover ") + s.what, picture);
    EXPECT_EQ(CountOutside(picture, 8, 0, 0), 0);
  }
  {
    SCOPED_TRACE("warp grid, mode 1: the picture redrawn everywhere over its black pass");
    const std::vector<uint8_t> picture = Draw(1, 0x00FF00, {{kWarpGrid, {{1, 8}, {2, 8}}}});
    EXPECT_EQ(CountOutside(picture, 8, 254, 255), 0);
    EXPECT_EQ(CountOutside(picture, 16, 0, 1), 0);
  }
  {
    // The plasma's y = 1.5 lands at y' = 0.75 in mode 1: py 96 and 672.
    SCOPED_TRACE("plasma, mode 1: bands left at the top and bottom");
    const std::vector<uint8_t> picture = Draw(1, 0x00FF00, {{kPlasma, {{1, 2}, {2, 255}}}});
    ExpectPoints(picture, {{512, 92, 0x00FF00}, {512, 675, 0x00FF00}}, 0);
    EXPECT_EQ(CountOutside(picture, 8, 255, 255), 1024 * (672 - 96));
  }
  {
    // Added onto the green: darkened first unless cell 4 says not to.
    SCOPED_TRACE("noise layers, added");
    std::vector<uint8_t> picture =
        Draw(1, 0x00FF00, {{kNoiseLayers, {{1, 1}, {2, 1}, {3, 1}, {4, 0}, {5, 213}}}});
    EXPECT_EQ(CountOutside(picture, 8, 0, 0), 0);
    EXPECT_GT(CountOutside(picture, 16, 0, 0), 1024 * 768 / 2);  // the noise itself
    picture = Draw(1, 0x00FF00, {{kNoiseLayers, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 213}}}});
    EXPECT_EQ(CountOutside(picture, 8, 255, 255), 0);
    EXPECT_GT(CountOutside(picture, 16, 0, 0), 1024 * 768 / 2);
  }
}

}  // namespace
}  // namespace mg::test
