// Spline paths on a device whose backend records draws and buffer writes:
// Catmull-Rom samples against hand-worked values, open and closed guards and
// their draws, the point counter under the interpreter's chain rule, curves
// stored for animation and a curve camera, and the array limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "geometry/mesh_slots.h"
#include "geometry/spline_paths.h"
#include "geometry/work_mesh.h"
#include "platform/gpu/d3d_constants.h"
#include "platform/gpu/matrix_math.h"
#include "render/render_context.h"
#include "sheet/animation.h"
#include "support/engine_fixture.h"
#include "support/null_backend.h"

namespace mg::test {
namespace {

using namespace gpu;

constexpr int kSpline = 123;
constexpr int kPoint = 122;
constexpr int kStore = 125;
constexpr int kAddsNothing = 34;  // a Modifier row without cells ends a chain adding no point

struct Drawn {
  DrawCall call;
  Matrix view, world;
  Material material;
  Texture* texture0 = nullptr;
  uint32_t colorvertex = 0, ambient_source = 0;
};

struct Written {
  Buffer* buffer;
  uint32_t offset;
  std::vector<MeshVertex> vertices;
};

class RecordingBackend final : public NullBackend {
 public:
  RecordingBackend(std::vector<Drawn>* draws, std::vector<Written>* writes)
      : draws_(draws), writes_(writes) {}
  void write_buffer(Buffer& buffer, uint32_t offset, const void* data, uint32_t bytes) override {
    Written w{&buffer, offset, std::vector<MeshVertex>(bytes / sizeof(MeshVertex))};
    std::memcpy(w.vertices.data(), data, w.vertices.size() * sizeof(MeshVertex));
    writes_->push_back(std::move(w));
  }
  void draw(const DeviceState& s, const DrawCall& call) override {
    draws_->push_back({call, s.view, s.world, s.material, s.textures[0], s.render[D3DRS_COLORVERTEX],
                       s.render[D3DRS_AMBIENTMATERIALSOURCE]});
  }

 private:
  std::vector<Drawn>* draws_;
  std::vector<Written>* writes_;
};

struct P3 {
  int x, y, z;  // thousandths
};

class SplinePathTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ReleaseRenderContext();
    ASSERT_TRUE(CreateRenderContext(
        std::make_unique<Device>(std::make_unique<RecordingBackend>(&draws_, &writes_))));
  }
  // A SplinePath row (cells 1..6) with its points, optionally ended by a row
  // that adds nothing.
  static void AddPath(SheetBuilder& sheet, int samples_minus_one, int shape,
                      const std::vector<P3>& points, bool terminated, int colour4 = 0,
                      int colour5 = 0, int colour6 = 0) {
    sheet.row(kSpline, {{1, samples_minus_one}, {3, shape}, {4, colour4}, {5, colour5}, {6, colour6}});
    for (const P3& p : points) sheet.row(kPoint, {{1, p.x}, {2, p.y}, {3, p.z}});
    if (terminated) sheet.row(kAddsNothing);
  }
  void Run(SheetBuilder& sheet) {
    sheet.row(0);
    draws_.clear();
    writes_.clear();
    Load(sheet);
    RunFrame();
  }
  // Writes to slot 0's vertex buffer in the last frame.
  std::vector<const Written*> SlotZeroWrites() const {
    std::vector<const Written*> out;
    for (const Written& w : writes_)
      if (w.buffer == MeshSlots().slots[0].vertices) out.push_back(&w);
    return out;
  }
  static void ExpectVertexAt(int i, double x, double y, double z) {
    const MeshVertex& v = WorkMesh().vertices[i];
    EXPECT_NEAR(v.x, x, 1e-6) << "vertex " << i;
    EXPECT_NEAR(v.y, y, 1e-6) << "vertex " << i;
    EXPECT_NEAR(v.z, z, 1e-6) << "vertex " << i;
  }
  void Clock(double ticks) { ShowClockStateRef().show_clock = ticks; }

  std::vector<Drawn> draws_;
  std::vector<Written> writes_;
};

// Three points of the tests below, in world units: (0, 0, 1), (1, 2, 1), (3, 0, 1).
const std::vector<P3> kThree = {{0, 0, 1000}, {1000, 2000, 1000}, {3000, 0, 1000}};

