#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/mesh_slots.h"
#include "geometry/work_mesh.h"
#include "render/mesh_accumulation.h"
#include "render/vertex_mask.h"
#include "support/engine_fixture.h"

namespace mg::test {
namespace {

class MeshTest : public EngineTest {
 protected:
  // A flat grid of W x H cells in the z = 0 plane, spacing 1, with its
  // indices built the shared way.
  void FlatGrid(int w, int h) {
    WorkMeshState& m = WorkMesh();
    m.grid_columns = w;
    m.grid_rows = h;
    for (int r = 0; r <= h; ++r)
      for (int c = 0; c <= w; ++c) m.vertices[r * (w + 1) + c] = MeshVertex{float(c), float(r), 0, 0, 0, 0, 0, 0, 0};
    m.vertex_count = (w + 1) * (h + 1);
    BuildGridIndices();
    m.index_count = 6 * w * h;
    m.primitive_count = 2 * w * h;
  }
  const MeshSlot& Slot(int s) { return MeshSlots().slots[s]; }
  void RunRows(const SheetBuilder& sheet) {
    Load(sheet);
    RunFrame();
  }
};

TEST_F(MeshTest, GridIndicesSplitEachCellIntoTwoTriangles) {
  FlatGrid(2, 1);
  // a = c, b = 3 + c for the one row of two cells.
  const uint32_t expected[] = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(WorkMesh().indices[i], expected[i]) << i;
}

TEST_F(MeshTest, NormalsFollowTheNeighbourRules) {
  // A flat grid faces +z under the open rule (x cross y), edges included.
  FlatGrid(3, 2);
  ComputeGridNormals(NeighbourRule::Open);
  for (int i = 0; i < WorkMesh().vertex_count; ++i) {
    const MeshVertex& v = WorkMesh().vertices[i];
    EXPECT_FLOAT_EQ(v.nz, 1.0f) << i;
    EXPECT_FLOAT_EQ(v.nx, 0.0f) << i;
  }
  // Degenerate: every vertex at one point gives (0, 0, 0).
  for (int i = 0; i < WorkMesh().vertex_count; ++i) WorkMesh().vertices[i] = MeshVertex{};
  ComputeGridNormals(NeighbourRule::Tube);
  EXPECT_EQ(WorkMesh().vertices[5].nz, 0.0f);
}

TEST_F(MeshTest, ClosedRuleBorrowsTheRingInsideThePole) {
  // W = H = 4; give each vertex a distinct position so the differences
  // show which points were taken.
  WorkMeshState& m = WorkMesh();
  m.grid_columns = m.grid_rows = 4;
  auto p = [](int c, int r) { return MeshVertex{float(c * c), float(r * 7 + c), float(r * r * 3 - c), 0, 0, 0, 0, 0, 0}; };
  for (int r = 0; r <= 4; ++r)
    for (int c = 0; c <= 4; ++c) m.vertices[r * 5 + c] = p(c, r);
  ComputeGridNormals(NeighbourRule::Closed);
  // At (c 0, r 0): T0 = -(P(3,1) - P(1,1)), T1 = P(0,1) - P(2,1).
  auto diff = [](MeshVertex a, MeshVertex b) { return std::array<float, 3>{a.x - b.x, a.y - b.y, a.z - b.z}; };
  auto t0 = diff(p(3, 1), p(1, 1));
  for (float& x : t0) x = -x;
  const auto t1 = diff(p(0, 1), p(2, 1));
  std::array<float, 3> n{t0[1] * t1[2] - t0[2] * t1[1], t0[2] * t1[0] - t0[0] * t1[2], t0[0] * t1[1] - t0[1] * t1[0]};
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  EXPECT_NEAR(m.vertices[0].nx, n[0] / len, 1e-6);
  EXPECT_NEAR(m.vertices[0].ny, n[1] / len, 1e-6);
  EXPECT_NEAR(m.vertices[0].nz, n[2] / len, 1e-6);
}

TEST_F(MeshTest, TubeSeamVerticesShareTheirNormal) {
  // A cylinder-like tube: column W coincides with column 0.
  WorkMeshState& m = WorkMesh();
  const int w = 8, h = 2;
  m.grid_columns = w;
  m.grid_rows = h;
  for (int r = 0; r <= h; ++r)
    for (int c = 0; c <= w; ++c) {
      const float a = float(c % w) * 2 * 3.14159265f / w;
      m.vertices[r * (w + 1) + c] = MeshVertex{std::cos(a), float(r), std::sin(a), 0, 0, 0, 0, 0, 0};
    }
  ComputeGridNormals(NeighbourRule::Tube);
  for (int r = 0; r <= h; ++r) {
    const MeshVertex& first = m.vertices[r * (w + 1)];
    const MeshVertex& seam = m.vertices[r * (w + 1) + w];
    EXPECT_FLOAT_EQ(first.nx, seam.nx) << r;
    EXPECT_FLOAT_EQ(first.nz, seam.nz) << r;
    EXPECT_GT(std::fabs(first.nx), 0.9f) << r;  // radial at angle 0
  }
}

TEST_F(MeshTest, BoxFacesTakeTheirEdgeRowNormalsFromTheRowsInside) {
  // Two stacked faces of 2 x 3 cells (rows 0..3 and 4..7), bent so that
  // every row gets its own normal under the open rule.
  WorkMeshState& m = WorkMesh();
  const int w = 2, rows = 8;
  m.grid_columns = w;
  m.grid_rows = rows - 1;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c <= w; ++c)
      m.vertices[r * (w + 1) + c] = MeshVertex{float(c), float(r), float(r * r) * 0.1f, 0, 0, 0, 0, 0, 0};
  const FaceRange faces[] = {{0, 4 * (w + 1) - 1}, {4 * (w + 1), 8 * (w + 1) - 1}};
  ComputeGridNormals(NeighbourRule::Open);
  std::vector<float> open_ny(rows);
  for (int r = 0; r < rows; ++r) open_ny[r] = m.vertices[r * (w + 1) + 1].ny;
  ComputeBoxNormals(faces);
  // Face rows: 0..3 and 4..7. First rows copy the second, last rows the one above.
  const int source_row[rows] = {1, 1, 2, 2, 5, 5, 6, 6};
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c <= w; ++c)
      EXPECT_FLOAT_EQ(m.vertices[r * (w + 1) + c].ny, open_ny[source_row[r]]) << r << "," << c;
  EXPECT_NE(open_ny[1], open_ny[2]);  // the rows really differ
}

