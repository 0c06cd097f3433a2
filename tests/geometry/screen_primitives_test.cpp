// The screen-space primitives on a state-only device: the vertices, texture
// coordinates, colours and counts each leaves in the work mesh, the states
// its modifier rows see and what it leaves behind, and the cells it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "effects/builtin_textures.h"
#include "geometry/mesh_slots.h"
#include "geometry/work_mesh.h"
#include "platform/gpu/matrix_math.h"
#include "render/render_context.h"
#include "support/engine_fixture.h"

namespace mg::test {
namespace {

namespace g = gpu;

constexpr int kTexturedRect = 3, kFlatRect = 4, kFilledEllipse = 5, kLightSpots = 8,
              kNoiseLayers = 9, kPlasma = 10, kGradient = 11, kCheckerboard = 12, kWarpGrid = 14,
              kColourBand = 80;
constexpr int kProbeType = 15;  // a Modifier row whose handler the tests replace

using CellList = std::vector<std::pair<int, int>>;

struct Probe {
  bool ran = false;
  int vertices = 0;
  g::Matrix view{};
  uint32_t color_vertex = 0, ambient_source = 0;
  g::Texture* texture = nullptr;
  g::Material material{};
  int blend = -1;
};

class ScreenPrimitiveTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The textures the commands bind must be told apart.
    const BuiltinTextures& b = Builtins();
    for (g::Texture* t : {b.white, b.noise, b.spot, b.inverse_spot, b.plasma, Render().grab[0]})
      ASSERT_NE(t, nullptr);
    probe_ = Probe{};
    // Records what a command's chain sees. The interpreter runs a chain's
    // last row once more on its own: that run is not recorded.
    Interpreter().table[kProbeType].handler = [] {
      if (CurrentType() == kProbeType) return;
      const g::DeviceState& s = RenderDevice().state();
      probe_ = Probe{true,
                     WorkMesh().vertex_count,
                     s.view,
                     s.render[g::D3DRS_COLORVERTEX],
                     s.render[g::D3DRS_AMBIENTMATERIALSOURCE],
                     s.textures[0],
                     s.material,
                     Render().blend_mode};
    };
  }

  // One frame: the command row with its cells, a probe row after it.
  void Run(int type, const CellList& cells, bool probe = true) {
    SheetBuilder sheet;
    sheet.row(type);
    if (probe) sheet.row(kProbeType);
    sheet.row(0);
    Load(sheet);
    for (auto [c, v] : cells) WriteCell(0, c, v);
    RunFrame();
  }
  uint64_t Draws() { return RenderDevice().draw_count(); }
  const MeshVertex& V(int i) { return WorkMesh().vertices[i]; }

  inline static Probe probe_;
};