TEST(CatmullRom, PassesThroughItsInnerPointsWithCentralDifferenceTangents) {
  // Hand-worked with 0.5 (2 p1 + (p2 - p0) t + (2 p0 - 5 p1 + 4 p2 - p3) t^2
  // + (3 p1 - p0 - 3 p2 + p3) t^3).
  EXPECT_DOUBLE_EQ(CatmullRom(0, 0, 1, 3, 0.5), 0.375);
  EXPECT_DOUBLE_EQ(CatmullRom(0, 2, 0, 0, 0.25), 1.734375);
  EXPECT_DOUBLE_EQ(CatmullRom(3, 0, 1, 3, 0.25), -0.0546875);
  EXPECT_DOUBLE_EQ(CatmullRom(5, -2, 7, 1, 0), -2);
  EXPECT_DOUBLE_EQ(CatmullRom(5, -2, 7, 1, 1), 7);
  // Tangents at the ends are (p2 - p0) / 2 and (p3 - p1) / 2; at t = 0.5 for
  // (0, 0, 1, 3): 0.5 ((1) + 2 (0.5)(1) + 3 (0.25)(0)) = 1.
  const double h = 1e-6;
  auto slope = [&](double t) { return (CatmullRom(0, 0, 1, 3, t + h) - CatmullRom(0, 0, 1, 3, t - h)) / (2 * h); };
  EXPECT_NEAR(slope(0), 0.5, 1e-6);
  EXPECT_NEAR(slope(1), 1.5, 1e-6);
  EXPECT_NEAR(slope(0.5), 1.0, 1e-6);
}

TEST_F(SplinePathTest, OpenPathSamplesEachSegmentAndDrawsALineStrip) {
  // S = 4, three points, a chain ended by a row that adds nothing: K = 4.
  // Colour cell 4 = 256 spills into the alpha byte: 256 << 16 | 1.
  Material red{};
  red.Diffuse = {1, 0, 0, 1};
  RenderDevice().SetMaterial(red);
  SheetBuilder sheet;
  AddPath(sheet, 3, 0, kThree, true, 256, 0, 1);
  Run(sheet);
  EXPECT_EQ(Path().count, 4);
  EXPECT_EQ(Path().samples_per_segment, 4);
  // Vertices 0, 4, 8 lie on points 1, 2, 3; 12 on the repeated last point.
  ExpectVertexAt(0, 0, 0, 1);
  ExpectVertexAt(4, 1, 2, 1);
  ExpectVertexAt(8, 3, 0, 1);
  ExpectVertexAt(12, 3, 0, 1);
  // Segment 0 at t = 1/2 (p0 = p1 = point 1): x CR(0,0,1,3), y CR(0,0,2,0).
  ExpectVertexAt(2, 0.375, 1.125, 1);
  // Segment 1 at t = 1/4: x CR(0,1,3,3), y CR(0,2,0,0).
  ExpectVertexAt(5, 1.4765625, 1.734375, 1);
  EXPECT_EQ(WorkMesh().vertices[5].colour, 0x01000001u);

  // vertexCount = 4 (4 - 1) - 1 = 11: 12 vertices copied, 10 lines.
  ASSERT_EQ(draws_.size(), 1u);
  EXPECT_EQ(draws_[0].call.type, uint32_t(D3DPT_LINESTRIP));
  EXPECT_FALSE(draws_[0].call.indexed);
  EXPECT_EQ(draws_[0].call.start, 0u);
  EXPECT_EQ(draws_[0].call.primitive_count, 10u);
  EXPECT_EQ(draws_[0].colorvertex, 1u);
  EXPECT_EQ(draws_[0].ambient_source, uint32_t(D3DMCS_COLOR1));
  EXPECT_EQ(draws_[0].texture0, nullptr);
  EXPECT_EQ(draws_[0].material, Render().default_material);
  const auto slot = SlotZeroWrites();
  ASSERT_EQ(slot.size(), 1u);
  EXPECT_EQ(slot[0]->offset, 0u);
  ASSERT_EQ(slot[0]->vertices.size(), 12u);
  EXPECT_FLOAT_EQ(slot[0]->vertices[5].x, 1.4765625f);
  EXPECT_FLOAT_EQ(slot[0]->vertices[8].x, 3.0f);
}

TEST_F(SplinePathTest, ClosedPathWrapsRoundAndOtherShapesDrawNothing) {
  SheetBuilder sheet;
  AddPath(sheet, 3, 1, kThree, true);
  Run(sheet);
  // Element 0 is point 3: segment 0 at t = 1/4 has x CR(3, 0, 1, 3).
  EXPECT_NEAR(WorkMesh().vertices[1].x, -0.0546875, 1e-6);
  ExpectVertexAt(8, 3, 0, 1);
  ExpectVertexAt(12, 0, 0, 1);  // back on point 1, not drawn
  ASSERT_EQ(draws_.size(), 1u);
  EXPECT_EQ(draws_[0].call.type, uint32_t(D3DPT_TRIANGLEFAN));
  EXPECT_EQ(draws_[0].call.primitive_count, 9u);  // vertices 0..10

  // Shape 2 samples with closed guards and draws nothing.
  SheetBuilder other;
  AddPath(other, 3, 2, kThree, true);
  WorkMesh().vertices[12] = MeshVertex{};
  Run(other);
  EXPECT_TRUE(draws_.empty());
  ExpectVertexAt(12, 0, 0, 1);
  EXPECT_NEAR(WorkMesh().vertices[1].x, -0.0546875, 1e-6);
}

