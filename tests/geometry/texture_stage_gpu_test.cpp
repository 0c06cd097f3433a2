// A texture stage set up by a Modifier row reaches the picture of the
// Primary that ran the chain, and only that one.
#include <gtest/gtest.h>

#include <vector>

#include "geometry/mesh_slots.h"
#include "geometry/work_mesh.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "support/render_gpu_fixture.h"

namespace mg::test {
namespace {

using namespace gpu;

constexpr int kDrawType = 4;  // a Primary borrowed to draw the test strips
int g_draws = 0;

// Each run draws the next third of the screen (left to right): an unlit
// white 2 x 2 grid with slot 1 on stage 0, after its chain.
void DrawStrip() {
  Device& d = RenderDevice();
  d.SetRenderState(D3DRS_LIGHTING, 0);
  d.SetTransform(D3DTS_PROJECTION, Matrix::Identity());
  d.SetTransform(D3DTS_VIEW, Matrix::Identity());
  d.SetTransform(D3DTS_WORLD, Matrix::Identity());
  BindTextureByIndex(0, 1, 0);
  const float x0 = -1 + 2.0f * float(g_draws++) / 3, x1 = x0 + 2.0f / 3;
  WorkMeshState& m = WorkMesh();
  m.grid_columns = m.grid_rows = 2;
  for (int r = 0; r <= 2; ++r)
    for (int c = 0; c <= 2; ++c)
      m.vertices[r * 3 + c] = MeshVertex{x0 + (x1 - x0) * c / 2, 1 - float(r), 0.5f, 0, 0, -1,
                                         0xFFFFFFFF, c / 2.0f, r / 2.0f};
  m.vertex_count = 9;
  BuildGridIndices();
  m.index_count = 24;
  m.primitive_count = 8;
  RunModifierChain();
  DrawWorkMesh();
}

using TextureStageGpuTest = RenderGpuTest;

TEST_F(TextureStageGpuTest, StageOneAddsOrReplacesForItsPrimaryOnly) {
  // Slot 1 is dark red, slot 2 green.
  Device& d = RenderDevice();
  for (auto [slot, argb] : {std::pair{1, 0xFF400000u}, std::pair{2, 0xFF006400u}}) {
    d.SetRenderTarget(0, Surface{Render().texture_slots[slot], 0});
    d.Clear(0, nullptr, D3DCLEAR_TARGET, argb, 1, 0);
  }
  d.SetRenderTarget(0, Surface{});
  g_draws = 0;
  Interpreter().table[kDrawType].handler = &DrawStrip;

  SheetBuilder sheet;
  sheet.row(6, {{4, 255}});  // black
  sheet.row(44);             // no depth test
  sheet.row(kDrawType);
  sheet.row(51, {{1, 1}, {2, 2}, {3, 0}, {4, 3}});   // stage 1: slot 2, ADD
  sheet.row(kDrawType);                              // no chain: stage 1 is off again
  sheet.row(kDrawType);
  sheet.row(51, {{1, 1}, {2, 2}, {3, 0}, {4, 11}});  // stage 1: slot 2 x diffuse only
  sheet.row(0);
  Load(sheet);
  RunFrame();

  // Left: red 64 + green 100. Middle: red alone. Right: green x white, the
  // stage-0 colour dropped.
  EXPECT_EQ(Pixel(Surface{}, 170, 384) >> 8, 0x406400u);
  EXPECT_EQ(Pixel(Surface{}, 512, 384) >> 8, 0x400000u);
  EXPECT_EQ(Pixel(Surface{}, 853, 384) >> 8, 0x006400u);
  EXPECT_EQ(g_draws, 3);
}

}  // namespace
}  // namespace mg::test
