// The vertex modifiers on the work mesh: one table of single vertices with
// hand-worked results, the mask-writing sphere, the quad spin, the walks'
// bounds, a chain run by a Primary, and the texture-stage set-up.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <climits>
#include <cmath>

#include "geometry/position_modifiers.h"
#include "geometry/texture_modifiers.h"
#include "geometry/texture_stage.h"
#include "geometry/work_mesh.h"
#include "platform/gpu/d3d_constants.h"
#include "render/render_context.h"
#include "support/engine_fixture.h"

namespace mg::test {
namespace {

using namespace gpu;

constexpr int kChainPrimaryType = 4;  // a Primary borrowed to run a chain

struct Point {
  float x = 0, y = 0, z = 0, u = 0, v = 0;
};

MeshVertex At(float x, float y, float z) { return MeshVertex{x, y, z, 0, 0, 0, 0, 0, 0}; }

class VertexModifierTest : public EngineTest {
 protected:
  // A W x H grid of zero vertices, the mask full, vertex (r, c) set to p
  // with mask weight `weight`.
  void Grid(int columns, int rows, int r, int c, Point p, int weight) {
    WorkMeshState& m = WorkMesh();
    m.grid_columns = columns;
    m.grid_rows = rows;
    m.vertex_count = (columns + 1) * (rows + 1);
    for (int i = 0; i < m.vertex_count; ++i) m.vertices[i] = MeshVertex{};
    for (int rr = 0; rr <= rows; ++rr)
      for (int cc = 0; cc <= columns; ++cc) m.mask[rr * kVertexMaskSide + cc] = 255;
    MeshVertex& v = m.vertices[r * (columns + 1) + c];
    v.x = p.x, v.y = p.y, v.z = p.z, v.u = p.u, v.v = p.v;
    m.mask[r * kVertexMaskSide + c] = weight;
  }
  // Runs one modifier row (cells 1..8) as a chain would, without animation.
  void RunModifier(int type, const std::array<int, 8>& k) {
    SheetBuilder sheet;
    sheet.row(type, {{1, k[0]}, {2, k[1]}, {3, k[2]}, {4, k[3]}, {5, k[4]}, {6, k[5]}, {7, k[6]}, {8, k[7]}});
    sheet.row(0);
    Load(sheet);
    SetCurrentRow(0);
    ASSERT_NE(Interpreter().table[type].handler, nullptr) << "type " << type;
    Interpreter().table[type].handler();
  }
};

struct Case {
  const char* what;
  int type;
  std::array<int, 8> cells;
  int columns, rows, r, c;  // grid shape and the vertex under test
  int weight;
  Point in, out;
};

constexpr float kK = 255.0f / 256;  // the weight of a full mask entry

const Case kCases[] = {
    // Masked position modifiers: weight 0, 255 and 128 (k = 1/2).
    {"translate w0", 15, {500, -250, 2000}, 0, 0, 0, 0, 0, {1, 2, 3}, {1, 2, 3}},
    {"translate w255", 15, {500, -250, 2000}, 0, 0, 0, 0, 255, {1, 2, 3}, {1.498046875f, 1.7509765625f, 4.9921875f}},
    {"translate w128", 15, {500, -250, 2000}, 0, 0, 0, 0, 128, {1, 2, 3}, {1.25f, 1.875f, 4}},
    {"scale w0", 16, {1000, -500, 0}, 0, 0, 0, 0, 0, {2, 4, 6}, {2, 4, 6}},
    {"scale w255", 16, {1000, -500, 0}, 0, 0, 0, 0, 255, {2, 4, 6}, {3.9921875f, 2.0078125f, 6}},
    {"scale w128", 16, {1000, -500, 0}, 0, 0, 0, 0, 128, {2, 4, 6}, {3, 3, 6}},
    // Each line of the shear uses the value the line above just wrote.
    {"shear w0", 169, {500, 1000, -1000}, 0, 0, 0, 0, 0, {1, 2, 3}, {1, 2, 3}},
    {"shear w128", 169, {500, 1000, -1000}, 0, 0, 0, 0, 128, {1, 2, 3}, {1.5f, 2.75f, 1.625f}},
    {"shear w255", 169, {500, 1000, -1000}, 0, 0, 0, 0, 255, {1, 2, 3}, {1.99609375f, 3.9882965f, -0.9727172f}},
    {"cross-scale w0", 168, {500, 1000, -1000}, 0, 0, 0, 0, 0, {1, 2, 3}, {1, 2, 3}},
    {"cross-scale w128", 168, {500, 1000, -1000}, 0, 0, 0, 0, 128, {1, 2, 3}, {1.5f, 3.5f, -2.25f}},
    {"cross-scale w255", 168, {500, 1000, -1000}, 0, 0, 0, 0, 255, {1, 2, 3}, {1.99609375f, 5.976593f, -14.859741f}},
    // 90 degrees about z turns (1, 0, 0) toward (0, -1, 0), 255/256 of the way.
    {"rotate z w255", 17, {900, 0}, 0, 0, 0, 0, 255, {1, 0, 0}, {1 - kK, -kK, 0}},
    {"rotate z w0", 17, {900, 0}, 0, 0, 0, 0, 0, {1, 0, 0}, {1, 0, 0}},
    // About y through (1, 0, 1): (2, 5, 1) goes to (1, 5, 0), half way.
    {"rotate y pivot w128", 17, {900, 1, 1000, 0, 1000}, 0, 0, 0, 0, 128, {2, 5, 1}, {1.5f, 5, 0.5f}},
    // 180 degrees about x through (0, 1, 0): (7, 3, 2) goes to (7, -1, -2).
    {"rotate x pivot w255", 17, {1800, 2, 0, 1000, 0}, 0, 0, 0, 0, 255, {7, 3, 2}, {7, 3 - 4 * kK, 2 - 4 * kK}},
    {"rotate axis 3", 17, {900, 3}, 0, 0, 0, 0, 255, {1, 2, 3}, {1, 2, 3}},
    // The box [-1, 1] in every axis.
    {"clamp w0", 159, {0, 0, 0, 1000, 1000, 1000}, 0, 0, 0, 0, 0, {3, -5, 0.5f}, {3, -5, 0.5f}},
    {"clamp w128", 159, {0, 0, 0, 1000, 1000, 1000}, 0, 0, 0, 0, 128, {3, -5, 0.5f}, {2, -3, 0.5f}},
    {"clamp w255", 159, {0, 0, 0, 1000, 1000, 1000}, 0, 0, 0, 0, 255, {3, -5, 0.5f}, {1.0078125f, -1.015625f, 0.5f}},
    // k = 4 throws x from 3 past the top face to -5, and the bottom-face
    // test then sees -5: lerp(-5, -1, 4) = 11.
    {"clamp w1024", 159, {0, 0, 0, 1000, 1000, 1000}, 0, 0, 0, 0, 1024, {3, 0, 0}, {11, 0, 0}},
    {"clamp off-centre box", 159, {1000, 0, 0, 500, 500, 500}, 0, 0, 0, 0, 128, {0, 0, 0}, {0.25f, 0, 0}},
    // SineScale on a 2 x 2 grid; the mask is not used (weight 0 here).
    {"sine columns", 55, {500, 0, 1, 0, 0, 0, 0}, 2, 2, 0, 1, 0, {2, -4, 1}, {3, -6, 1.5f}},
    {"sine columns abs", 55, {500, 0, 1, 0, 0, 0, 1}, 2, 2, 0, 1, 0, {2, -4, 1}, {1, -2, 0.5f}},
    {"sine rows", 55, {500, 1000, 1, 1, 0, 0, 0}, 2, 2, 1, 0, 255, {1, 1, 1}, {2, 2, 2}},
    // Phase 2 is two radians: 1 + 0.5 sin 2 = 1.4546487.
    {"sine phase as given", 55, {500, 0, 0, 0, 2, 0, 0}, 2, 2, 0, 0, 255, {2, 0, 0}, {2.9092974f, 0, 0}},
    {"sine amplitudes 0", 55, {0, 0, 3, 5, 10, 20, 0}, 2, 2, 1, 1, 255, {1, 2, 3}, {1, 2, 3}},
    {"sine mode 2", 55, {500, 1000, 1, 1, 0, 0, 2}, 2, 2, 1, 1, 255, {1, 2, 3}, {1, 2, 3}},
    {"sine no rows", 55, {500, 0, 1, 0, 0, 0, 0}, 2, 0, 0, 1, 255, {2, -4, 1}, {2, -4, 1}},
    // Twist (array walk).
    {"twist z 90", 42, {90, 0}, 0, 0, 0, 0, 255, {1, 0, 5}, {0, -1, 5}},
    // One radian from the rate: 0.5 rad per unit at z = 2.
    {"twist z rate", 42, {0, 0, 0, 0, 0, 500}, 0, 0, 0, 0, 255, {1, 0, 2}, {0.5403023f, -0.8414710f, 2}},
    {"twist y pivot", 42, {180, 1, 1000, 0, 1000}, 0, 0, 0, 0, 255, {2, 3, 1}, {0, 3, 1}},
    {"twist x 90", 42, {90, 2}, 0, 0, 0, 0, 255, {4, 1, 0}, {4, 0, -1}},
    {"twist axis -1", 42, {90, -1}, 0, 0, 0, 0, 255, {4, 1, 0}, {4, 1, 0}},
    // Texture modifiers.
    {"scroll", 21, {250, -500}, 0, 0, 0, 0, 255, {0, 0, 0, 0.5f, 0.5f}, {0, 0, 0, 0.75f, 0}},
    {"repeat", 28, {3, -2}, 0, 0, 0, 0, 255, {0, 0, 0, 0.5f, 0.25f}, {0, 0, 0, 1.5f, -0.5f}},
    {"mirror u", 22, {0}, 0, 0, 0, 0, 255, {0, 0, 0, 0.3f, 0.7f}, {0, 0, 0, -0.3f, 0.7f}},
    {"mirror v", 22, {5}, 0, 0, 0, 0, 255, {0, 0, 0, 0.3f, 0.7f}, {0, 0, 0, 0.3f, -0.7f}},
    // Waves over n = W + 1 = 4 columns: column 1 is a quarter period in.
    {"wave mode 0", 20, {500, 250, 0, 0, 0}, 3, 0, 0, 1, 255, {0, 0, 0, 0.1f, 0.2f}, {0, 0, 0, 0.1f, 0.7f}},
    {"wave mode 1", 20, {500, 250, 0, 0, 1}, 3, 0, 0, 1, 255, {0, 0, 0, 0.1f, 0.2f}, {0, 0, 0, 0.6f, 0.2f}},
    // Rows divide by the column count too: row 1 of 2 is a quarter period.
    {"wave rows over columns", 20, {500, 250, 0, 0, 0}, 3, 1, 1, 0, 255, {0, 0, 0, 0.1f, 0.2f}, {0, 0, 0, 0.35f, 0.2f}},
    {"wave phase as given", 20, {500, 0, 2, 0, 1}, 3, 0, 0, 0, 255, {0, 0, 0, 0.1f, 0.2f}, {0, 0, 0, 0.5546487f, 0.2f}},
    // Zoom on a 3 x 3 grid: cells 1, 2 = 0 put the centre at grid (2, 2),
    // texture (0.5, 0.5). Radius 2, amount 32 (factor 2 at the centre).
    {"zoom centre", 19, {0, 0, 2, 32}, 3, 3, 2, 2, 255, {0, 0, 0, 0.75f, 0.25f}, {0, 0, 0, 1, 0}},
    {"zoom one cell out", 19, {0, 0, 2, 32}, 3, 3, 2, 3, 255, {0, 0, 0, 0.75f, 0.25f}, {0, 0, 0, 0.875f, 0.125f}},
    {"zoom amount 16", 19, {0, 0, 2, 16}, 3, 3, 2, 2, 255, {0, 0, 0, 0.75f, 0.25f}, {0, 0, 0, 0.875f, 0.125f}},
    {"zoom negative radius", 19, {0, 0, -2, 32}, 3, 3, 2, 3, 255, {0, 0, 0, 0.75f, 0.25f}, {0, 0, 0, 1.125f, -0.125f}},
    // Centre column trunc(1500 * 3 / 3000) + 2 = 3, row trunc(4500 / -4000) + 2 = 1.
    {"zoom moved centre", 19, {1500, 1500, 2, 32}, 3, 3, 1, 3, 255, {0, 0, 0, 1, 0.5f}, {0, 0, 0, 1.25f, 0.75f}},
    {"zoom centre truncated", 19, {999, 0, 2, 32}, 3, 3, 2, 2, 255, {0, 0, 0, 0.75f, 0.25f}, {0, 0, 0, 1, 0}},
    {"zoom outside radius", 19, {0, 0, 2, 32}, 3, 3, 0, 0, 255, {0, 0, 0, 0.75f, 0.25f}, {0, 0, 0, 0.75f, 0.25f}},
    {"zoom centre off grid", 19, {6000, 0, 2, 32}, 3, 3, 2, 2, 255, {0, 0, 0, 0.75f, 0.25f}, {0, 0, 0, 0.75f, 0.25f}},
    {"zoom centre before grid", 19, {-3000, 0, 2, 32}, 3, 3, 2, 2, 255, {0, 0, 0, 0.75f, 0.25f}, {0, 0, 0, 0.75f, 0.25f}},
    {"zoom radius 0", 19, {0, 0, 0, 32}, 3, 3, 2, 2, 255, {0, 0, 0, 0.75f, 0.25f}, {0, 0, 0, 0.75f, 0.25f}},
    // Swirl: one cell from the centre at radius 2, sin(pi / 2) = 1, so the
    // angle is cell 4 / 1000 radians: 1 rad, then 0.015 rad.
    {"swirl 1 rad", 18, {0, 0, 2, 1000, 1}, 3, 3, 2, 3, 255, {0, 0, 0, 0.75f, 0.5f}, {0, 0, 0, 0.6350756f, 0.2896323f}},
    {"swirl strength 15", 18, {0, 0, 2, 15, 1}, 3, 3, 2, 3, 255, {0, 0, 0, 0.75f, 0.5f}, {0, 0, 0, 0.7499719f, 0.4962501f}},
    {"swirl at the radius", 18, {0, 0, 2, 1000, 1}, 3, 3, 2, 0, 255, {0, 0, 0, 0.25f, 0.5f}, {0, 0, 0, 0.25f, 0.5f}},
    {"swirl radius 0", 18, {0, 0, 0, 1000, 1}, 3, 3, 2, 3, 255, {0, 0, 0, 0.75f, 0.5f}, {0, 0, 0, 0.75f, 0.5f}},
};

TEST_F(VertexModifierTest, EachModifierMovesAVertexAsWorkedOut) {
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.what);
    Grid(t.columns, t.rows, t.r, t.c, t.in, t.weight);
    RunModifier(t.type, t.cells);
    const MeshVertex& v = WorkMesh().vertices[t.r * (t.columns + 1) + t.c];
    EXPECT_NEAR(v.x, t.out.x, 1e-5);
    EXPECT_NEAR(v.y, t.out.y, 1e-5);
    EXPECT_NEAR(v.z, t.out.z, 1e-5);
    EXPECT_NEAR(v.u, t.out.u, 1e-6);
    EXPECT_NEAR(v.v, t.out.v, 1e-6);
  }
}

