// A .x box loaded (116) and drawn (117) where its transform puts it: a few
// pixels of the picture against the projection worked out by hand.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <cstdlib>
#include <vector>

#include "geometry/loaded_meshes.h"
#include "render/render_context.h"
#include "support/render_gpu_fixture.h"
#include "support/scratch_dir.h"
#include "x_cube.h"

namespace mg::test {
namespace {

using namespace gpu;

using LoadedMeshesGpuTest = RenderGpuTest;

TEST_F(LoadedMeshesGpuTest, BoxLandsWhereItsTranslationPutsIt) {
  ScratchDir dir;
  XBox box;  // a unit cube about the origin
  box.hx = box.hy = 0.5f;
  box.z0 = -0.5f;
  box.z1 = 0.5f;
  ScratchDir::Write("box.x", XBoxText(box));
  const std::vector<uint8_t> white(4 * 4 * 4, 0xFF);
  ASSERT_TRUE(stbi_write_png("white.png", 4, 4, 4, white.data(), 16));

  SheetBuilder sheet;
  sheet.row(83, {{1, 0}});                                          // reset: lit, ambient white
  sheet.row(6, {{4, 255}});                                         // clear to black
  sheet.row(47, {{1, 1}, {2, 256}, {3, 128}, {4, 0}, {5, 256}});    // material 1: ambient (1, .5, 0)
  sheet.row(89, {{1, 3}}, "white.png");
  sheet.row(116, {{1, 0}}, "box.x");
  // At (2, 1, 5), scale 1, no turn; texture slot 3, material 1, blend 0.
  sheet.row(117, {{1, 0}, {2, 2000}, {3, 1000}, {4, 5000}, {5, 10000}, {9, 3}, {10, 1}, {11, 0}});
  sheet.row(0);
  Load(sheet);
  RunFrame();
  ASSERT_TRUE(LoadedMeshes().entries[0].loaded);
  EXPECT_TRUE(sink_.notices.empty());

  // Projection mode 0: x' = x / z, y' = (4 / 3) y / z. The front face (z =
  // 4.5) spans x' 1.5 / 4.5 .. 2.5 / 4.5 = 0.333 .. 0.556, pixels 683 .. 796,
  // and y' 0.148 .. 0.444, pixel rows 327 .. 213; its centre is near
  // (740, 270). Lighting gives the material's ambient times the white
  // ambient light; the white texture keeps it.
  const std::vector<uint8_t> picture = Read(Surface{});
  auto at = [&](int x, int y) { return &picture[(size_t(y) * 1024 + x) * 4]; };
  for (auto [x, y] : {std::pair{740, 270}, std::pair{690, 220}, std::pair{790, 320}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(at(x, y)[0], 255);
    EXPECT_NEAR(at(x, y)[1], 128, 1);  // 0.5 of 255
    EXPECT_EQ(at(x, y)[2], 0);
  }
  // Mirrored in x or y, at the centre, and just outside the silhouette
  // (whose nearest x is 1.5 / 5.5: pixel 651).
  for (auto [x, y] : {std::pair{284, 270}, std::pair{740, 498}, std::pair{512, 384}, std::pair{640, 270},
                      std::pair{740, 200}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(at(x, y)[0] + at(x, y)[1] + at(x, y)[2], 0);
  }
}

}  // namespace
}  // namespace mg::test
