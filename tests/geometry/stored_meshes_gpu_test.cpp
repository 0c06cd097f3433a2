// Stored meshes on a drawing device: scattered copies each land where
// their own world puts them, in their own material; and a flat grid drawn
// through the terrain programs rises where its height texture is bright.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "geometry/mesh_slots.h"
#include "geometry/work_mesh.h"
#include "kit/image_io.h"
#include "platform/gpu/matrix_math.h"
#include "render/render_context.h"
#include "support/render_gpu_fixture.h"

namespace mg::test {
namespace {

using namespace gpu;

constexpr int kGridSlot = 1;
constexpr int kHeightSlot = 100, kNormalSlot = 101, kWhiteSlot = 102;
constexpr int kMaterial = 5;

class StoredMeshGpuTest : public RenderGpuTest {
 protected:
  void SetUp() override {
    RenderGpuTest::SetUp();
    if (IsSkipped() || HasFailure()) return;
    // A 32 x 16-cell grid over x -1..1, y -0.5..0.5 facing the camera,
    // u left to right, v bottom to top.
    WorkMeshState& m = WorkMesh();
    const int w = 32, h = 16;
    m.grid_columns = w;
    m.grid_rows = h;
    for (int r = 0; r <= h; ++r)
      for (int c = 0; c <= w; ++c) {
        const float u = float(c) / w, v = float(r) / h;
        m.vertices[r * (w + 1) + c] =
            MeshVertex{-1 + 2 * u, -0.5f + v, 0, 0, 0, -1, 0xFFFFFFFF, u, v};
      }
    m.vertex_count = (w + 1) * (h + 1);
    BuildGridIndices();
    m.index_count = 6 * w * h;
    m.primitive_count = 2 * w * h;
    SheetBuilder store;
    store.row(98, {{1, kGridSlot}});
    store.row(0);
    Load(store);
    RunFrame();

    // Height: black on the left half, white on the right. Flat normal
    // detail (grey), a white picture on stage 0.
    std::vector<uint32_t> height(64 * 64), grey(4 * 4, 0xFF808080), white(4 * 4, 0xFFFFFFFF);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) height[y * 64 + x] = x < 32 ? 0xFF000000 : 0xFFFFFFFF;
    Slot(kHeightSlot, 64, height);
    Slot(kNormalSlot, 4, grey);
    Slot(kWhiteSlot, 4, white);

    // The camera three units back; projection of the back buffer. The
    // material is all ambient, so everything drawn comes out white.
    RenderContext& r = Render();
    r.camera_view = MatrixTranslation(0, 0, 3);
    SetProjectionMode(0);
    r.materials[kMaterial].Ambient = {1, 1, 1, 1};
    r.lights[0].Direction = {0, 0, 1};
  }
  void Slot(int slot, uint32_t size, const std::vector<uint32_t>& texels) {
    Texture* t = RenderDevice().CreateTexture({.width = size, .height = size, .levels = 1});
    ASSERT_EQ(RenderDevice().WriteTextureLevel(t, 0, texels.data(), size), Result::Ok);
    Render().texture_slots[slot] = t;
  }
  void DrawGrid(int height_scale) {
    SheetBuilder sheet;
    sheet.row(6, {{4, 255}});  // black
    sheet.row(61);
    sheet.row(99, {{1, kGridSlot}, {2, kWhiteSlot}, {3, kMaterial}, {4, 0}});
    sheet.row(160, {{1, 1}, {2, kHeightSlot}, {3, kNormalSlot}, {4, kMaterial}, {5, height_scale}});
    sheet.row(34);  // the chain's last row runs again after the draw
    sheet.row(0);
    Load(sheet);
    RunFrame();
  }
  void SavePng(const std::string& name) {
    const char* dir = std::getenv("MG_TEST_PNG_DIR");
    if (!dir) return;
    EXPECT_TRUE(WritePng(std::string(dir) + "/" + name + ".png",
                         Image{1024, 768, Read(Surface{})}));
  }
  uint32_t Rgb(uint32_t x, uint32_t y) { return Pixel(Surface{}, x, y) >> 8; }
  bool Lit(uint32_t x, uint32_t y) { return Rgb(x, y) == 0xFFFFFF; }
  bool Dark(uint32_t x, uint32_t y) { return (Pixel(Surface{}, x, y) >> 8) == 0; }
};

// At eye depth 3 under projection mode 0 (x / 3 across, 1.333 y / 3 up) a
// world point (x, y) lands on pixel (512 + 170.7 x, 384 - 170.7 y).
TEST_F(StoredMeshGpuTest, AGridRisesWhereItsHeightTextureIsBright) {
  struct Case {
    const char* what;
    int height_scale;  // x 255
    bool right_raised;
  };
  for (const Case& c : {Case{"flat", 0, false}, Case{"height 1", 255, true}}) {
    DrawGrid(c.height_scale);
    SavePng(std::string("displacement_") + c.what);
    // The dark half stays where it was: world (-0.5, 0) and nothing at (-0.5, 1).
    EXPECT_TRUE(Lit(427, 384)) << c.what;
    EXPECT_TRUE(Dark(427, 213)) << c.what;
    // The bright half moves up by the height: world (0.5, 1) and (0.5, -0.25).
    EXPECT_EQ(Lit(597, 213), c.right_raised) << c.what;
    EXPECT_EQ(c.right_raised ? Dark(597, 427) : Lit(597, 427), true) << c.what;
  }
}

// Two copies of the grid, shrunk to a quarter and moved apart by the
// accumulators, lit by the ambient light alone: copy 0 in material 2
// (red), copy 1 in material 3 (green), under the device's own view.
TEST_F(StoredMeshGpuTest, ScatteredCopiesTakeTheirOwnWorldAndMaterial) {
  RenderContext& r = Render();
  r.materials[2].Ambient = {1, 0, 0, 1};
  r.materials[3].Ambient = {0, 1, 0, 1};
  RenderDevice().SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
  RenderDevice().SetTransform(D3DTS_VIEW, MatrixTranslation(0, 0, 3));
  SheetBuilder sheet;
  sheet.row(6, {{4, 255}});
  sheet.row(61);
  sheet.row(104, {{1, kGridSlot}, {2, kWhiteSlot}, {3, 2}, {15, 3}, {16, 3}, {4, 0}, {5, 2}});
  sheet.row(103, {{1, 4000}, {4, 0}});                    // MA: x + 4 per copy
  sheet.row(102, {{1, 250}, {2, 250}, {3, 250}, {4, 1}});  // MB: a quarter
  sheet.row(103, {{1, -1500}, {4, 2}});                   // MC: x - 1.5
  sheet.row(34);
  sheet.row(0);
  Load(sheet);
  RunFrame();
  SavePng("scatter_two_copies");
  // Copy i is centred on x = 4 (i + 1) x 0.25 - 1.5 and 0.5 wide:
  // -0.75..-0.25 and 0.25..0.75.
  EXPECT_EQ(Rgb(427, 384), 0xFF0000u);
  EXPECT_EQ(Rgb(597, 384), 0x00FF00u);
  EXPECT_EQ(Rgb(512, 384), 0u);
  EXPECT_EQ(Rgb(427, 420), 0u);  // a quarter of the grid's height: y up to 0.125
}

}  // namespace
}  // namespace mg::test
