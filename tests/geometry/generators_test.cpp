// The mesh generators on a state-only device: what each leaves in the work
// mesh (counts, positions, texture coordinates, normals), the states around
// its draw, and what its modifier rows see.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "effects/shader_library.h"
#include "geometry/work_mesh.h"
#include "platform/crt.h"
#include "platform/gpu/matrix_math.h"
#include "render/render_context.h"
#include "shell/show_clock.h"
#include "support/engine_fixture.h"

namespace mg::test {
namespace {

namespace g = gpu;

// Drives seven generator row types through one-frame sheets and reads the outcome back from the
// shared work mesh and the device's recorded state. A test fills a Cells array; Run loads it as
// row 0, with an optional probe row behind it, and plays one frame. The probe's handler, called
// from inside the generator's chain, copies grid, view, render states and material into the static
// probe_, which lets a test tell what held during the chain from what is left afterwards. Mesh,
// device and probe_ carry over from one Run to the next within a test, so draw counts are compared
// as differences and probe_ is cleared where a stale snapshot would mislead.
constexpr int kBillboard = 46, kEllipsoid = 50, kCylinder = 56, kParticleCloud = 100,
              kPlane = 106, kTorus = 167, kBox = 170;
constexpr int kProbeType = 15;  // a Modifier row whose handler the tests replace

using Cells = std::array<int, 13>;  // index = cell number; cell 0 unused

// The common cells of the grid solids: centre, sizes, texture 0, material 1,
// W, H, blend 0.
Cells Solid(int w, int h, int cx = 0, int cy = 0, int cz = 3000, int sx = 2000, int sy = 2000,
            int sz = 2000) {
  // Positions and sizes are in thousandths: the default cz of 3000 is z = 3, and a size of 2000
  // gives an ellipsoid of radius 1. W and H land in cells 9 and 10, which later tests overwrite by
  // number.
  return {0, cx, cy, cz, sx, sy, sz, 0, 1, w, h, 0, 0};
}
Cells BillboardCells(int cx, int cy, int cz, int width, int height) {
  // The layout differs from the solids': there is no depth or grid, the material sits in cell 7
  // and the blend mode in cell 9.
  return {0, cx, cy, cz, width, height, 0, 1, 0, 0, 0, 0, 0};
}
// Cell 1 counts tens of quads, so CloudCells(1) makes 10 quads and 40 vertices. The centre in
// cells 4 to 6 is in whole units, while the spreads (7 to 9) and quad sizes (11, 12) are in
// thousandths.
Cells CloudCells(int count) { return {0, count, 0, 1, 0, 0, 3, 0, 0, 0, 0, 1000, 1000}; }

// Snapshot of the work mesh and device taken while a generator's chain runs. The handler fills it
// by position, so the order of the fields must match the initialiser in SetUp.
struct Probe {
  bool ran = false;
  int columns = 0, rows = 0, vertices = 0;
  g::Matrix view{};
  uint32_t cull = 0, color_vertex = 0, ambient_source = 0;
  g::Texture* texture = nullptr;
  g::Material material{};
};

class GeneratorTest : public EngineTest {
 protected:
  // probe_ and action_ are static and outlive each test's fixture object, so both are cleared
  // here; otherwise a test could see the snapshot, or run the action, of the one before.
  void SetUp() override {
    EngineTest::SetUp();
    probe_ = Probe{};
    action_ = nullptr;
    // Records what a generator's chain sees, then does the action. The
    // interpreter also runs a chain's last row on its own after the command
    // (or after a command that ran no chain): that run is not recorded.
    Interpreter().table[kProbeType].handler = [] {
      // Inside a chain the current type is still the generator's; it equals the probe's own type
      // only when the interpreter runs the row by itself. Without this return, that later run
      // would overwrite the snapshot with the states left after the draw.
      if (CurrentType() == kProbeType) return;
      const WorkMeshState& m = WorkMesh();
      const g::DeviceState& s = RenderDevice().state();
      probe_ = Probe{true, m.grid_columns, m.grid_rows, m.vertex_count, s.view,
                     s.render[g::D3DRS_CULLMODE], s.render[g::D3DRS_COLORVERTEX],
                     s.render[g::D3DRS_AMBIENTMATERIALSOURCE], s.textures[0], s.material};
      // Comes after the snapshot, so probe_ shows the mesh as the generator built it, not as the
      // action changed it.
      if (action_) action_();
    };
  }

  // One frame: the generator row with its cells, a probe row after it.
  void Run(int type, const Cells& cells, bool probe = true) {
    // With probe false the generator has no modifier behind it, and probe_ keeps whatever it held
    // before.
    SheetBuilder sheet;
    sheet.row(type);
    if (probe) sheet.row(kProbeType);
    sheet.row(0);
    Load(sheet);
    // Written after Load, into row 0, which is the generator's. The loop starts at 1 because
    // element 0 of Cells is only padding that makes index and cell number agree.
    for (int c = 1; c < int(cells.size()); ++c) WriteCell(0, c, cells[c]);
    RunFrame();
  }
  uint64_t Draws() { return RenderDevice().draw_count(); }
  // Refers into the live work mesh, so the next Run changes what an earlier reference shows.
  const MeshVertex& V(int i) { return WorkMesh().vertices[i]; }