void ExpectAt(const MeshVertex& v, float x, float y, float z, float tolerance = 1e-6f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

void ExpectUv(const MeshVertex& v, float u, float w, float tolerance = 1e-6f) {
  EXPECT_NEAR(v.u, u, tolerance);
  EXPECT_NEAR(v.v, w, tolerance);
}

// The quad order (-,-), (+,-), (+,+), (-,+) with the two triangles of quad q.
void ExpectQuad(int q, float x0, float y0, float x1, float y1, float z) {
  const MeshVertex* v = WorkMesh().vertices + 4 * q;
  ExpectAt(v[0], x0, y0, z);
  ExpectAt(v[1], x1, y0, z);
  ExpectAt(v[2], x1, y1, z);
  ExpectAt(v[3], x0, y1, z);
  const uint32_t a = uint32_t(4 * q);
  const uint32_t expected[6] = {a, a + 1, a + 2, a, a + 2, a + 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(WorkMesh().indices[6 * q + i], expected[i]) << "quad " << q;
}

TEST_F(ScreenPrimitiveTest, RectanglesTakeCentreFromTheViewportScaleAndSizeAsWritten) {
  struct Case {
    const char* what;
    int type;
    int viewport_mode;
    float x0, y0, x1, y1;
    g::Texture* texture;
  };
  // Centre (0.5, -0.25), 1 by 0.6, depth 1.5. In the square viewport the
  // centre's x is scaled by 4/3 (0.6667); the size is not.
  const Case cases[] = {
      {"textured", kTexturedRect, 0, 0, -0.55f, 1, 0.05f, Builtins().spot},
      {"flat", kFlatRect, 0, 0, -0.55f, 1, 0.05f, nullptr},
      {"textured, square viewport", kTexturedRect, 1, 0.1666667f, -0.55f, 1.1666667f, 0.05f,
       Builtins().spot},
      {"flat, square viewport", kFlatRect, 1, 0.1666667f, -0.55f, 1.1666667f, 0.05f, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetViewportMode(c.viewport_mode);
    Run(c.type, {{1, 500}, {2, -250}, {3, 1500}, {4, 1000}, {5, 600}, {6, 10}, {7, 20}, {8, 300}, {9, 1}});
    const WorkMeshState& m = WorkMesh();
    EXPECT_EQ(m.vertex_count, 4);
    EXPECT_EQ(m.index_count, 6);
    EXPECT_EQ(m.primitive_count, 2);
    ExpectQuad(0, c.x0, c.y0, c.x1, c.y1, 1.5f);
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
      ExpectUv(V(i), uv[i][0], uv[i][1]);
      EXPECT_EQ(V(i).colour, 0x000A142Cu) << i;  // 300 & 255 = 44
    }
    EXPECT_EQ(probe_.texture, c.texture);
    EXPECT_EQ(probe_.blend, 1);
    // The textured one switches blending off after its draw; the flat one
    // leaves its blend mode set. Both keep the mode recorded.
    EXPECT_EQ(device_state().render[g::D3DRS_ALPHABLENDENABLE], c.type == kFlatRect ? 1u : 0u);
    EXPECT_EQ(Render().blend_mode, 1);
  }
}

TEST_F(ScreenPrimitiveTest, BackdropsSpanTheScreenFrame) {
  {
    SCOPED_TRACE("plasma, three repeats");
    Run(kPlasma, {{1, 3}, {2, 255}, {3, 128}, {4, 0}, {5, 1}});
    ExpectQuad(0, -2, -1.5f, 2, 1.5f, 2);
    const float uv[4][2] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
    for (int i = 0; i < 4; ++i) {
      ExpectUv(V(i), uv[i][0], uv[i][1]);
      EXPECT_EQ(V(i).colour, 0x00FF8000u);
    }
    EXPECT_EQ(probe_.texture, Builtins().plasma);
    EXPECT_EQ(Render().blend_mode, 1);  // left set
    EXPECT_EQ(device_state().render[g::D3DRS_ALPHABLENDENABLE], 1u);
  }
  {
    SCOPED_TRACE("plasma in the square viewport: 1.5 x 4/3 = 2 down");
    SetViewportMode(1);
    Run(kPlasma, {{1, 1}});
    ExpectQuad(0, -2, -2, 2, 2, 2);
    SetViewportMode(0);
  }
  {
    SCOPED_TRACE("gradient");
    Run(kGradient, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 2}});
    ExpectQuad(0, -2, -2, 2, 2, 2);
    const uint32_t colours[4] = {0x010203, 0x010203, 0x040506, 0x040506};  // bottom, then top
    for (int i = 0; i < 4; ++i) EXPECT_EQ(V(i).colour, colours[i]) << i;
    EXPECT_EQ(probe_.texture, Builtins().white);
    EXPECT_EQ(probe_.blend, 2);
  }
}

TEST_F(ScreenPrimitiveTest, CheckerboardAlternatesFromTheLowerLeft) {
  // 2 x 2: cells 2 units wide from (-2, -2); (i + j) even takes the first
  // colour, so the lower-left and upper-right cells do.
  Run(kCheckerboard, {{1, 2}, {2, 2}, {3, 255}, {6, 0}, {7, 0}, {8, 255}, {9, 0}});
  const WorkMeshState& m = WorkMesh();
  EXPECT_EQ(m.vertex_count, 16);
  EXPECT_EQ(m.index_count, 24);
  EXPECT_EQ(m.primitive_count, 8);
  ExpectQuad(0, -2, -2, 0, 0, 2);
  ExpectQuad(1, 0, -2, 2, 0, 2);
  ExpectQuad(2, -2, 0, 0, 2, 2);
  ExpectQuad(3, 0, 0, 2, 2, 2);
  const uint32_t colours[4] = {0xFF0000, 0x0000FF, 0x0000FF, 0xFF0000};
  for (int q = 0; q < 4; ++q)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(V(4 * q + k).colour, colours[q]) << q;
  EXPECT_EQ(probe_.texture, nullptr);

  // 3 x 1: cells 4/3 wide and 4 high.
  Run(kCheckerboard, {{1, 3}, {2, 1}, {3, 1}, {8, 2}});
  ExpectQuad(1, -2 + 4.0f / 3, -2, -2 + 8.0f / 3, 2, 2);
  EXPECT_EQ(V(4).colour, 2u);
  EXPECT_EQ(V(8).colour, 0x010000u);
}

