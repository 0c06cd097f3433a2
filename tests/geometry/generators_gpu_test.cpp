// One picture per mesh generator on a drawing device: the silhouette lands
// where projection mode 0 and the 1024 x 768 viewport put it, and the side
// facing the light is lit as the lighting equation says.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "effects/builtin_textures.h"
#include "render/render_context.h"
#include "support/render_gpu_fixture.h"

namespace mg::test {
namespace {

constexpr int kWhiteSlot = 64;  // a loadable slot, pointed at the white texture

// Material 1: ambient 0.25, diffuse (0.5, 0.25, 0.75); one white directional
// light shining along +z, away from the camera. Under the global ambient of
// a reset (white), a vertex whose normal faces the camera gets
// 0.25 + diffuse x 1 per channel.
constexpr uint32_t kFacing = 0xBF80FF;  // (0.75, 0.5, 1.0) x 255
constexpr uint32_t kBackground = 0x000000;

struct Point {
  int x, y;
};

struct Picture {
  const char* what;
  int type;
  std::array<int, 13> cells;
  std::vector<Point> inside;   // a few pixels in from the silhouette
  std::vector<Point> outside;  // a few pixels out from it
  Point facing;                // on a vertex whose normal is (0, 0, -1)
};

class GeneratorGpuTest : public RenderGpuTest {
 protected:
  std::vector<uint8_t> Draw(const Picture& p) {
    Render().texture_slots[kWhiteSlot] = Builtins().white;
    SheetBuilder sheet;
    sheet.row(83, {{1, 0}});  // reset: projection mode 0, lighting on, ambient white
    sheet.row(6, {{4, 255}});  // clear to black
    sheet.row(43);             // depth test and writes on
    sheet.row(47, {{1, 1}, {2, 64}, {3, 64}, {4, 64}, {5, 256}, {6, 128}, {7, 64}, {8, 192}, {9, 256}});
    sheet.row(49, {{1, 0}, {4, 1000}, {8, 256}, {9, 256}, {10, 256}});
    const int row = sheet.row(p.type);
    sheet.row(0);
    Load(sheet);
    for (int c = 1; c < 13; ++c) WriteCell(row, c, p.cells[c]);
    RunFrame();
    return Read(gpu::Surface{});
  }
  static uint32_t Rgb(const std::vector<uint8_t>& rgba, Point p) {
    const uint8_t* q = &rgba[(size_t(p.y) * 1024 + p.x) * 4];
    return uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2];
  }
  static void ExpectColour(uint32_t got, uint32_t want, int tolerance, Point p) {
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(int(got >> shift & 255), int(want >> shift & 255), tolerance)
          << "pixel " << p.x << "," << p.y << std::hex << " got " << got << " want " << want;
  }
};

// Edges, worked out for the projection of mode 0 (x' = x / z, y' = 4/3 y / z)
// and the viewport (px = 512 + 512 x', py = 384 - 384 y'):
TEST_F(GeneratorGpuTest, EachShapeLandsWhereTheProjectionPutsIt) {
  const Picture pictures[] = {
      // Unit sphere at z = 3: its outline has tan = 1 / sqrt(8) = 0.35355, a
      // circle of 181.0 pixels around the centre.
      {"ellipsoid", 50, {0, 0, 0, 3000, 2000, 2000, 2000, kWhiteSlot, 1, 64, 32, 0, 0},
       {{689, 384}, {335, 384}, {512, 207}, {512, 561}},
       {{697, 384}, {327, 384}, {512, 199}, {512, 569}},
       {512, 384}},
      // 2 by 1 at z = 2: x 256..768, y 256..512.
      {"plane", 106, {0, 0, 0, 2000, 2000, 1000, 0, kWhiteSlot, 1, 4, 4, 0, 0},
       {{260, 384}, {764, 384}, {512, 260}, {512, 508}},
       {{252, 384}, {772, 384}, {512, 252}, {512, 516}},
       {512, 384}},
      // Radius 1, height 2 at z = 4: the sides at tan = 1 / sqrt(15), 132.2
      // pixels out; the front rim (z = 3) at 170.7 pixels up and down.
      {"cylinder", 56, {0, 0, 0, 4000, 2000, 2000, 2000, kWhiteSlot, 1, 64, 4, 0, 0},
       {{384, 384}, {640, 384}, {512, 218}, {512, 550}},
       {{375, 384}, {649, 384}, {512, 209}, {512, 559}},
       {512, 384}},
      // Ring radius 1, tube radius 0.2 at z = 4: the tube's outline from
      // 11.26 to 16.82 degrees off the axis, 101.9 to 154.8 pixels out; the
      // hole in the middle. The tube's nearest point (1, 0, 3.8) faces us.
      {"torus", 167, {0, 0, 0, 4000, 400, 400, 1000, kWhiteSlot, 1, 32, 64, 0, 0},
       {{662, 384}, {618, 384}, {362, 384}, {406, 384}, {512, 234}},
       {{671, 384}, {609, 384}, {512, 384}, {353, 384}, {415, 384}, {512, 225}},
       {647, 384}},
      // Cube of side 2 at z = 4: only its front face (z = 3) shows, 170.7
      // pixels each way; the culled faces would leave it smaller.
      {"box", 170, {0, 0, 0, 4000, 2000, 2000, 2000, kWhiteSlot, 1, 2, 2, 0, 0},
       {{346, 384}, {678, 384}, {512, 218}, {512, 550}, {678, 550}},
       {{337, 384}, {687, 384}, {512, 209}, {512, 559}},
       {512, 384}},
      // 1 by 1 at z = 2: x 384..640, y 256..512.
      {"billboard", 46, {0, 0, 0, 2000, 1000, 1000, kWhiteSlot, 1, 0, 0, 0, 0, 0},
       {{388, 384}, {636, 384}, {512, 260}, {512, 508}},
       {{380, 384}, {644, 384}, {512, 252}, {512, 516}},
       {512, 384}},
  };
  for (const Picture& p : pictures) {
    SCOPED_TRACE(p.what);
    const std::vector<uint8_t> picture = Draw(p);
    for (Point q : p.inside) EXPECT_NE(Rgb(picture, q), kBackground) << q.x << "," << q.y;
    for (Point q : p.outside) EXPECT_EQ(Rgb(picture, q), kBackground) << q.x << "," << q.y;
    ExpectColour(Rgb(picture, p.facing), kFacing, 3, p.facing);
  }
}

TEST_F(GeneratorGpuTest, CloudQuadsSpreadByTheirSizes) {
  // Ten quads around (0, 0, 3) in view space, half sizes sin(1.223 i) by
  // sin(1.123 i): the widest is quad 9 (0.9999 by 0.63), the tallest quad 7
  // (0.76 by 1.0), so the cloud reaches 170.7 pixels left and right at the
  // centre row and 170.7 pixels up at the centre column.
  const Picture cloud{"cloud", 100, {0, 1, kWhiteSlot, 1, 0, 0, 3, 0, 0, 0, 0, 2000, 2000},
                      {{680, 384}, {344, 384}, {512, 218}, {512, 550}, {660, 250}},
                      {{690, 384}, {334, 384}, {512, 206}, {512, 562}},
                      {512, 384}};
  const std::vector<uint8_t> picture = Draw(cloud);
  for (Point q : cloud.inside) EXPECT_NE(Rgb(picture, q), kBackground) << q.x << "," << q.y;
  for (Point q : cloud.outside) EXPECT_EQ(Rgb(picture, q), kBackground) << q.x << "," << q.y;
  // The last quads drawn lie past the 3 x 3 pseudo-grid of normals: with a
  // zero normal they get the ambient part only, 0.25.
  ExpectColour(Rgb(picture, cloud.facing), 0x404040, 2, cloud.facing);
}

}  // namespace
}  // namespace mg::test