  // Static because the probe handler is a lambda without captures and has no fixture object to
  // reach.
  inline static Probe probe_;
  inline static std::function<void()> action_;
};

// A macro rather than a function, so that a failure reports the line of the caller. The do/while
// makes the three checks one statement, which lets it stand as the body of a for without braces.
// The vertex argument is evaluated three times.
#define EXPECT_AT(vertex, ex, ey, ez)           \
  do {                                          \
    EXPECT_NEAR((vertex).x, (ex), 1e-5);        \
    EXPECT_NEAR((vertex).y, (ey), 1e-5);        \
    EXPECT_NEAR((vertex).z, (ez), 1e-5);        \
  } while (0)

TEST_F(GeneratorTest, CountsFollowTheGridAndTheCaps) {
  struct Case {
    const char* what;
    int type;
    Cells cells;
    int vertices, indices, columns, rows;
  };
  // A W x H grid has (W + 1)(H + 1) vertices and 6WH indices, with W and H capped at 511: 512 x
  // 512 = 262144. A box has six such grids, reported as 6(H + 1) - 1 rows. Its H is capped at 84
  // whatever W is, since 6 x 512 x 85 = 261120 fits below 262144 and 86 rows of vertices would
  // not. A cloud reports the whole part of the square root of its quad count: 10 quads give 3,
  // 65530 give 255.
  const Case cases[] = {
      {"ellipsoid 1 x 1", kEllipsoid, Solid(1, 1), 4, 6, 1, 1},
      {"ellipsoid 8 x 6", kEllipsoid, Solid(8, 6), 63, 288, 8, 6},
      {"ellipsoid 600 x 600 capped", kEllipsoid, Solid(600, 600), 262144, 1566726, 511, 511},
      {"plane 1 x 1", kPlane, Solid(1, 1), 4, 6, 1, 1},
      {"plane 600 x 2", kPlane, Solid(600, 2), 1536, 6132, 511, 2},
      {"cylinder 1 x 1, a degenerate ring", kCylinder, Solid(1, 1), 4, 6, 1, 1},
      {"cylinder 16 x 3", kCylinder, Solid(16, 3), 68, 288, 16, 3},
      {"torus 2 x 2", kTorus, Solid(2, 2), 9, 24, 2, 2},
      {"torus 600 x 600 capped", kTorus, Solid(600, 600), 262144, 1566726, 511, 511},
      {"box 1 x 1", kBox, Solid(1, 1), 24, 36, 1, 11},
      {"box 4 x 3", kBox, Solid(4, 3), 120, 432, 4, 23},
      {"box at its limits", kBox, Solid(511, 84), 261120, 1545264, 511, 509},
      {"box 600 x 600 clamped", kBox, Solid(600, 600), 261120, 1545264, 511, 509},
      {"box 2 x 85 clamped", kBox, Solid(2, 85), 1530, 6048, 2, 509},
      {"billboard", kBillboard, BillboardCells(0, 0, 2000, 1000, 1000), 4, 6, 1, 1},
      {"cloud of 10", kParticleCloud, CloudCells(1), 40, 60, 3, 3},
      {"cloud of 65530", kParticleCloud, CloudCells(6553), 262120, 393180, 255, 255},
      {"cloud capped at 65536", kParticleCloud, CloudCells(32767), 262144, 393216, 256, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t before = Draws();
    Run(c.type, c.cells, false);
    const WorkMeshState& m = WorkMesh();
    EXPECT_EQ(Draws(), before + 1);
    EXPECT_EQ(m.vertex_count, c.vertices);
    EXPECT_EQ(m.index_count, c.indices);
    EXPECT_EQ(m.primitive_count, c.indices / 3);
    EXPECT_EQ(m.grid_columns, c.columns);
    EXPECT_EQ(m.grid_rows, c.rows);
    // Fatal, because the scan below reads index_count entries and must not leave the array.
    ASSERT_LE(m.vertex_count, kWorkMeshVertices);
    ASSERT_LE(m.index_count, kWorkMeshIndices);
    // Every triangle stays inside the vertices written.
    const uint32_t* last = std::max_element(m.indices, m.indices + m.index_count);
    // Equality says more than a bound: no index passes the last vertex, and the last vertex is
    // used by some triangle.
    EXPECT_EQ(*last, uint32_t(c.vertices - 1));
  }
}

TEST_F(GeneratorTest, EmptyGridsDrawNothing) {
  struct Case {
    const char* what;
    int type;
    Cells cells;
    int columns, rows;  // set before the test that stops the command
  };
  // The two negative sizes multiply to a positive 4, so a test of the product alone would let that
  // case through. The torus needs at least 2 each way. The cloud stops before it touches the grid,
  // which is why it still shows the 7s set below.
  const Case cases[] = {
      {"ellipsoid W = 0", kEllipsoid, Solid(0, 6), 0, 6},
      {"plane H = 0", kPlane, Solid(5, 0), 5, 0},
      {"box 0 x 0", kBox, Solid(0, 0), 0, 0},
      {"cylinder W < 0", kCylinder, Solid(-3, 5), -3, 5},
      {"ellipsoid W, H < 0 (positive product)", kEllipsoid, Solid(-2, -2), -2, -2},
      {"torus W = 1", kTorus, Solid(1, 8), 1, 8},
      {"torus H = 1", kTorus, Solid(8, 1), 8, 1},
      {"cloud of 0", kParticleCloud, CloudCells(0), 7, 7},
      {"cloud of < 0", kParticleCloud, CloudCells(-5), 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkMeshState& m = WorkMesh();
    // Marker values: a generator that stops early must leave the counts at 5, while the solids
    // still store their W and H over the 7s.
    m.vertex_count = m.index_count = 5;
    m.grid_columns = m.grid_rows = 7;
    const uint64_t before = Draws();
    Run(c.type, c.cells);
    EXPECT_EQ(Draws(), before);
    // The probe row still runs once on its own after the stopped command; the handler ignores that
    // run, so ran stays false unless the chain was called.
    EXPECT_FALSE(probe_.ran);
    EXPECT_EQ(m.vertex_count, 5);
    EXPECT_EQ(m.index_count, 5);
    EXPECT_EQ(m.grid_columns, c.columns);
    EXPECT_EQ(m.grid_rows, c.rows);
  }
}

TEST_F(GeneratorTest, VerticesLandWhereTheirShapesPutThem) {
  {
    SCOPED_TRACE("ellipsoid 4 x 2, unit radius");
    // Rows hold W + 1 = 5 vertices, so vertex (i, j) is at 5i + j. V(6) is i = 1, j = 1: a quarter
    // of the way round and halfway down, hence u = 0.25 and v = 0.5. Each pole is a full row of
    // five coincident vertices.
    Run(kEllipsoid, Solid(4, 2, 0, 0, 0), false);
    for (int j = 0; j <= 4; ++j) EXPECT_AT(V(j), 0, 1, 0);      // the pole at +y
    EXPECT_AT(V(5), 1, 0, 0);                                   // i = 1, j = 0
    EXPECT_AT(V(6), 0, 0, 1);                                   // longitude 90
    EXPECT_AT(V(7), -1, 0, 0);
    for (int j = 0; j <= 4; ++j) EXPECT_AT(V(10 + j), 0, -1, 0);
    EXPECT_FLOAT_EQ(V(6).u, 0.25f);
    EXPECT_FLOAT_EQ(V(6).v, 0.5f);
  }
  {
    SCOPED_TRACE("plane 1 x 1, 4 by 2 around (1, 2, 3)");
    Run(kPlane, Solid(1, 1, 1000, 2000, 3000, 4000, 2000), false);
    // Columns are x, y, z, u, v. The x range is 1 - 2 to 1 + 2 and the y range 2 - 1 to 2 + 1; the
    // first row is the upper edge, with v = 1.
    const float expected[4][5] = {{-1, 3, 3, 0, 1}, {3, 3, 3, 1, 1}, {-1, 1, 3, 0, 0}, {3, 1, 3, 1, 0}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_AT(V(i), expected[i][0], expected[i][1], expected[i][2]);
      EXPECT_EQ(V(i).u, expected[i][3]) << i;
      EXPECT_EQ(V(i).v, expected[i][4]) << i;
      EXPECT_EQ(V(i).colour, 0xFFFFFFFFu);
    }
  }
  {
    SCOPED_TRACE("cylinder 4 x 1, radius 1, height 4");
    Run(kCylinder, Solid(4, 1, 0, 0, 0, 2000, 4000, 2000), false);
    EXPECT_AT(V(0), 0, -2, 1);   // bottom row first, angle 0 towards +z
    EXPECT_AT(V(1), 1, -2, 0);   // 90 degrees towards +x
    EXPECT_AT(V(7), 0, 2, -1);   // top row, 180 degrees
    EXPECT_AT(V(4), 0, -2, 1);   // the seam column meets the first
    EXPECT_FLOAT_EQ(V(7).v, 1.0f);
  }
  {
    SCOPED_TRACE("torus 4 x 4, ring 3, tube 0.5 across and 1 deep");
    // The torus reads its sizes its own way: cell 4 is the tube's width and cell 5 its depth, both
    // halved to radii, while cell 6 is the ring radius itself. V(6) is one step round the ring and
    // one round the tube, so it lies at 3 + 0.5 on the y axis.
    Run(kTorus, Solid(4, 4, 0, 0, 0, 1000, 2000, 3000), false);
    EXPECT_AT(V(0), 3, 0, 1);      // tube angle 0: the ring radius, front of the tube
    EXPECT_AT(V(1), 3.5, 0, 0);    // tube angle 90: outer rim
    EXPECT_AT(V(3), 2.5, 0, 0);    // tube angle 270: inner rim
    EXPECT_NEAR(V(6).x, 0, 2e-6);  // ring angle 90 (rounded to a float)
    EXPECT_NEAR(V(6).y, 3.5, 1e-6);
  }
  {
    SCOPED_TRACE("box 1 x 1, 2 x 4 x 6");
    // At 1 x 1 each face owns four vertices, so face f starts at 4f. Half extents are 1, 2 and 3,
    // and the faces come in the order -z, +z, +y, -y, +x, -x.
    Run(kBox, Solid(1, 1, 0, 0, 0, 2000, 4000, 6000), false);
    // First vertex (n = H, j = 0) of each face, and its third (n = 0, j = 0).
    const float first[6][3] = {{-1, 2, -3}, {1, 2, 3}, {-1, 2, 3}, {1, -2, 3}, {1, 2, -3}, {-1, 2, 3}};
    const float third[6][3] = {{-1, -2, -3}, {1, -2, 3}, {-1, 2, -3}, {1, -2, -3}, {1, -2, -3}, {-1, -2, 3}};
    for (int f = 0; f < 6; ++f) {
      SCOPED_TRACE(f);
      EXPECT_AT(V(4 * f), first[f][0], first[f][1], first[f][2]);
      EXPECT_AT(V(4 * f + 2), third[f][0], third[f][1], third[f][2]);
      EXPECT_EQ(V(4 * f + 1).u, 1.0f);
      EXPECT_EQ(V(4 * f + 1).v, 1.0f);
      EXPECT_EQ(V(4 * f + 2).v, 0.0f);
    }
    // The last face's triangles are offset to its own vertices.
    const uint32_t last_face[6] = {20, 21, 23, 20, 23, 22};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(WorkMesh().indices[30 + i], last_face[i]);
  }
  {
    SCOPED_TRACE("billboard 2 x 1 at (0, 1, 2)");
    Run(kBillboard, BillboardCells(0, 1000, 2000, 2000, 1000), false);
    const float expected[4][5] = {{-1, 1.5f, 2, 0, 1}, {1, 1.5f, 2, 1, 1}, {-1, 0.5f, 2, 0, 0}, {1, 0.5f, 2, 1, 0}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_AT(V(i), expected[i][0], expected[i][1], expected[i][2]);
      EXPECT_EQ(V(i).u, expected[i][3]);
      EXPECT_EQ(V(i).v, expected[i][4]);
      EXPECT_FLOAT_EQ(V(i).nz, -1.0f);  // facing the camera
    }
    // Vertices run row by row, so 0 and 3 are opposite corners and form the diagonal both
    // triangles share.
    const uint32_t indices[6] = {0, 1, 3, 0, 3, 2};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(WorkMesh().indices[i], indices[i]);
  }
}

TEST_F(GeneratorTest, CloudQuadsDriftWithTheShowClock) {
  ShowClockStateRef().show_clock = 61;  // t = 0.5
  // 1010 quads around (2, -1, 5), spreads 3, 2, 1, sizes 0.8 by 0.6.
  Run(kParticleCloud, {0, 101, 0, 1, 2, -1, 5, 3000, 2000, 1000, 0, 800, 600}, false);
  // 101 tens of quads with four vertices each. Fatal because the checks below read up to vertex
  // 4039.
  ASSERT_EQ(WorkMesh().vertex_count, 4040);
  const double t = 0.5;
  // Recomputes one quad in double from its number i and the time t. The half sizes are scaled by a
  // sine of i, so they may be negative, which mirrors the quad, or zero, which collapses it.
  auto check_quad = [&](int i) {
    SCOPED_TRACE(i);
    const double fi = i;
    const double x = 2 + std::sin(0.0012 * fi + t) * std::sin(0.001 * fi) * 3;
    const double y = -1 + std::sin(0.00111 * fi) * 2 * std::sin(0.0013 * fi + t);
    const double z = 5 + std::sin(0.00105 * fi + t) * std::sin(0.00123 * fi);
    const double hx = 0.4 * std::sin(1.223 * fi), hy = 0.3 * std::sin(1.123 * fi);
    // Columns are the x and y signs, then u and v. The corners go round the quad instead of row by
    // row, so the shared diagonal is 0 to 2, unlike the grid solids.
    const double corner[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
    for (int k = 0; k < 4; ++k) {
      const MeshVertex& v = V(4 * i + k);
      EXPECT_NEAR(v.x, x + corner[k][0] * hx, 2e-6);
      EXPECT_NEAR(v.y, y + corner[k][1] * hy, 2e-6);
      EXPECT_NEAR(v.z, z, 2e-6);
      EXPECT_EQ(v.u, corner[k][2]);
      EXPECT_EQ(v.v, corner[k][3]);
      EXPECT_EQ(v.colour, 0x00FFFFFFu);
    }
    const uint32_t a = uint32_t(4 * i);
    const uint32_t indices[6] = {a, a + 1, a + 2, a, a + 2, a + 3};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(WorkMesh().indices[6 * i + k], indices[k]);
  };
  // For i = 0 the sines of multiples of i vanish: the four corners fall together on the centre (2,
  // -1, 5), whatever the time.
  check_quad(0);
  // Quad 1000 starts at vertex 4000. Its vertices 4000 and 4001 lie half a width either side of
  // the centre, so their mean below cancels the width and leaves the drift alone.
  check_quad(1000);
  // By hand: 2 + sin(1.7) sin(1.0) x 3 = 2 + 0.99166 x 0.84147 x 3.
  EXPECT_NEAR((V(4000).x + V(4001).x) / 2, 4.50337, 1e-4);
  // Past the 32 x 32 pseudo-grid the normals stay zero.
  EXPECT_EQ(V(33 * 33).nx, 0.0f);
  // The square root of 1010 is 31.8, giving 31 cells and 32 x 32 = 1024 vertices with normals.
  // Vertex 1089 and the last one, 4039, are both beyond that.
  EXPECT_EQ(V(4039).nz, 0.0f);
}

TEST_F(GeneratorTest, CloudRestartsTheRandomSequenceOnlyWhenItDraws) {
  Srand(5);
  Rand();
  // The two initialisers run left to right, so these really are the second and third numbers after
  // Srand(5).
  const int second = Rand(), third = Rand();
  Srand(0);
  const int restarted = Rand();
  // If these two were equal, the last check could not tell a restarted sequence from one that
  // simply went on.
  ASSERT_NE(third, restarted);

  // Replays the start of the same sequence, so the next number due is second, and after that third
  // unless something reseeds.
  Srand(5);
  Rand();
  const uint64_t before = Draws();
  Run(kParticleCloud, CloudCells(0), false);
  EXPECT_EQ(Draws(), before);
  EXPECT_EQ(Rand(), second);  // untouched

  Run(kParticleCloud, CloudCells(1), false);
  EXPECT_EQ(Draws(), before + 1);
  EXPECT_EQ(WorkMesh().primitive_count, 20);
  // The drawing cloud leaves the generator as Srand(0) would, with no number taken since; a
  // sequence left alone would give third here.
  EXPECT_EQ(Rand(), restarted);
}

// Outward: each normal points away from the point of the shape's core
// nearest its vertex; unit length.
TEST_F(GeneratorTest, ClosedSolidsHaveOutwardNormals) {
  struct Case {
    const char* what;
    int type;
    Cells cells;
    // The core point a vertex's normal must point away from.
    std::function<std::array<float, 3>(const MeshVertex&)> core;
  };
  // For the ellipsoid and the box the core is the centre, for the torus the point of its ring
  // (radius 2) at the vertex's angle, and for the cylinder the axis point at the vertex's height.
  const Case cases[] = {
      {"ellipsoid", kEllipsoid, Solid(16, 8, 1000, 0, 4000, 2000, 3000, 4000),
       [](const MeshVertex&) { return std::array<float, 3>{1, 0, 4}; }},
      {"box", kBox, Solid(3, 2, 0, 1000, 4000, 2000, 3000, 4000),
       [](const MeshVertex&) { return std::array<float, 3>{0, 1, 4}; }},
      {"torus", kTorus, Solid(12, 16, 0, 0, 4000, 800, 600, 2000),
       [](const MeshVertex& v) {
         const float a = std::atan2(v.y, v.x);
         return std::array<float, 3>{2 * std::cos(a), 2 * std::sin(a), 4};
       }},
      {"cylinder", kCylinder, Solid(12, 3, 0, 0, 4000, 2000, 2000, 2000),
       [](const MeshVertex& v) { return std::array<float, 3>{0, v.y, 4}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run(c.type, c.cells, false);
    int outward = 0;
    for (int i = 0; i < WorkMesh().vertex_count; ++i) {
      const MeshVertex& v = V(i);
      const auto core = c.core(v);
      const float dot = v.nx * (v.x - core[0]) + v.ny * (v.y - core[1]) + v.nz * (v.z - core[2]);
      // Strictly greater than zero, so a zero normal or one lying in the surface counts as a miss.
      // Counting gives one failure per shape instead of one per vertex.
      outward += dot > 0;
      EXPECT_NEAR(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz, 1.0f, 1e-5) << i;
    }
    EXPECT_EQ(outward, WorkMesh().vertex_count);
  }
  {
    SCOPED_TRACE("box faces take their own face's normal");
    // A 3 x 2 face has 4 x 3 = 12 vertices, so i / 12 is the face. Normals averaged across faces
    // would tilt at the edges and fail here.
    Run(kBox, Solid(3, 2), false);
    const float normal[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
    for (int i = 0; i < 72; ++i) {
      const int f = i / 12;
      EXPECT_NEAR(V(i).nx, normal[f][0], 1e-6) << i;
      EXPECT_NEAR(V(i).ny, normal[f][1], 1e-6) << i;
      EXPECT_NEAR(V(i).nz, normal[f][2], 1e-6) << i;
    }
  }
}

TEST_F(GeneratorTest, TextureCoordinatesSpanZeroToOne) {
  struct Case {
    const char* what;
    int type;
    Cells cells;
  };
  const Case cases[] = {
      {"ellipsoid", kEllipsoid, Solid(7, 5)}, {"plane", kPlane, Solid(7, 5)},
      {"cylinder", kCylinder, Solid(7, 5)},   {"torus", kTorus, Solid(7, 5)},
      {"box", kBox, Solid(7, 5)},             {"billboard", kBillboard, BillboardCells(0, 0, 2000, 500, 500)},
      {"cloud", kParticleCloud, CloudCells(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run(c.type, c.cells, false);
    const WorkMeshState& m = WorkMesh();
    // The starting values lie outside 0 to 1 on the wrong side, so the first vertex replaces them.
    float lo_u = 2, hi_u = -1, lo_v = 2, hi_v = -1;
    for (int i = 0; i < m.vertex_count; ++i) {
      lo_u = std::min(lo_u, V(i).u), hi_u = std::max(hi_u, V(i).u);
      lo_v = std::min(lo_v, V(i).v), hi_v = std::max(hi_v, V(i).v);
    }
    // Compared exactly: the outermost vertices must carry 0 and 1 themselves, not a value rounded
    // close to them.
    EXPECT_EQ(lo_u, 0.0f);
    EXPECT_EQ(hi_u, 1.0f);
    EXPECT_EQ(lo_v, 0.0f);
    EXPECT_EQ(hi_v, 1.0f);
  }
  // Ellipsoid (7 x 5): u = j / W along a row, v = i / H down the rows.
  Run(kEllipsoid, Solid(7, 5), false);
  // Row 2, column 3, with W + 1 = 8 vertices to a row.
  EXPECT_FLOAT_EQ(V(2 * 8 + 3).u, 3.0f / 7);
  EXPECT_FLOAT_EQ(V(2 * 8 + 3).v, 2.0f / 5);
}

TEST_F(GeneratorTest, SquareViewportStretchesXAndDrawsUnderIdentityView) {
  ShowClockStateRef().show_running = true;  // the view to put back is the camera's
  const g::Matrix camera = g::MatrixTranslation(0, 0, 5);
  struct Case {
    const char* what;
    int type;
    Cells cells;
    float width, width_square;  // x extent of the mesh in each mode
  };
  // Square mode widens x by 4 / 3, so 3 becomes 4. The torus spans twice the ring radius plus the
  // tube radius: 2 x (1 + 0.3) = 2.6, and stretched 2 x (1 + 0.4) = 2.8.
  const Case cases[] = {
      {"ellipsoid", kEllipsoid, Solid(16, 8, 0, 0, 3000, 3000), 3, 4},
      {"plane", kPlane, Solid(2, 2, 0, 0, 3000, 3000), 3, 4},
      {"cylinder", kCylinder, Solid(16, 2, 0, 0, 3000, 3000), 3, 4},
      {"box", kBox, Solid(2, 2, 0, 0, 3000, 3000), 3, 4},
      // The ring radius (1) is not stretched, the tube (0.3 across) is.
      {"torus", kTorus, Solid(16, 16, 0, 0, 3000, 600, 2000, 1000), 2.6f, 2.8f},
      {"billboard", kBillboard, BillboardCells(0, 0, 3000, 3000, 1000), 3, 4},
  };
  for (int mode : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.what << " in viewport mode " << mode);
      SetViewportMode(mode);
      // The same matrix goes into the context and onto the device: in mode 0 the probe must see
      // the device's view unchanged, and in mode 1 the draw replaces it and must put the camera's
      // view back.
      Render().camera_view = camera;
      RenderDevice().SetTransform(g::D3DTS_VIEW, camera);
      probe_ = Probe{};
      Run(c.type, c.cells);
      ASSERT_TRUE(probe_.ran);
      float lo = 1e9f, hi = -1e9f;
      for (int i = 0; i < WorkMesh().vertex_count; ++i) lo = std::min(lo, V(i).x), hi = std::max(hi, V(i).x);
      EXPECT_NEAR(hi - lo, mode == 1 ? c.width_square : c.width, 1e-5);
      EXPECT_EQ(probe_.view, mode == 1 ? g::Matrix::Identity() : camera);
      EXPECT_EQ(device_state().view, camera);
    }
  }
  // The cloud always draws in view space and is never stretched.
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    SetViewportMode(mode);
    RenderDevice().SetTransform(g::D3DTS_VIEW, camera);
    probe_ = Probe{};
    Run(kParticleCloud, {0, 1, 0, 1, 0, 0, 3, 0, 0, 0, 0, 2000, 2000});
    EXPECT_EQ(probe_.view, g::Matrix::Identity());
    EXPECT_EQ(device_state().view, camera);
    // Quad 9 is the last of the ten. Its width factor, sin(11.007), is very nearly -1, so the
    // difference is about -2; a stretch by 4 / 3 would make it about -2.67.
    EXPECT_NEAR(V(4 * 9 + 1).x - V(4 * 9).x, std::sin(1.223 * 9) * 2, 1e-5);
  }
}

TEST_F(GeneratorTest, StatesAroundTheDraw) {
  g::Device& d = RenderDevice();
  Render().materials[3].Diffuse = {0.5f, 0.25f, 1, 1};
  g::Material previous{};
  previous.Ambient = {0.1f, 0.2f, 0.3f, 1};
  // Sets each state to something other than what the generators choose, so that a state set by a
  // generator and one left alone can be told apart.
  auto prepare = [&] {
    d.SetRenderState(g::D3DRS_CULLMODE, g::D3DCULL_CW);
    d.SetRenderState(g::D3DRS_COLORVERTEX, 1);
    d.SetRenderState(g::D3DRS_AMBIENTMATERIALSOURCE, g::D3DMCS_COLOR1);
    d.SetMaterial(previous);
    probe_ = Probe{};
  };
  Cells cells = Solid(4, 4);
  cells[7] = 5;   // texture slot
  cells[8] = 3;   // material
  cells[11] = 1;  // additive blend

  for (int type : {kEllipsoid, kPlane, kBox, kTorus, kCylinder}) {
    SCOPED_TRACE(type);
    prepare();
    // Both programs are bound before the draw, so a null pointer afterwards can only come from the
    // generator's frame.
    d.SetVertexShader(ShaderLibrary()[kPassThroughVertex]);
    d.SetPixelShader(ShaderLibrary()[kCopy]);
    Run(type, cells);
    ASSERT_TRUE(probe_.ran);
    // The cylinder draws with the cull mode in force; the others cull.
    EXPECT_EQ(probe_.cull, type == kCylinder ? g::D3DCULL_CW : g::D3DCULL_CCW);
    EXPECT_EQ(probe_.color_vertex, 0u);
    EXPECT_EQ(probe_.ambient_source, g::D3DMCS_MATERIAL);
    EXPECT_EQ(probe_.texture, Render().texture_slots[5]);
    EXPECT_EQ(probe_.material, Render().materials[3]);
    // Afterwards: no culling, opaque.
    EXPECT_EQ(device_state().render[g::D3DRS_CULLMODE], g::D3DCULL_NONE);
    EXPECT_EQ(device_state().render[g::D3DRS_ALPHABLENDENABLE], 0u);
    EXPECT_EQ(Render().blend_mode, 0);
    // Only the ellipsoid drops programs a modifier may have bound.
    EXPECT_EQ(device_state().pixel_program == nullptr, type == kEllipsoid);
    EXPECT_EQ(device_state().vertex_program == nullptr, type == kEllipsoid);
  }
  {
    SCOPED_TRACE("stopped by an empty grid: blend and surface states stay");
    prepare();
    Cells empty = cells;
    // Cell 9 is W. The ellipsoid has already set its blend and surface states when it finds the
    // grid empty, and the clean-up that follows a draw is not reached.
    empty[9] = 0;
    Run(kEllipsoid, empty);
    EXPECT_EQ(Render().blend_mode, 1);
    EXPECT_EQ(device_state().render[g::D3DRS_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(device_state().render[g::D3DRS_CULLMODE], g::D3DCULL_CCW);
    EXPECT_EQ(device_state().render[g::D3DRS_COLORVERTEX], 0u);
  }
  {
    SCOPED_TRACE("torus too thin: stopped before the surface states");
    prepare();
    Cells thin = cells;
    // W = 1 is below the torus's minimum. Unlike the ellipsoid, it has set only the blend mode by
    // then, so cull and vertex colour keep the values from prepare.
    thin[9] = 1;
    Run(kTorus, thin);
    EXPECT_EQ(Render().blend_mode, 1);
    EXPECT_EQ(device_state().render[g::D3DRS_CULLMODE], g::D3DCULL_CW);
    EXPECT_EQ(device_state().render[g::D3DRS_COLORVERTEX], 1u);
  }
  {
    SCOPED_TRACE("billboard: cull untouched, blending off, mode kept");
    prepare();
    // Material 3 is in cell 7 and blend mode 7 in cell 9. After the draw blending is off on the
    // device, yet the context still records mode 7, so the two disagree until one is set again.
    Run(kBillboard, {0, 0, 0, 2000, 1000, 1000, 5, 3, 0, 7, 0, 0, 0});
    EXPECT_EQ(probe_.cull, g::D3DCULL_CW);
    EXPECT_EQ(probe_.color_vertex, 0u);
    EXPECT_EQ(probe_.material, Render().materials[3]);
    EXPECT_EQ(device_state().render[g::D3DRS_CULLMODE], g::D3DCULL_CW);
    EXPECT_EQ(device_state().render[g::D3DRS_ALPHABLENDENABLE], 0u);
    EXPECT_EQ(Render().blend_mode, 7);
  }
  {
    SCOPED_TRACE("cloud: texture cell 2, material cell 3, blend cell 10 kept");
    prepare();
    // One ten of quads, with blend mode 1 in cell 10. Unlike the solids, which return to mode 0,
    // the cloud leaves its mode in force, and it does not touch culling.
    Run(kParticleCloud, {0, 1, 5, 3, 0, 0, 3, 0, 0, 0, 1, 1000, 1000});
    EXPECT_EQ(probe_.texture, Render().texture_slots[5]);
    EXPECT_EQ(probe_.material, Render().materials[3]);
    EXPECT_EQ(probe_.color_vertex, 0u);
    EXPECT_EQ(device_state().render[g::D3DRS_CULLMODE], g::D3DCULL_CW);
    EXPECT_EQ(Render().blend_mode, 1);
  }
  // One past the last entry and one before the first. The index is not clamped: the plane still
  // draws, with whatever material the device already had.
  for (int material : {256, -1}) {
    SCOPED_TRACE(::testing::Message() << "material " << material << " is outside the table");
    prepare();
    Cells outside = cells;
    outside[8] = material;
    Run(kPlane, outside);
    EXPECT_EQ(probe_.material, previous);
    EXPECT_TRUE(probe_.ran);
  }
}

TEST_F(GeneratorTest, ModifiersSeeTheGridAndNormalsFollowThem) {
  {
    SCOPED_TRACE("box: six faces as one grid");
    // The six faces of 3 x 4 vertices read as one grid of 3 columns and 24 rows of vertices, so (2
    // + 1) x (23 + 1) = 72 lets a modifier walk the whole box as a single grid.
    Run(kBox, Solid(2, 3));
    EXPECT_EQ(probe_.columns, 2);
    EXPECT_EQ(probe_.rows, 23);
    EXPECT_EQ(probe_.vertices, 72);
  }
  {
    SCOPED_TRACE("normals are worked out after the chain");
    probe_ = Probe{};
    // With y at 0 everywhere, normals computed from the changed mesh have no x or z part. Normals
    // computed before the chain would still point outwards along the old surface.
    action_ = [] {  // flatten the ellipsoid into its equator plane
      for (int i = 0; i < WorkMesh().vertex_count; ++i) WorkMesh().vertices[i].y = 0;
    };
    Run(kEllipsoid, Solid(8, 6));
    int flat = 0;
    for (int i = 0; i < WorkMesh().vertex_count; ++i)
      flat += V(i).nx == 0 && V(i).nz == 0;
    EXPECT_EQ(flat, WorkMesh().vertex_count);
    // Cleared because the probe in the next block would otherwise flatten that mesh as well.
    action_ = nullptr;
  }
  {
    SCOPED_TRACE("cloud: the chain sees the previous grid, the normals a square one");
    SheetBuilder sheet;
    // Built by hand because Run places only one generator. The probe row follows the cloud, so it
    // belongs to the cloud's chain and not to the plane's.
    sheet.row(kPlane);
    sheet.row(kParticleCloud, {{1, 2}, {3, 1}, {6, 3}, {11, 1000}, {12, 1000}});
    sheet.row(kProbeType);
    sheet.row(0);
    Load(sheet);
    const Cells plane = Solid(5, 7);
    for (int c = 1; c <= 11; ++c) WriteCell(0, c, plane[c]);
    probe_ = Probe{};
    RunFrame();
    // The 5 x 7 grid is the plane's, still in place while the cloud's chain runs, although the 80
    // vertices are already the cloud's 20 quads. A modifier behind a cloud therefore cannot take
    // the grid size as describing its vertices.
    EXPECT_EQ(probe_.columns, 5);
    EXPECT_EQ(probe_.rows, 7);
    EXPECT_EQ(probe_.vertices, 80);
    EXPECT_EQ(WorkMesh().grid_columns, 4);  // sqrt(20) = 4.47
    EXPECT_EQ(WorkMesh().grid_rows, 4);
  }
}

}  // namespace
}  // namespace mg::test