TEST_F(ScreenPrimitiveTest, EllipseFansFromTheTopOfItsRim) {
  // N = 4, radii 1 around (0.5, 0): the rim at 0, 90, 180, 270 degrees
  // clockwise from the top, vertex 0 on top of vertex 1.
  const uint64_t before = Draws();
  Run(kFilledEllipse, {{1, 500}, {3, 2000}, {4, 2000}, {5, 4}, {6, 1}, {7, 2}, {8, 3}, {9, 1}});
  EXPECT_EQ(Draws(), before + 1);
  EXPECT_EQ(WorkMesh().vertex_count, 5);
  EXPECT_EQ(probe_.vertices, 5);
  ExpectAt(V(0), 0.5f, 1, 2);
  ExpectAt(V(1), 0.5f, 1, 2);
  ExpectAt(V(2), 1.5f, 0, 2);
  ExpectAt(V(3), 0.5f, -1, 2);
  ExpectAt(V(4), -0.5f, 0, 2);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(V(i).colour, 0x010203u);
  EXPECT_EQ(probe_.texture, nullptr);
  EXPECT_EQ(probe_.blend, 1);
  // The fan is drawn from the vertex buffer alone.
  EXPECT_EQ(device_state().stream, MeshSlots().slots[0].vertices);

  // N = 3 with radii 2 across, 1 down: angles 0, 120, 240.
  Run(kFilledEllipse, {{3, 4000}, {4, 2000}, {5, 3}});
  ExpectAt(V(1), 0, 1, 2);
  ExpectAt(V(2), 2 * 0.8660254f, -0.5f, 2, 1e-5f);
  ExpectAt(V(3), -2 * 0.8660254f, -0.5f, 2, 1e-5f);
}

TEST_F(ScreenPrimitiveTest, ColourBandReadsOneCellPairPerColumn) {
  // W = 1: column 0 from cells 4 (green, blue) and 5 (alpha, red), column 1
  // from cells 6 and 7.
  Run(kColourBand, {{1, 1}, {4, 0x1234}, {5, 0x7F56}, {6, 0x00FF}, {7, 0x0100}});
  const WorkMeshState& m = WorkMesh();
  EXPECT_EQ(m.vertex_count, 4);
  EXPECT_EQ(m.index_count, 6);
  EXPECT_EQ(m.primitive_count, 2);
  EXPECT_EQ(m.grid_columns, 1);
  EXPECT_EQ(m.grid_rows, 1);
  // Row 0 at the top with v = 0, row 1 at the bottom.
  ExpectAt(V(0), -2, 2, 2);
  ExpectAt(V(1), 2, 2, 2);
  ExpectAt(V(2), -2, -2, 2);
  ExpectAt(V(3), 2, -2, 2);
  ExpectUv(V(1), 1, 0);
  ExpectUv(V(2), 0, 1);
  EXPECT_EQ(V(0).colour, 0x7F561234u);
  EXPECT_EQ(V(2).colour, 0x7F561234u);
  EXPECT_EQ(V(1).colour, 0x010000FFu);
  EXPECT_EQ(V(3).colour, 0x010000FFu);
  const uint32_t indices[6] = {0, 1, 2, 1, 3, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.indices[i], indices[i]);
  EXPECT_EQ(probe_.texture, Builtins().white);
  EXPECT_EQ(probe_.blend, 0);

  // W = 4: column 2 at x = 0, u = 0.5.
  Run(kColourBand, {{1, 4}, {8, 0x0203}, {9, 0x0001}});
  ExpectAt(V(2), 0, 2, 2);
  ExpectUv(V(2), 0.5f, 0);
  EXPECT_EQ(V(2 + 5).colour, 0x00010203u);

  // W = 70: columns 0..61 have their cells in the row (column 61 in cells
  // 126 and 127); columns 62..70 would lie past it and are black.
  Run(kColourBand, {{1, 70}, {126, 0x3344}, {127, 0x1122}});
  EXPECT_EQ(m.vertex_count, 142);
  EXPECT_EQ(V(61).colour, 0x11223344u);
  for (int j = 62; j <= 70; ++j) EXPECT_EQ(V(j).colour, 0u) << j;
}