TEST_F(VertexModifierTest, MirrorTwiceRestores) {
  Grid(0, 0, 0, 0, {0, 0, 0, 0.3f, -0.7f}, 255);
  for (int axis : {0, 1}) {
    RunModifier(22, {axis});
    RunModifier(22, {axis});
  }
  EXPECT_EQ(WorkMesh().vertices[0].u, 0.3f);
  EXPECT_EQ(WorkMesh().vertices[0].v, -0.7f);
}

TEST_F(VertexModifierTest, SphereSelectWritesTheMask) {
  // One vertex; its mask entry starts at 40. Cells: mode, centre x y z,
  // diameter, peak - 255, profile. Centre 0 and diameter 4000 (R = 2)
  // unless stated.
  struct SphereCase {
    const char* what;
    std::array<int, 7> cells;
    Point at;
    int weight;
  };
  const SphereCase cases[] = {
      // trunc(exp(1) x 255) = trunc(693.159)
      {"profile 2 at the centre", {0, 0, 0, 0, 4000, 0, 2}, {0, 0, 0}, 693},
      {"profile 2 capped", {0, 0, 0, 0, 4000, 300, 2}, {0, 0, 0}, 1255},
      {"profile 0 half way", {0, 0, 0, 0, 4000, 0, 0}, {1, 0, 0}, 127},       // 0.5 x 255
      {"profile 0 capped", {0, 0, 0, 0, 4000, 300, 0}, {1, 0, 0}, 255},       // 0.5 x 555
      {"profile 0 h 0.75", {0, 0, 0, 0, 4000, 0, 0}, {0.5f, 0, 0}, 191},      // 191.25
      {"profile 1 h 0.75", {0, 0, 0, 0, 4000, 0, 1}, {0.5f, 0, 0}, 217},      // 255 (sin(pi/4)/2 + 1/2)
      {"profile 3", {0, 0, 0, 0, 4000, 0, 3}, {1, 0, 0}, 255},
      {"unknown profile inside", {0, 0, 0, 0, 4000, 0, 7}, {1, 0, 0}, 40},
      {"mode 0 exactly at R", {0, 0, 0, 0, 4000, 0, 3}, {2, 0, 0}, 0},
      {"mode 0 outside (cell 5 is a diameter)", {0, 0, 0, 0, 2000, 0, 3}, {1.5f, 0, 0}, 0},
      {"mode 1 at R keeps", {1, 0, 0, 0, 4000, 0, 3}, {2, 0, 0}, 40},
      {"mode 1 inside", {1, 0, 0, 0, 4000, 0, 3}, {1, 0, 0}, 255},
      {"mode 2 inside", {2, 0, 0, 0, 4000, 0, 3}, {1, 0, 0}, 0},
      {"mode 2 outside", {2, 0, 0, 0, 4000, 0, 3}, {3, 0, 0}, 40},
      {"mode 3", {3, 0, 0, 0, 4000, 0, 3}, {1, 0, 0}, 40},
      {"mode -1", {-1, 0, 0, 0, 4000, 0, 3}, {1, 0, 0}, 40},
      // Centre (1, 2, -1), R = 1: distance 0.5, h = 0.5.
      {"off-centre sphere", {0, 1000, 2000, -1000, 2000, 0, 0}, {1, 2.5f, -1}, 127},
  };
  for (const SphereCase& t : cases) {
    SCOPED_TRACE(t.what);
    Grid(0, 0, 0, 0, t.at, 40);
    const auto& k = t.cells;
    RunModifier(162, {k[0], k[1], k[2], k[3], k[4], k[5], k[6]});
    EXPECT_EQ(WorkMesh().mask[0], t.weight);
  }
}

