// Commands that draw, on a drawing device: a lit, fogged grid against the
// lighting and fog equations worked out on the CPU, and the font texture
// reaching the picture where the bitmap has ink.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "effects/builtin_textures.h"
#include "effects/font.h"
#include "geometry/mesh_slots.h"
#include "geometry/work_mesh.h"
#include "platform/resources.h"
#include "render/render_context.h"
#include "support/render_gpu_fixture.h"

namespace mg::test {
namespace {

using namespace gpu;

constexpr int kDrawType = 4;  // a Primary borrowed to draw the test mesh

// A (w x h)-cell grid of the rectangle [x0, x1] x [y0, y1] at depth z,
// facing the camera (normal -z), uv 0..1 plus an offset.
void BuildQuadGrid(float x0, float y0, float x1, float y1, float z, float uv_offset) {
  WorkMeshState& m = WorkMesh();
  const int w = 4, h = 4;
  m.grid_columns = w;
  m.grid_rows = h;
  for (int r = 0; r <= h; ++r)
    for (int c = 0; c <= w; ++c) {
      const float u = float(c) / w, v = float(r) / h;
      m.vertices[r * (w + 1) + c] = MeshVertex{x0 + (x1 - x0) * u, y0 + (y1 - y0) * v, z, 0, 0, -1,
                                               0xFFFFFFFF, u + uv_offset, v + uv_offset};
    }
  m.vertex_count = (w + 1) * (h + 1);
  BuildGridIndices();
  m.index_count = 6 * w * h;
  m.primitive_count = 2 * w * h;
}

using DrawGpuTest = RenderGpuTest;

TEST_F(DrawGpuTest, LitFoggedGridMatchesTheEquations) {
  // The grid sits at eye depth 2 under projection mode 0, so it covers the
  // middle of the screen. One directional light, material 1, white texture.
  Interpreter().table[kDrawType].handler = [] {
    RenderDevice().SetTexture(0, Builtins().white);
    BuildQuadGrid(-1, -1, 1, 1, 2, 0);
    DrawWorkMesh();
  };
  struct Case { const char* what; bool fog; };
  for (Case c : {Case{"lit", false}, Case{"lit and fogged", true}}) {
    SCOPED_TRACE(c.what);
    SheetBuilder sheet;
    sheet.row(6, {{4, 255}});                                  // clear to black
    sheet.row(83, {{1, 0}});                                   // reset: ambient white, lighting on
    sheet.row(47, {{1, 1}, {2, 64}, {3, 64}, {4, 64}, {5, 256},          // ambient 0.25
                   {6, 128}, {7, 192}, {8, 256}, {9, 256}});             // diffuse .5 .75 1
    sheet.row(49, {{1, 0}, {2, 0}, {3, -600}, {4, 800}, {8, 256}, {9, 256}, {10, 256}});
    sheet.row(135, {{1, 0}, {3, 5}, {4, 1}});                  // material 1 (slot 5 rebound below)
    if (c.fog) sheet.row(57, {{1, 100}, {2, 300}, {5, 255}});  // linear 1..3, blue
    sheet.row(kDrawType);
    sheet.row(0);
    Load(sheet);
    RunFrame();

    // Lighting, per vertex: emissive 0 + ambient Ca (Ga + La) + Cd Ld max(N.L, 0),
    // clamped; L = -direction = (0, 0.6, -0.8), N = (0, 0, -1): N.L = 0.8.
    const float nl = 0.8f;
    float rgb[3] = {0.25f + 0.5f * nl, 0.25f + 0.75f * nl, 0.25f + 1.0f * nl};
    for (float& v : rgb) v = std::min(v, 1.0f);
    if (c.fog) {
      // Table fog under a perspective projection is W fog: d = eye depth 2,
      // f = (end - d) / (end - start) = 0.5, blended towards the fog colour.
      const float f = (3.0f - 2.0f) / (3.0f - 1.0f);
      const float fog[3] = {0, 0, 1};
      for (int i = 0; i < 3; ++i) rgb[i] = f * rgb[i] + (1 - f) * fog[i];
    }
    const std::vector<uint8_t> picture = Read(Surface{});
    // Centre and a point off-centre inside the grid; a corner outside it.
    for (auto [x, y] : {std::pair{512, 384}, std::pair{400, 300}, std::pair{620, 500}}) {
      const uint8_t* p = &picture[(size_t(y) * 1024 + x) * 4];
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(p[i], rgb[i] * 255, 2.0) << "pixel " << x << "," << y << " channel " << i;
    }
    const uint8_t* corner = &picture[(10 * 1024 + 10) * 4];
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
  }
}

TEST_F(DrawGpuTest, FontInkThroughIndexMinusTwoLandsWhereTheBitmapHasIt) {
  std::ifstream in(MG_SOURCE_DIR "/show/font.bin", std::ios::binary);
  ASSERT_TRUE(in) << "show/font.bin";
  std::vector<uint8_t> font((std::istreambuf_iterator<char>(in)), {});
  const std::vector<uint32_t> bitmap = UnpackFontBitmap(font);

  // A context whose font is the committed one (this binary embeds none).
  OverrideResource(kFontResource, font);
  RecreateRenderContext();
  ClearResourceOverrides();

  // Onto slot 2 (512 x 512), unlit, point sampled, one texel per pixel: a
  // quad over the whole slot with the half-texel offset the passes use.
  Interpreter().table[kDrawType].handler = [] {
    gpu::Device& d = RenderDevice();
    d.SetRenderState(D3DRS_LIGHTING, 0);
    d.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    d.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    d.SetTransform(D3DTS_PROJECTION, Matrix::Identity());
    d.SetTransform(D3DTS_VIEW, Matrix::Identity());
    d.SetTransform(D3DTS_WORLD, Matrix::Identity());
    BindTextureByIndex(0, kFontTextureIndex, 0);
    // Clip-space y points up, v down: the top row of the bitmap at y = 1.
    BuildQuadGrid(-1, 1, 1, -1, 0.5f, 0.5f / 512);
    DrawWorkMesh();
  };

  SheetBuilder sheet;
  sheet.row(83, {{1, 1}});
  sheet.row(182, {{1, 2}});
  sheet.row(6, {{4, 255}});
  sheet.row(44);  // no depth test: the slot's part of the depth texture was never cleared
  sheet.row(kDrawType);
  sheet.row(0);
  Load(sheet);
  RunFrame();
  const std::vector<uint8_t> slot = Read(Surface{Render().texture_slots[2], 0});
  int mismatches = 0, ink = 0;
  for (int i = 0; i < 512 * 512; ++i) {
    const bool expected = bitmap[i] != 0;
    const bool drawn = slot[i * 4] > 128;
    ink += expected;
    if (expected != drawn && ++mismatches <= 5)
      ADD_FAILURE() << "pixel " << i % 512 << "," << i / 512 << (expected ? " lacks ink" : " has stray ink");
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(ink, 10000);  // the committed font has plenty of ink
}

}  // namespace
}  // namespace mg::test