TEST_F(ScreenPrimitiveTest, WarpGridRedrawsTheGrabFromTheTopRow) {
  const uint64_t before = Draws();
  Run(kWarpGrid, {{1, 2}, {2, 4}});
  const WorkMeshState& m = WorkMesh();
  EXPECT_EQ(Draws(), before + 2);  // the black pass, then the grid
  EXPECT_EQ(m.grid_columns, 2);
  EXPECT_EQ(m.grid_rows, 4);
  EXPECT_EQ(m.vertex_count, 15);
  EXPECT_EQ(m.index_count, 48);
  EXPECT_EQ(m.primitive_count, 16);
  ExpectAt(V(0), -2, 2, 2);
  ExpectUv(V(0), 0, 0);
  ExpectAt(V(4), 0, 1, 2);  // row 1, column 1
  ExpectUv(V(4), 0.5f, 0.25f);
  ExpectAt(V(14), 2, -2, 2);
  ExpectUv(V(14), 1, 1);
  EXPECT_EQ(V(4).colour, 0x00FFFFFFu);
  // Row 1, column 1: a = 4, b = 7.
  const uint32_t cell[6] = {4, 5, 7, 5, 8, 7};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.indices[6 * 3 + i], cell[i]);
  EXPECT_EQ(probe_.texture, Render().grab[0]);
  EXPECT_EQ(probe_.blend, 0);

  // Beyond the vertex mask: capped to 511 x 511.
  Run(kWarpGrid, {{1, 600}, {2, 32767}}, false);
  EXPECT_EQ(m.grid_columns, 511);
  EXPECT_EQ(m.grid_rows, 511);
  EXPECT_EQ(m.vertex_count, 512 * 512);
  EXPECT_EQ(m.index_count, 6 * 511 * 511);
  EXPECT_EQ(*std::max_element(m.indices, m.indices + m.index_count), uint32_t(512 * 512 - 1));
}

TEST_F(ScreenPrimitiveTest, NoiseLayersScaleTheirColourAndSpreadTheirLayers) {
  // N = 1, d = 1, cells 256: e = 255 x 1.2 = 306, each channel
  // (256 x 306 / 256) & 255 = 50.
  Run(kNoiseLayers, {{1, 1}, {2, 1}, {3, 1}, {5, 256}, {6, 256}, {7, 256}});
  EXPECT_EQ(V(0).colour, 0x323232u);
  ExpectQuad(0, -2, -2, 2, 2, 2);
  ExpectUv(V(0), -20, -20);  // a = 5 / 1 / 1 x 4
  ExpectUv(V(2), 20, 20);
  EXPECT_EQ(probe_.texture, Builtins().noise);
  EXPECT_EQ(probe_.blend, 1);
  EXPECT_EQ(Render().blend_mode, 0);  // put back after the draw

  // N = 2, d = 3 in real division: e = 153; channels 100 x 153 / 256 =
  // 59.8, 200 x 153 / 256 = 119.5, 256 x 153 / 256 = 153. Layer 1:
  // a = 6 / 3 / 2 x 4 = 4, offsets 1 / 0.014 = 71.428571, 1 / 0.011 = 90.909091.
  Run(kNoiseLayers, {{1, 2}, {2, 3}, {3, 1}, {5, 100}, {6, 200}, {7, 256}});
  EXPECT_EQ(WorkMesh().vertex_count, 8);
  EXPECT_EQ(WorkMesh().index_count, 12);
  EXPECT_EQ(V(0).colour, 0x3B7799u);
  ExpectUv(V(0), -10.0f / 3, -10.0f / 3, 1e-5f);  // layer 0: a = 5 / 3 / 2 x 4
  ExpectQuad(1, -2, -2, 2, 2, 2);
  ExpectUv(V(4), 67.428571f, 86.909091f, 1e-4f);
  ExpectUv(V(5), 75.428571f, 86.909091f, 1e-4f);
  ExpectUv(V(6), 75.428571f, 94.909091f, 1e-4f);
  ExpectUv(V(7), 67.428571f, 94.909091f, 1e-4f);
}