TEST_F(SplinePathTest, StoredLengthFollowsThePointCounterTheChainLeaves) {
  constexpr int kCurve = 7;
  constexpr float kUntouched = -99;
  struct Case {
    const char* what;
    bool terminated;
    int counter, copied, length;
  };
  // S = 9 and three points. The chain's last AddPathPoint runs once more
  // after the chain, unless a row that adds nothing ends it.
  const Case cases[] = {
      {"ended by a row adding nothing: K = 4", true, 4, 36, 9},
      {"ended by its last point: K = 5", false, 5, 45, 18},
  };
  for (const Case& c : cases) {
    for (int k = 0; k < 50; ++k) Curves().x[kCurve][k] = kUntouched;
    SheetBuilder sheet;
    AddPath(sheet, 8, 0, kThree, c.terminated);
    sheet.row(kStore, {{1, kCurve}});
    Run(sheet);
    EXPECT_EQ(Path().count, c.counter) << c.what;
    EXPECT_EQ(Curves().count[kCurve], c.length) << c.what;
    for (int k = 0; k < c.copied; ++k) {
      EXPECT_EQ(Curves().x[kCurve][k], WorkMesh().vertices[k].x) << c.what << " " << k;
      EXPECT_EQ(Curves().y[kCurve][k], WorkMesh().vertices[k].y) << c.what << " " << k;
      EXPECT_EQ(Curves().z[kCurve][k], WorkMesh().vertices[k].z) << c.what << " " << k;
    }
    EXPECT_EQ(Curves().x[kCurve][c.copied], kUntouched) << c.what;
    // The samples at S and 2 S lie on points 2 and 3.
    EXPECT_FLOAT_EQ(Curves().x[kCurve][9], 1.0f) << c.what;
    EXPECT_FLOAT_EQ(Curves().x[kCurve][18], 3.0f) << c.what;
  }
}

TEST_F(SplinePathTest, PathWithoutPointsDrawsNothingAndStoresMinusTwoS) {
  WorkMesh().vertices[0] = MeshVertex{5, 6, 7, 0, 0, 0, 0, 0, 0};
  SheetBuilder sheet;
  sheet.row(kSpline, {{1, 4}});
  sheet.row(kStore, {{1, 3}});
  Run(sheet);
  EXPECT_TRUE(draws_.empty());
  EXPECT_TRUE(SlotZeroWrites().empty());
  EXPECT_EQ(Path().count, 1);
  EXPECT_EQ(Curves().count[3], -10);  // (1 - 3) x 5
  ExpectVertexAt(0, 5, 6, 7);
  EXPECT_EQ(Curves().x[3][0], 5.0f);  // the stale vertices are copied
}

// An animation curve: time x = 0, 1, 2, 3 and value y = 0.5 + 2 x. Sampling
// is linear in the control values, so every sample keeps y = 0.5 + 2 x.
// S = 2 and the chain ends on its last point, so K = 6 and L = 6. Samples:
// x = 0, CR(0,0,1,2,1/2) = 0.4375, 1, 1.5, 2, CR(1,2,3,3,1/2) = 2.5625, 3.
class StoredCurveTest : public SplinePathTest {
 protected:
  static constexpr int kCurve = 12;
  void SetUp() override {
    SplinePathTest::SetUp();
    SheetBuilder sheet;
    AddPath(sheet, 1, 0, {{0, 500, 0}, {1000, 2500, 0}, {2000, 4500, 0}, {3000, 6500, 0}}, false);
    sheet.row(kStore, {{1, kCurve}});
    Run(sheet);
  }
};

TEST_F(StoredCurveTest, EvaluateCurveReadsTimeFromXAndTheValueFromY) {
  ASSERT_EQ(Curves().count[kCurve], 6);
  const float want_x[7] = {0, 0.4375f, 1, 1.5f, 2, 2.5625f, 3};
  for (int k = 0; k < 7; ++k) {
    EXPECT_FLOAT_EQ(Curves().x[kCurve][k], want_x[k]) << k;
    EXPECT_FLOAT_EQ(Curves().y[kCurve][k], 0.5f + 2 * want_x[k]) << k;
  }
  EXPECT_NEAR(EvaluateCurve(kCurve, 0.2f), 0.9f, 1e-6f);   // between samples 0 and 1
  EXPECT_NEAR(EvaluateCurve(kCurve, 1.25f), 3.0f, 1e-6f);  // between samples 2 and 3
  EXPECT_NEAR(EvaluateCurve(kCurve, 2.0f), 4.5f, 1e-6f);   // sample 4 = n - 2, the last usable
  // Past sample n - 2 the curve yields that sample's time, not its value.
  EXPECT_EQ(EvaluateCurve(kCurve, 2.3f), 2.0f);

  // Through the animator: rate 1 on cell 1, curve mode on curve 12; at
  // clock 1250, t = 1.25 and the cell becomes 3.0 x 1000 + its base 100.
  static int seen = 0;
  Interpreter().table[4] = {CommandKind::Primary, [] { seen = ReadCell(CurrentRow(), 1); }};
  Clock(1250);
  SheetBuilder sheet;
  sheet.row(34, {{1, 1}});
  sheet.row(126, {{1, kCurve}});
  sheet.row(4, {{1, 100}});
  Run(sheet);
  EXPECT_EQ(seen, 3100);
}