TEST_F(VertexModifierTest, SpinQuadsTurnsEachWholeQuadAboutItsCentre) {
  WorkMeshState& m = WorkMesh();
  // Two unit quads centred on (10, 20) and (0, 0), corners (-,-) (+,-)
  // (+,+) (-,+); two stray vertices after them.
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int q = 0; q < 2; ++q)
    for (int i = 0; i < 4; ++i)
      m.vertices[q * 4 + i] = At(corners[i][0] + (q ? 0 : 10), corners[i][1] + (q ? 0 : 20), 3);
  m.vertices[8] = At(5, 6, 7);
  m.vertices[9] = At(8, 9, 1);
  m.vertex_count = 10;

  RunModifier(41, {90, 0, 90});
  // Quad 0 (wobble x sin 0 = 0): 90 degrees about z, (dx, dy) -> (dy, -dx).
  const float first[4][2] = {{9, 21}, {9, 19}, {11, 19}, {11, 21}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(m.vertices[i].x, first[i][0], 1e-5) << i;
    EXPECT_NEAR(m.vertices[i].y, first[i][1], 1e-5) << i;
    EXPECT_EQ(m.vertices[i].z, 3.0f);
  }
  // Quad 1 at q = 4: 90 + 90 sin(4 / 30) degrees (real division).
  const double a = (90 + 90 * std::sin(4.0 / 30)) * 3.141592653589793 / 180;  // 101.96 degrees
  for (int i = 0; i < 4; ++i) {
    const double dx = corners[i][0], dy = corners[i][1];
    EXPECT_NEAR(m.vertices[4 + i].x, std::cos(a) * dx + std::sin(a) * dy, 1e-5) << i;
    EXPECT_NEAR(m.vertices[4 + i].y, std::cos(a) * dy - std::sin(a) * dx, 1e-5) << i;
  }
  // The two vertices after the last whole quad stay.
  EXPECT_EQ(m.vertices[8].x, 5.0f);
  EXPECT_EQ(m.vertices[9].y, 9.0f);

  // Axis 1 turns x and z about (cx, cz), cz taken from vertices q and q + 2.
  m.vertices[0] = At(0, 0, 0);
  m.vertices[1] = At(2, 0, 0);
  m.vertices[2] = At(2, 0, 4);
  m.vertices[3] = At(0, 8, 4);
  m.vertex_count = 4;
  RunModifier(41, {180, 1, 0});  // centre (1, _, 2): x -> 2 - x, z -> 4 - z
  EXPECT_NEAR(m.vertices[0].x, 2, 1e-5);
  EXPECT_NEAR(m.vertices[0].z, 4, 1e-5);
  EXPECT_NEAR(m.vertices[2].x, 0, 1e-5);
  EXPECT_NEAR(m.vertices[2].z, 0, 1e-5);
  EXPECT_EQ(m.vertices[3].y, 8.0f);

  RunModifier(41, {90, 3, 0});  // no such axis
  EXPECT_NEAR(m.vertices[0].x, 2, 1e-5);
}