TEST_F(ScreenPrimitiveTest, LightSpotsScatterAlongTwoSines) {
  // Phase 90 degrees, amplitude 1, half size 0.25: spot i at
  // (sin(3i + pi/2), sin(8i + pi/2)) = (cos 3i, cos 8i).
  for (int i = 0; i < 8; ++i) WorkMesh().vertices[i].nz = 5;
  Run(kLightSpots, {{1, 1}, {2, 2}, {3, 500}, {4, 1000}, {5, 90}});
  EXPECT_EQ(WorkMesh().vertex_count, 8);
  EXPECT_EQ(WorkMesh().index_count, 12);
  ExpectQuad(0, 0.75f, 0.75f, 1.25f, 1.25f, 2);
  const float x1 = -0.9899925f, y1 = -0.1455000f;  // cos 3, cos 8
  for (int k = 0; k < 4; ++k) {
    const MeshVertex& v = V(4 + k);
    EXPECT_NEAR(v.x, x1 + (k == 1 || k == 2 ? 0.25f : -0.25f), 1e-5f);
    EXPECT_NEAR(v.y, y1 + (k >= 2 ? 0.25f : -0.25f), 1e-5f);
  }
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(V(i).colour, 0x00FFFFFFu);
    EXPECT_EQ(V(i).nz, 0.0f);  // the normals are cleared
  }
}