TEST_F(StoredCurveTest, CurveCameraFliesAlongTheStoredPath) {
  ShowClockStateRef().show_running = true;
  Clock(2.5);  // speed 1000: p = 2.5
  SheetBuilder sheet;
  sheet.row(131, {{1, kCurve}, {3, 1000}, {4, 0}});
  Run(sheet);
  // Eye halfway from sample 2 (1, 2.5) to 3 (1.5, 3.5); target at p = 3.5,
  // halfway from sample 3 to 4 (2, 4.5).
  const Vec3 eye{1.25f, 3.0f, 0}, target{1.75f, 4.0f, 0};
  const Matrix& view = device_state().view;
  const Vec3 e = TransformPoint(eye, view), t = TransformPoint(target, view);
  EXPECT_NEAR(e.x, 0, 1e-5f);
  EXPECT_NEAR(e.y, 0, 1e-5f);
  EXPECT_NEAR(e.z, 1, 1e-5f);  // the camera sits one unit behind its eye
  EXPECT_NEAR(t.x, 0, 1e-5f);
  EXPECT_NEAR(t.y, 0, 1e-5f);
  EXPECT_NEAR(t.z, 1 + std::sqrt(0.5f * 0.5f + 1.0f), 1e-5f);
}

TEST_F(SplinePathTest, ClockViewIsPutBackOnlyAfterAClockRowThisFrame) {
  Render().world_base = MatrixTranslation(0, 4, 0);
  Clock(5000);
  for (bool clock_row : {true, false}) {
    SheetBuilder sheet;
    if (clock_row) sheet.row(132);  // sets the clock view, translation (-5, 0, 0)
    sheet.row(133);                 // camera view (identity) and world base
    sheet.row(kSpline, {{1, 3}});
    for (const P3& p : kThree) sheet.row(kPoint, {{1, p.x}, {2, p.y}, {3, p.z}});
    Run(sheet);
    ASSERT_EQ(draws_.size(), 1u) << clock_row;
    EXPECT_EQ(draws_[0].view, clock_row ? MatrixTranslation(-5, 0, 0) : Matrix::Identity()) << clock_row;
    EXPECT_EQ(draws_[0].world, Render().world_base) << clock_row;
  }
}

TEST_F(SplinePathTest, CountsAndIndicesStayInsideTheirArrays) {
  // 1100 point rows: the counter stops at 1021 (1020 points kept).
  std::vector<P3> many;
  for (int i = 0; i < 1100; ++i) many.push_back({i, -i, 2 * i});
  {
    SheetBuilder sheet;
    AddPath(sheet, 32767, 0, many, false);  // S = 32768: far more samples than fit
    sheet.row(kStore, {{1, 20}});
    Run(sheet);
  }
  EXPECT_EQ(Path().count, kMaxPathCounter);
  EXPECT_EQ(Path().x[1020], 1.019);  // the 1020th point
  EXPECT_EQ(Curves().count[20], kCurvePoints);
  ASSERT_EQ(draws_.size(), 1u);
  EXPECT_EQ(draws_[0].call.primitive_count, uint32_t(kWorkMeshVertices - 2));

  // A negative S samples nothing; the vertex count would be negative, so
  // nothing is drawn.
  {
    SheetBuilder sheet;
    AddPath(sheet, -5, 0, kThree, true);
    Run(sheet);
    EXPECT_TRUE(draws_.empty());
  }

  // Curve numbers outside 0..255 store nothing, but the chain still runs:
  // its AddPathPoint row adds a point, and once more after the chain.
  for (int curve : {256, -1}) {
    const auto counts = std::vector<int>(Curves().count, Curves().count + kCurveCount);
    SheetBuilder sheet;
    AddPath(sheet, 3, 0, kThree, true);
    sheet.row(kStore, {{1, curve}});
    sheet.row(kPoint, {{1, 1}});
    Run(sheet);
    EXPECT_EQ(std::vector<int>(Curves().count, Curves().count + kCurveCount), counts) << curve;
    EXPECT_EQ(Path().count, 6) << curve;
  }
}

}  // namespace
}  // namespace mg::test