TEST_F(VertexModifierTest, WalksStayInsideTheArrays) {
  WorkMeshState& m = WorkMesh();
  const int last = kWorkMeshVertices - 1;
  // A count past the array: the array walks stop at its end.
  m.vertex_count = INT_MAX;
  m.vertices[last] = MeshVertex{};
  RunModifier(21, {1000, 0});
  EXPECT_EQ(m.vertices[last].u, 1.0f);
  // Grid sizes past the array (a stale or odd generator value): the grid
  // walk covers 512 x 512 vertices and no more.
  m.grid_columns = m.grid_rows = 100000;
  for (int i = 0; i < kVertexMaskSide * kVertexMaskSide; ++i) m.mask[i] = 256;
  RunModifier(15, {1000, 0, 0});
  EXPECT_EQ(m.vertices[last].x, 1.0f);
  // Every modifier over the oversized mesh, for the bounds alone.
  for (int type : {15, 16, 17, 18, 19, 20, 21, 22, 28, 41, 42, 55, 159, 162, 168, 169})
    RunModifier(type, {100, 1, 50, 20, 300, 40, 2, 0});
  // Negative counts and grids visit nothing.
  m.vertex_count = -7;
  m.grid_columns = -3;
  m.vertices[0] = MeshVertex{};
  RunModifier(21, {1000, 0});
  RunModifier(15, {1000, 0, 0});
  RunModifier(41, {90, 0, 0});
  EXPECT_EQ(m.vertices[0].u, 0.0f);
  EXPECT_EQ(m.vertices[0].x, 0.0f);
}