TEST_F(MeshTest, StoreAndAppendSumTheCountsAndRebaseIndices) {
  SheetBuilder sheet;
  sheet.row(98, {{1, 3}});
  sheet.row(0);
  RunRows(sheet);  // before any generator: an empty mesh
  EXPECT_EQ(Slot(3).vertex_count, 0);
  EXPECT_EQ(Slot(3).index_count, 0);

  FlatGrid(2, 2);  // 9 vertices, 24 indices
  SheetBuilder store;
  store.row(98, {{1, 3}});
  store.row(107, {{1, 3}});
  store.row(0);
  RunRows(store);
  EXPECT_EQ(Slot(3).vertex_count, 18);
  EXPECT_EQ(Slot(3).primitive_count, 16);
  EXPECT_EQ(Slot(3).index_count, 48);
  EXPECT_EQ(WorkMesh().indices[0], 9u);  // the appended copy's indices stay rebased

  SheetBuilder bad;
  bad.row(98, {{1, 64}});
  bad.row(0);
  RunRows(bad);
  EXPECT_TRUE(sink_.saw("fillvb", "error"));
}

TEST_F(MeshTest, AccumulationAppendsAfterEveryCommandWhileOpen) {
  FlatGrid(1, 1);  // 4 vertices
  SheetBuilder sheet;
  sheet.row(109, {{1, 5}});  // open slot 5: not appended after itself
  sheet.row(29);             // three commands with handlers...
  sheet.row(43);
  sheet.row(44);
  sheet.row(110);            // closes before its own step runs
  sheet.row(29);
  sheet.row(0);
  RunRows(sheet);
  EXPECT_EQ(Slot(5).vertex_count, 12);
  EXPECT_EQ(AccumulationSlot(), -1);

  // Slot 0 opens but the per-command step never fills it; slot 100 is refused.
  SheetBuilder zero;
  zero.row(109, {{1, 0}});
  zero.row(29);
  zero.row(109, {{1, 100}});
  zero.row(0);
  RunRows(zero);
  EXPECT_EQ(Slot(0).vertex_count, 0);
  EXPECT_TRUE(sink_.saw("addvb", "error"));
  EXPECT_EQ(AccumulationSlot(), 0);
}