TEST_F(ScreenPrimitiveTest, LightSpotStylesPickPassTextureAndBlend) {
  struct Case {
    const char* what;
    int style;
    g::Texture* texture;  // null: the one bound before
    int blend;
    int draws;
  };
  g::Texture* before_texture = Render().texture_slots[7];
  const Case cases[] = {
      {"style 0: dark spots on white", 0, Builtins().inverse_spot, 4, 2},
      {"style 1: bright spots on black", 1, Builtins().spot, 5, 2},
      {"style 2: whatever was in force", 2, before_texture, 3, 1},
      {"style -1 too", -1, before_texture, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderDevice().SetTexture(0, before_texture);
    SetBlendMode(3);
    const uint64_t before = Draws();
    Run(kLightSpots, {{1, c.style}, {2, 1}, {3, 1000}});
    EXPECT_EQ(Draws(), before + c.draws);
    EXPECT_EQ(probe_.texture, c.texture);
    EXPECT_EQ(probe_.blend, c.blend);
    EXPECT_EQ(Render().blend_mode, c.blend);  // left set
  }
}

TEST_F(ScreenPrimitiveTest, EveryCommandDrawsVertexColouredUnderAnIdentityView) {
  struct Case {
    const char* what;
    int type;
    CellList cells;
    int viewport_mode;
    bool identity_view;  // during the chain; the start-up view afterwards
  };
  const Case cases[] = {
      {"textured rect", kTexturedRect, {{4, 100}, {5, 100}}, 0, false},
      {"flat rect", kFlatRect, {{4, 100}, {5, 100}}, 0, false},
      {"ellipse", kFilledEllipse, {{3, 100}, {4, 100}, {5, 8}}, 0, false},
      {"textured rect, square viewport", kTexturedRect, {{4, 100}}, 1, true},
      {"flat rect, square viewport", kFlatRect, {{4, 100}}, 1, true},
      {"ellipse, square viewport", kFilledEllipse, {{5, 8}}, 1, true},
      {"light spots", kLightSpots, {{1, 1}, {2, 3}}, 0, true},
      {"noise layers", kNoiseLayers, {{1, 2}, {2, 1}}, 0, true},
      {"plasma", kPlasma, {{1, 1}}, 0, true},
      {"gradient", kGradient, {}, 0, true},
      {"checkerboard", kCheckerboard, {{1, 2}, {2, 2}}, 0, true},
      {"warp grid", kWarpGrid, {{1, 2}, {2, 2}}, 0, true},
      {"colour band", kColourBand, {{1, 2}}, 0, true},
  };
  const g::Matrix camera = g::MatrixTranslation(1, 2, 3);
  const g::Matrix startup = g::MatrixTranslation(-4, 0, 0);
  g::Material odd{};
  odd.Diffuse = {0.5f, 0.5f, 0.5f, 0.5f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetViewportMode(c.viewport_mode);
    Render().startup_view = startup;
    RenderDevice().SetTransform(g::D3DTS_VIEW, camera);
    RenderDevice().SetRenderState(g::D3DRS_COLORVERTEX, 0);
    RenderDevice().SetRenderState(g::D3DRS_AMBIENTMATERIALSOURCE, g::D3DMCS_MATERIAL);
    RenderDevice().SetMaterial(odd);
    Run(c.type, c.cells);
    ASSERT_TRUE(probe_.ran);
    EXPECT_EQ(probe_.color_vertex, 1u);
    EXPECT_EQ(probe_.ambient_source, uint32_t(g::D3DMCS_COLOR1));
    EXPECT_EQ(probe_.material, Render().default_material);
    EXPECT_EQ(probe_.view, c.identity_view ? g::Matrix::Identity() : camera);
    // Not running yet: the camera view put back is the start-up view.
    EXPECT_EQ(device_state().view, c.identity_view ? startup : camera);
  }
}

TEST_F(ScreenPrimitiveTest, CountsBelowOneOrBeyondTheMeshDrawNothing) {
  struct Case {
    const char* what;
    int type;
    CellList cells;
    int draws;            // the colour passes still run
    int columns, rows;    // the grid afterwards (5 x 7 before)
  };
  const Case cases[] = {
      {"ellipse N = 1", kFilledEllipse, {{5, 1}}, 0, 5, 7},
      {"ellipse N < 0", kFilledEllipse, {{5, -4}}, 0, 5, 7},
      {"checkerboard 0 columns", kCheckerboard, {{1, 0}, {2, 3}}, 0, 5, 7},
      {"checkerboard rows < 0", kCheckerboard, {{1, 3}, {2, -3}}, 0, 5, 7},
      {"checkerboard 257 x 256: over 65536 quads", kCheckerboard, {{1, 257}, {2, 256}}, 0, 5, 7},
      {"colour band W = 0", kColourBand, {{1, 0}}, 0, 5, 7},
      {"colour band W < 0", kColourBand, {{1, -2}}, 0, 5, 7},
      {"warp grid H = 0", kWarpGrid, {{1, 4}, {2, 0}}, 1, 4, 0},
      {"warp grid W < 0", kWarpGrid, {{1, -1}, {2, 3}}, 1, -1, 3},
      {"noise, no layers", kNoiseLayers, {{1, 0}, {2, 1}}, 1, 5, 7},
      {"noise, d = 0, not darkened", kNoiseLayers, {{1, 3}, {2, 0}, {4, 1}}, 0, 5, 7},
      {"spots N = 0", kLightSpots, {{1, 1}, {2, 0}}, 1, 5, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkMeshState& m = WorkMesh();
    m.grid_columns = 5;
    m.grid_rows = 7;
    const uint64_t before = Draws();
    Run(c.type, c.cells);
    EXPECT_EQ(Draws(), before + c.draws);
    EXPECT_FALSE(probe_.ran);
    EXPECT_EQ(m.grid_columns, c.columns);
    EXPECT_EQ(m.grid_rows, c.rows);
  }
  {
    SCOPED_TRACE("checkerboard 256 x 256 fills the work mesh");
    Run(kCheckerboard, {{1, 256}, {2, 256}}, false);
    EXPECT_EQ(WorkMesh().vertex_count, kWorkMeshVertices);
    EXPECT_EQ(WorkMesh().index_count, 6 * 65536);
    ExpectQuad(65535, 2 - 4.0f / 256, 2 - 4.0f / 256, 2, 2, 2);
  }
}

TEST_F(ScreenPrimitiveTest, OnlyTheGridCommandsSetTheGrid) {
  for (int type : {kTexturedRect, kFlatRect, kFilledEllipse, kLightSpots, kNoiseLayers, kPlasma,
                   kGradient, kCheckerboard}) {
    SCOPED_TRACE(type);
    WorkMesh().grid_columns = 9;
    WorkMesh().grid_rows = 3;
    Run(type, {{1, 1}, {2, 1}, {5, 4}});
    EXPECT_EQ(WorkMesh().grid_columns, 9);
    EXPECT_EQ(WorkMesh().grid_rows, 3);
  }
}

}  // namespace
}  // namespace mg::test