// What the Primary saw once its chain had run: that is what it draws.
MeshVertex g_after_chain[25];
uint32_t g_stage1_colour_op_after_chain = 0;

void ChainPrimary() {
  WorkMeshState& m = WorkMesh();
  m.grid_columns = m.grid_rows = 4;
  for (int r = 0; r <= 4; ++r)
    for (int c = 0; c <= 4; ++c) m.vertices[r * 5 + c] = At(float(c), float(r), 0);
  m.vertex_count = 25;
  RunModifierChain();
  for (int i = 0; i < 25; ++i) g_after_chain[i] = m.vertices[i];
  g_stage1_colour_op_after_chain = RenderDevice().state().stage[1][D3DTSS_COLOROP];
}

TEST_F(VertexModifierTest, ChainStartsFullAndComposesInRowOrder) {
  Interpreter().table[kChainPrimaryType].handler = &ChainPrimary;
  // A mask left at 0 by an earlier chain: the new chain starts from 255.
  for (int i = 0; i < kVertexMaskSide * kVertexMaskSide; ++i) WorkMesh().mask[i] = 0;
  {
    SheetBuilder sheet;
    sheet.row(kChainPrimaryType);
    sheet.row(15, {{1, 1000}});
    sheet.row(0);
    Load(sheet);
    RunFrame();
  }
  for (int i = 0; i < 25; ++i) EXPECT_FLOAT_EQ(g_after_chain[i].x, float(i % 5) + kK) << i;

  // Select a unit sphere (diameter 2000) about grid point (2, 2): only the
  // centre is strictly inside, its four neighbours sit exactly at R. Lift
  // the selection, invert the mask and push the rest along x.
  SheetBuilder sheet;
  sheet.row(kChainPrimaryType);
  sheet.row(162, {{1, 0}, {2, 2000}, {3, 2000}, {4, 0}, {5, 2000}, {7, 3}});
  sheet.row(15, {{3, 1000}});
  sheet.row(164);
  sheet.row(15, {{1, 1000}});
  sheet.row(0);
  Load(sheet);
  RunFrame();
  for (int i = 0; i < 25; ++i) {
    const bool centre = i == 12;
    EXPECT_FLOAT_EQ(g_after_chain[i].z, centre ? kK : 0.0f) << i;
    EXPECT_FLOAT_EQ(g_after_chain[i].x, float(i % 5) + (centre ? 0.0f : kK)) << i;
  }
}