TEST_F(MeshTest, AppendingStopsAtTheVertexLimitWithCountsUnchanged) {
  FlatGrid(255, 255);  // 65536 vertices exactly
  AppendMeshToSlot(2);
  EXPECT_EQ(Slot(2).vertex_count, 65536);
  FlatGrid(1, 1);
  AppendMeshToSlot(2);
  EXPECT_EQ(Slot(2).vertex_count, 65536);
  EXPECT_EQ(Slot(2).index_count, 6 * 255 * 255);
  AppendMeshToSlot(64);  // no such slot: ignored
  SheetBuilder reset;
  reset.row(108, {{1, 2}});
  reset.row(0);
  RunRows(reset);
  EXPECT_EQ(Slot(2).vertex_count, 0);
}

TEST_F(MeshTest, MaskCommandsCoverTheGridInUse) {
  WorkMeshState& m = WorkMesh();
  m.grid_columns = 4;
  m.grid_rows = 6;
  auto weight = [&](int r, int c) { return m.mask[r * kVertexMaskSide + c]; };
  FillVertexMask();
  EXPECT_EQ(weight(6, 4), 255);
  EXPECT_EQ(weight(7, 0), 0);  // outside the grid: untouched
  EXPECT_EQ(weight(0, 5), 0);
  SheetBuilder sheet;
  sheet.row(166, {{1, 2}, {2, 3}});  // columns 0, 2, 4 of rows 0, 3, 6
  sheet.row(0);
  Load(sheet);
  RunFrame();
  for (int r = 0; r <= 6; ++r)
    for (int c = 0; c <= 4; ++c)
      EXPECT_EQ(weight(r, c), (r % 3 == 0 && c % 2 == 0) ? 0 : 255) << r << "," << c;
}

// The fill, clear and invert rows as a sheet runs them, on a mask of
// distinct weights: each changes exactly the entries of the grid in use.
TEST_F(MeshTest, MaskRowsFillClearAndInvertTheGridInUse) {
  WorkMeshState& m = WorkMesh();
  m.grid_columns = 4;
  m.grid_rows = 6;
  auto start = [](int r, int c) { return 10 * r + c + 1; };  // distinct, 1..78
  struct Case { int type; int (*weight)(int start); };
  const Case kCases[] = {
      {165, [](int) { return 255; }},
      {163, [](int) { return 0; }},
      {164, [](int w) { return 255 - w; }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    for (int r = 0; r < 8; ++r)
      for (int col = 0; col < 8; ++col) m.mask[r * kVertexMaskSide + col] = start(r, col);
    SheetBuilder sheet;
    sheet.row(c.type);
    sheet.row(0);
    RunRows(sheet);
    for (int r = 0; r < 8; ++r)
      for (int col = 0; col < 8; ++col) {
        const bool inside = r <= 6 && col <= 4;
        EXPECT_EQ(m.mask[r * kVertexMaskSide + col], inside ? c.weight(start(r, col)) : start(r, col))
            << r << "," << col;
      }
  }
}

}  // namespace
}  // namespace mg::test