TEST_F(VertexModifierTest, TextureStageSetsTheStageOperations) {
  const DeviceState& s = device_state();
  // Cell 4 = 0..9: the colour and the alpha operation.
  const uint32_t ops[10] = {D3DTOP_MODULATE,    D3DTOP_MODULATE2X, D3DTOP_MODULATE4X,
                            D3DTOP_ADD,         D3DTOP_ADDSIGNED,  D3DTOP_ADDSIGNED2X,
                            D3DTOP_SUBTRACT,    D3DTOP_ADDSMOOTH,  D3DTOP_MODULATEALPHA_ADDCOLOR,
                            D3DTOP_DOTPRODUCT3};
  for (int op = 0; op < 10; ++op) {
    SCOPED_TRACE(op);
    RunModifier(51, {1, 5, 0, op});
    EXPECT_EQ(s.stage[1][D3DTSS_COLOROP], ops[op]);
    EXPECT_EQ(s.stage[1][D3DTSS_ALPHAOP], ops[op]);
    EXPECT_EQ(s.stage[1][D3DTSS_TEXTURETRANSFORMFLAGS], D3DTTFF_COUNT2);
    EXPECT_EQ(s.stage[1][D3DTSS_TEXCOORDINDEX], 0u);
    EXPECT_EQ(s.textures[1], Render().texture_slots[5]);
  }
  // Coordinates: 1 reflection vector, 2 sphere map, others leave the index.
  RunModifier(51, {2, 6, 1, 0});
  EXPECT_EQ(s.stage[2][D3DTSS_TEXCOORDINDEX], D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
  RunModifier(51, {2, 6, 2, 0});
  EXPECT_EQ(s.stage[2][D3DTSS_TEXCOORDINDEX], D3DTSS_TCI_SPHEREMAP);
  RunModifier(51, {2, 6, 3, 0});
  EXPECT_EQ(s.stage[2][D3DTSS_TEXCOORDINDEX], D3DTSS_TCI_SPHEREMAP);
  // Texture -1 is grab texture 2.
  RunModifier(51, {2, -1, 0, 0});
  EXPECT_EQ(s.textures[2], Render().grab[2]);

  // 10: environment bump mapping over the stage below.
  const uint32_t alpha_op_before = s.stage[3][D3DTSS_ALPHAOP];
  RunModifier(51, {3, 7, 0, 10});
  EXPECT_EQ(s.stage[2][D3DTSS_COLOROP], D3DTOP_MODULATE);
  EXPECT_EQ(s.stage[2][D3DTSS_COLORARG1], D3DTA_TEXTURE);
  EXPECT_EQ(s.stage[2][D3DTSS_COLORARG2], D3DTA_DIFFUSE);
  EXPECT_EQ(s.stage[2][D3DTSS_ALPHAOP], D3DTOP_SELECTARG1);
  EXPECT_EQ(s.stage[2][D3DTSS_ALPHAARG1], D3DTA_TEXTURE);
  EXPECT_EQ(s.stage[3][D3DTSS_COLOROP], D3DTOP_BUMPENVMAP);
  EXPECT_EQ(s.stage[3][D3DTSS_COLORARG1], D3DTA_TEXTURE);
  EXPECT_EQ(s.stage[3][D3DTSS_COLORARG2], D3DTA_CURRENT);
  EXPECT_EQ(s.stage[3][D3DTSS_ALPHAOP], alpha_op_before);
  EXPECT_EQ(s.stage[3][D3DTSS_BUMPENVMAT00], std::bit_cast<uint32_t>(1.0f));
  EXPECT_EQ(s.stage[3][D3DTSS_BUMPENVMAT01], std::bit_cast<uint32_t>(0.0f));
  EXPECT_EQ(s.stage[3][D3DTSS_BUMPENVMAT10], std::bit_cast<uint32_t>(0.0f));
  EXPECT_EQ(s.stage[3][D3DTSS_BUMPENVMAT11], std::bit_cast<uint32_t>(1.0f));
  EXPECT_EQ(s.textures[3], Render().texture_slots[7]);

  // 11: modulate the texture by the vertex colour.
  RunModifier(51, {4, 7, 0, 11});
  EXPECT_EQ(s.stage[4][D3DTSS_COLOROP], D3DTOP_MODULATE);
  EXPECT_EQ(s.stage[4][D3DTSS_COLORARG1], D3DTA_TEXTURE);
  EXPECT_EQ(s.stage[4][D3DTSS_COLORARG2], D3DTA_DIFFUSE);

  // 10 and 11 need a stage below; other operations change no operation.
  const auto stage0 = s.stage[0];
  RunModifier(51, {0, 5, 0, 10});
  RunModifier(51, {0, 5, 0, 11});
  EXPECT_EQ(s.stage[0][D3DTSS_COLOROP], stage0[D3DTSS_COLOROP]);
  EXPECT_EQ(s.stage[0][D3DTSS_COLORARG2], stage0[D3DTSS_COLORARG2]);
  EXPECT_EQ(s.stage[0][D3DTSS_ALPHAOP], stage0[D3DTSS_ALPHAOP]);
  const uint32_t op1 = s.stage[1][D3DTSS_COLOROP];
  RunModifier(51, {1, 5, 0, 12});
  RunModifier(51, {1, 5, 0, -1});
  EXPECT_EQ(s.stage[1][D3DTSS_COLOROP], op1);

  // Stages outside 0..7 do nothing at all.
  const auto stages = s.stage;
  const auto textures = s.textures;
  RunModifier(51, {8, 9, 1, 3});
  RunModifier(51, {-1, 9, 1, 3});
  EXPECT_EQ(s.stage, stages);
  EXPECT_EQ(s.textures, textures);
}

TEST_F(VertexModifierTest, TextureStageLastsForThePrimaryThatRanIt) {
  Interpreter().table[kChainPrimaryType].handler = &ChainPrimary;
  SheetBuilder sheet;
  sheet.row(kChainPrimaryType);
  sheet.row(51, {{1, 1}, {2, 5}, {4, 3}});
  sheet.row(0);
  Load(sheet);
  RunFrame();
  EXPECT_EQ(g_stage1_colour_op_after_chain, D3DTOP_ADD);
  EXPECT_EQ(device_state().stage[1][D3DTSS_COLOROP], D3DTOP_DISABLE);
}

}  // namespace
}  // namespace mg::test
