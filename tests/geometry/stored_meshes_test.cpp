// Stored-mesh draws (once, and scattered copies), the primitive range and
// the displacement path, on a device whose backend records every draw.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "effects/shader_library.h"
#include "geometry/displacement_path.h"
#include "geometry/mesh_slots.h"
#include "geometry/stored_meshes.h"
#include "geometry/work_mesh.h"
#include "platform/crt.h"
#include "platform/gpu/matrix_math.h"
#include "render/transform_commands.h"
#include "support/engine_fixture.h"
#include "support/null_backend.h"

namespace mg::test {
namespace {

using namespace gpu;

// What one draw saw.
struct Drawn {
  DrawCall call;
  Matrix world, view;
  Material material;
  Texture* texture0 = nullptr;
  Buffer* stream = nullptr;
  Buffer* indices = nullptr;
  uint32_t cull = 0;
  Program* vertex_program = nullptr;
  std::vector<float> mat_world;  // the vertex program's "matWorld", when set
};

// Takes a snapshot of the device state at the moment of each draw, so a test can check what a draw
// was given even after a later draw or the end of the command has changed that state. Resources
// are kept as plain pointers, good for comparing identity only.
class RecordingBackend final : public NullBackend {
 public:
  // The vector is borrowed: it must stay alive and at the same address for as long as draws can
  // reach this backend.
  explicit RecordingBackend(std::vector<Drawn>* draws) : draws_(draws) {}
  void draw(const DeviceState& s, const DrawCall& call) override {
    Drawn d{call,         s.world,   s.view,
            s.material,   s.textures[0], s.stream,
            s.indices,    s.render[D3DRS_CULLMODE], s.vertex_program, {}};
    // The constants are copied by value because the program object is shared between draws and the
    // next object's "matWorld" replaces this one's. Without a vertex program, or without that
    // constant, the vector stays empty.
    if (s.vertex_program)
      for (const Program::Named& n : s.vertex_program->named())
        if (n.name == "matWorld") d.mat_world = n.values;
    draws_->push_back(d);
  }

 private:
  std::vector<Drawn>* draws_;
};

constexpr int kSlot = 3;
constexpr int kSlotVertices = 100;
constexpr int kSlotTriangles = 40;

// Runs command sheets against a render context whose device records instead of drawing. Slot kSlot
// is given counts but no vertex data, which is enough because the tests look at draw arguments and
// state and never at pixels.
class StoredMeshTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The base fixture is set up first; any context it left is released here so that the one
    // created next, with the recording backend, is the one commands use.
    ReleaseRenderContext();
    // Ownership goes down the chain: the context takes the device and the device takes the
    // backend, while draws_ stays with the fixture.
    ASSERT_TRUE(CreateRenderContext(
        std::make_unique<Device>(std::make_unique<RecordingBackend>(&draws_))));
    MeshSlot& s = MeshSlots().slots[kSlot];
    s.vertex_count = kSlotVertices;
    s.primitive_count = kSlotTriangles;
    // Three indices per triangle, as the slot is drawn as a triangle list.
    s.index_count = 3 * kSlotTriangles;
  }
  // Rows after a first row, ending the sheet; runs one frame.
  void Run(const SheetBuilder& sheet) {
    // After a run draws_ holds that run's draws only; a test that compares two runs has to copy
    // the first result before the second.
    draws_.clear();
    Load(sheet);
    RunFrame();
  }
  void Clock(double ticks) { ShowClockStateRef().show_clock = ticks; }
  // Transforming the zero point leaves just the translation, so this reads where a world matrix
  // places an object's own origin.
  static Vec3 Origin(const Matrix& world) { return TransformPoint({0, 0, 0}, world); }

  std::vector<Drawn> draws_;
};

void ExpectPointNear(Vec3 got, Vec3 want, float tolerance = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

// Row 158 follows the row 99 it limits: rows after a draw row modify that draw, which is issued
// once the chain has been read.
TEST_F(StoredMeshTest, PrimitiveRangeIsClampedToTheSlot) {
  struct Case {
    const char* what;
    // First triangle and one past the last, before clamping; nullopt leaves the 158 row out
    // altogether.
    std::optional<std::pair<int, int>> range;
    bool drawn;
    // start counts indices, not triangles: the range 10, 20 gives start 3 x 10 = 30 and 20 - 10 =
    // 10 triangles.
    uint32_t start, triangles;
  };
  const Case cases[] = {
      {"no range: the whole slot", std::nullopt, true, 0, kSlotTriangles},
      {"triangles 10..19", std::pair{10, 20}, true, 30, 10},
      {"last before first draws nothing", std::pair{10, 5}, false, 0, 0},
      {"an empty range draws nothing", std::pair{7, 7}, false, 0, 0},
      {"beyond both ends: the whole slot", std::pair{-5, 32767}, true, 0, kSlotTriangles},
      {"past the end: nothing", std::pair{50, 60}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SheetBuilder sheet;
    sheet.row(99, {{1, kSlot}});
    if (c.range) sheet.row(158, {{1, c.range->first}, {2, c.range->second}});
    sheet.row(0);
    Run(sheet);
    ASSERT_EQ(draws_.size(), c.drawn ? 1u : 0u) << c.what;
    if (!c.drawn) continue;
    const DrawCall& call = draws_[0].call;
    EXPECT_EQ(call.type, D3DPT_TRIANGLELIST) << c.what;
    EXPECT_EQ(call.start, c.start) << c.what;
    EXPECT_EQ(call.primitive_count, c.triangles) << c.what;
    // A partial range still declares the slot's full vertex count, since its indices may refer to
    // any vertex.
    EXPECT_EQ(call.num_vertices, uint32_t(kSlotVertices)) << c.what;
  }
}

TEST_F(StoredMeshTest, DrawStoredMeshDrawsTheSlotUnderItsObjectMatrix) {
  RenderContext& r = Render();
  r.world_base = MatrixTranslation(0, 2, 0);
  r.materials[7].Diffuse = {0.25f, 0.5f, 0.75f, 1};
  // The camera view (z 9) differs on purpose from the view set on the device (z 4), so the checks
  // below can tell which of the two the draw used.
  r.camera_view = MatrixTranslation(0, 0, 9);
  const Matrix view = MatrixTranslation(0, 0, 4);
  RenderDevice().SetTransform(D3DTS_VIEW, view);
  SheetBuilder sheet;
  sheet.row(99, {{1, kSlot}, {2, 70}, {3, 7}, {4, 1}});
  sheet.row(103, {{1, 1000}, {4, 0}});  // MA: translate x by 1
  sheet.row(34);  // the chain's last row runs once more after the draw: this one harmlessly
  sheet.row(0);
  Run(sheet);
  ASSERT_EQ(draws_.size(), 1u);
  const Drawn& d = draws_[0];
  ExpectPointNear(Origin(d.world), {1, 2, 0});  // MA x world base
  EXPECT_EQ(d.view, view);                      // sx = sy: the view stays
  // Row 99 passes the material through whole, alpha and emissive included, unlike the scattered
  // copies of row 104.
  EXPECT_EQ(d.material, r.materials[7]);
  EXPECT_EQ(d.texture0, r.texture_slots[70]);
  EXPECT_EQ(d.stream, MeshSlots().slots[kSlot].vertices);
  EXPECT_EQ(d.indices, MeshSlots().slots[kSlot].indices);
  EXPECT_EQ(d.cull, D3DCULL_NONE);
  EXPECT_EQ(device_state().render[D3DRS_COLORVERTEX], 0u);
  EXPECT_EQ(device_state().render[D3DRS_BLENDOP], D3DBLENDOP_ADD);  // blend mode 1
  // Afterwards: world identity, the work mesh holds the slot's counts.
  EXPECT_EQ(device_state().world, Matrix::Identity());
  // With equal viewport scales the device view is not replaced by camera_view, during the draw or
  // after it.
  EXPECT_EQ(device_state().view, view);
  EXPECT_EQ(WorkMesh().vertex_count, kSlotVertices);
  EXPECT_EQ(WorkMesh().primitive_count, kSlotTriangles);
  EXPECT_EQ(WorkMesh().index_count, 3 * kSlotTriangles);
}

// Row 99 and row 104 share this rule: with unequal scales the draw sees an identity view, and what
// is put back is camera_view, not the view the device had before.
TEST_F(StoredMeshTest, UnequalViewportScalesDrawWithoutAViewAndRestoreTheCamera) {
  Render().camera_view = MatrixTranslation(0, 0, 9);
  RenderDevice().SetTransform(D3DTS_VIEW, MatrixTranslation(0, 0, 4));
  SetViewportMode(1);  // sx = 4/3, sy = 1
  for (int type : {99, 104}) {
    SheetBuilder sheet;
    // Parameter 5 is the copy count of row 104, which would draw nothing at 0.
    sheet.row(type, {{1, kSlot}, {5, 1}});
    sheet.row(0);
    Run(sheet);
    ASSERT_EQ(draws_.size(), 1u) << type;
    EXPECT_EQ(draws_[0].view, Matrix::Identity()) << type;
    EXPECT_EQ(device_state().view, Render().camera_view) << type;
    // The run just finished left camera_view on the device. Setting another view again keeps the
    // second type's restore check from passing on that leftover.
    RenderDevice().SetTransform(D3DTS_VIEW, MatrixTranslation(0, 0, 4));
  }
}

TEST_F(StoredMeshTest, SlotsOutsideTheCreatedOnesDrawNothing) {
  // A marker value: a draw that goes through copies the slot's 100 vertices into the work mesh, so
  // a 5 still there shows that the rejected draw touched nothing.
  WorkMesh().vertex_count = 5;
  for (int slot : {64, -1, 32767}) {
    for (int type : {99, 104}) {
      SheetBuilder sheet;
      sheet.row(type, {{1, slot}, {5, 3}});
      sheet.row(0);
      Run(sheet);
      EXPECT_TRUE(draws_.empty()) << type << " slot " << slot;
      EXPECT_EQ(WorkMesh().vertex_count, 5) << type << " slot " << slot;
    }
  }
  // Fewer slots made: the highest one made is the last drawable.
  MeshSlots().highest = 2;
  SheetBuilder sheet;
  // The slot still has its counts from SetUp, so only the lowered highest can stop this draw.
  sheet.row(99, {{1, kSlot}});
  sheet.row(0);
  Run(sheet);
  EXPECT_TRUE(draws_.empty());
}

TEST_F(StoredMeshTest, ScatterDrawsOneCopyPerCountWithItsOwnWorldAndMaterial) {
  // The device's counter runs on across frames, so the test compares the difference.
  const uint64_t before = RenderDevice().draw_count();
  SheetBuilder seven;
  seven.row(104, {{1, kSlot}, {5, 7}, {6, 3000}, {7, 3000}});
  seven.row(0);
  Run(seven);
  EXPECT_EQ(RenderDevice().draw_count() - before, 7u);
  EXPECT_EQ(draws_.size(), 7u);
  for (int n : {0, -3}) {
    SheetBuilder none;
    none.row(104, {{1, kSlot}, {5, n}});
    none.row(0);
    Run(none);
    EXPECT_TRUE(draws_.empty()) << n;
  }

  // One copy, no box, no spin: at the origin of the world base, with M0
  // and nothing of its alpha or emissive colour.
  RenderContext& r = Render();
  r.world_base = MatrixTranslation(0, 2, 0);
  r.materials[4] = {.Diffuse = {0.5f, 0.25f, 1, 1}, .Ambient = {0.1f, 0.2f, 0.3f, 1},
                    .Specular = {1, 1, 1, 1}, .Emissive = {1, 1, 1, 1}, .Power = 12};
  SheetBuilder one;
  // The second and third materials can be left out: a single copy has blend position 0, where only
  // the first one counts.
  one.row(104, {{1, kSlot}, {3, 4}, {5, 1}});
  one.row(0);
  Run(one);
  ASSERT_EQ(draws_.size(), 1u);
  EXPECT_EQ(draws_[0].world, r.world_base);
  // The expected copy keeps the colours and the power, but alpha is 0 in diffuse, ambient and
  // specular, and emissive is cleared entirely.
  const Material want{.Diffuse = {0.5f, 0.25f, 1, 0}, .Ambient = {0.1f, 0.2f, 0.3f, 0},
                      .Specular = {1, 1, 1, 0}, .Emissive = {}, .Power = 12};
  EXPECT_EQ(draws_[0].material, want);
  EXPECT_EQ(device_state().world, r.world_base);  // put back afterwards
}

// A copy's position f is i / count times (parameter 17 + 1), with whole turns dropped. The first
// half of f blends M0 to M1, the second half M1 to M2. At f = 0.75 that is halfway between red 1
// and 0.5, so 0.75, and between power 20 and 40, so 30.
TEST_F(StoredMeshTest, ScatterBlendsTheThreeMaterialsAlongTheCopies) {
  RenderContext& r = Render();
  const auto material = [](float red, float power) {
    Material m{};
    // Alpha starts at 1, so the zero alpha checked on each copy has to come from the scatter
    // command.
    m.Diffuse = {red, 0, 0, 1};
    m.Power = power;
    return m;
  };
  r.materials[1] = material(0, 10);
  r.materials[2] = material(1, 20);
  r.materials[3] = material(0.5f, 40);
  struct Case {
    int cycles;
    float red[4], power[4];
  };
  const Case cases[] = {
      // f = 0, 0.25, 0.5, 0.75: M0, M0-M1 halfway, M1, M1-M2 halfway.
      {0, {0, 0.5f, 1, 0.75f}, {10, 15, 20, 30}},
      // Two cycles: f = 0, 0.5, 0, 0.5.
      {1, {0, 1, 0, 1}, {10, 20, 10, 20}},
  };
  for (const Case& c : cases) {
    SheetBuilder sheet;
    sheet.row(104, {{1, kSlot}, {3, 1}, {15, 2}, {16, 3}, {5, 4}, {17, c.cycles}});
    sheet.row(0);
    Run(sheet);
    ASSERT_EQ(draws_.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(draws_[i].material.Diffuse.r, c.red[i]) << c.cycles << " copy " << i;
      EXPECT_FLOAT_EQ(draws_[i].material.Power, c.power[i]) << c.cycles << " copy " << i;
      EXPECT_EQ(draws_[i].material.Diffuse.a, 0.0f);
    }
  }
  // Toward f = 1 the third material takes over alone.
  EXPECT_FLOAT_EQ(BlendThree(0, 1, 0.5f, 1.0f), 0.5f);
}

// Parameter 4 of the matrix rows picks the accumulator. For copy 1, MA gives x = 2, MB doubles it
// to 4, MC lifts y to 5 and the world base to 7. Were MC applied before MB, y would come out as
// 12.
TEST_F(StoredMeshTest, ScatterCopiesCarryTheAccumulatorsInOrder) {
  Render().world_base = MatrixTranslation(0, 2, 0);
  SheetBuilder sheet;
  sheet.row(104, {{1, kSlot}, {5, 3}});
  sheet.row(103, {{1, 1000}, {4, 0}});                          // MA: x + 1
  sheet.row(102, {{1, 2000}, {2, 2000}, {3, 2000}, {4, 1}});    // MB: x 2
  sheet.row(103, {{2, 5000}, {4, 2}});                          // MC: y + 5
  sheet.row(0);
  Transforms().accumulator[1] = MatrixTranslation(100, 0, 0);  // reset by the command
  Run(sheet);
  ASSERT_EQ(draws_.size(), 3u);
  // Copy i: MA applied i + 1 times, then MB, then MC, then the world base.
  for (int i = 0; i < 3; ++i) ExpectPointNear(Origin(draws_[i].world), {2.0f * (i + 1), 7, 0});
}

TEST_F(StoredMeshTest, ScatterSpinsEachCopyByItsNumber) {
  // Yaw rate 1 at clock 0: copy i turns by i x 10000 x 3.14 / 180 radians.
  SheetBuilder sheet;
  sheet.row(104, {{1, kSlot}, {5, 2}, {12, 1000}});
  sheet.row(0);
  Run(sheet);
  ASSERT_EQ(draws_.size(), 2u);
  // Copy 0 turns by 0 x 10000 degrees, so its world is exactly the identity.
  EXPECT_EQ(draws_[0].world, Matrix::Identity());
  // The constant must stay 3.14: with the full value of pi this angle would differ by about 0.09
  // radians, far beyond the tolerance below.
  const double yaw = 10000 * 3.14 / 180;  // 174.44 radians
  ExpectPointNear(TransformPoint({1, 0, 0}, draws_[1].world),
                  {float(std::cos(yaw)), 0, float(-std::sin(yaw))}, 1e-3f);
}

TEST_F(StoredMeshTest, ScatterPlacesCopiesInADriftingBoxFromAFixedSequence) {
  // Box 2 x 4 x 6 drifting along x at 1/1000 per tick.
  SheetBuilder sheet;
  sheet.row(104, {{1, kSlot}, {5, 5}, {6, 2000}, {7, 4000}, {8, 6000}, {9, 1000}});
  sheet.row(0);
  Clock(305);
  Run(sheet);
  // A copy, because the next Run clears draws_.
  const std::vector<Drawn> first = draws_;
  // Moving the generator on shows that the command seeds it afresh; otherwise the second run would
  // scatter the copies differently.
  Rand();  // whatever drew numbers in between
  Rand();
  Run(sheet);
  ASSERT_EQ(first.size(), 5u);
  ASSERT_EQ(draws_.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(draws_[i].world, first[i].world) << i;

  // The same sequence restated: four draws per copy from seed 0.
  Srand(0);
  // The order of the Rand calls is part of the expectation: x, then the factor t, then y, then z.
  // t has its own statement because two calls within one expression could be evaluated in either
  // order.
  for (size_t i = 0; i < 5; ++i) {
    const double fx = 0.5 + 0.5 * std::sin(Rand() / 100.0);
    const double t = 0.5 * std::sin(Rand() / 100.0);
    const double fy = 0.5 + std::sin(Rand() / 100.0) * t;
    const double fz = 0.5 + 0.5 * std::sin(Rand() / 100.0);
    const double x = 305.0 / 10 + fx;  // drift 1/1000 x 305 ticks / 10
    // Dropping the whole part wraps the drift into one box, and subtracting 0.5 centres it. With
    // fx = 0.25, x is 30.75, which leaves 0.75 - 0.5 = 0.25 and, times the width of 2, lands at
    // 0.5.
    const Vec3 want{float((x - std::trunc(x) - 0.5) * 2), float((fy - 0.5) * 4),
                    float((fz - 0.5) * 6)};
    ExpectPointNear(Origin(draws_[i].world), want, 1e-4f);
  }

  // Another clock (half a box further) moves the copies along x only.
  Clock(450);
  // The drift goes from 30.5 to 45 boxes. The whole boxes wrap away and half a box remains, so no
  // copy can land on its former x.
  Run(sheet);
  ASSERT_EQ(draws_.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_NE(Origin(draws_[i].world).x, Origin(first[i].world).x) << i;
    EXPECT_EQ(Origin(draws_[i].world).y, Origin(first[i].world).y) << i;
  }
}

// Row 160 is run by itself here, without a draw, so the checks see exactly what the command leaves
// in the device and in the vertex program. Its parameters are the switch, height texture, normal
// texture, material and height in 255ths.
TEST_F(StoredMeshTest, DisplacementShaderSetsTheTerrainProgramsAndTheirConstants) {
  RenderContext& r = Render();
  r.world_base = MatrixTranslation(0, 2, 0);
  r.camera_view = MatrixTranslation(0, 0, 5);
  SetProjectionMode(1);
  r.materials[9].Diffuse = {0.5f, 0.5f, 0.5f, 1};
  r.materials[9].Ambient = {0.25f, 0, 0, 1};
  r.lights[0].Direction = {0, -1, 0};
  RunRow(160, {{1, 1}, {2, 70}, {3, 71}, {4, 9}, {5, 51}});

  const DisplacementState& p = Displacement();
  EXPECT_TRUE(p.enabled);
  EXPECT_FLOAT_EQ(p.height_scale, 0.2f);  // 51 / 255
  const DeviceState& s = device_state();
  Program* vertex = ShaderLibrary()[kTerrainVertex];
  ASSERT_NE(vertex, nullptr);
  EXPECT_EQ(s.vertex_program, vertex);
  EXPECT_EQ(s.pixel_program, ShaderLibrary()[kTerrainPixel]);
  EXPECT_EQ(s.vertex_textures[0], r.texture_slots[70]);
  EXPECT_EQ(s.vertex_textures[1], r.texture_slots[71]);
  // The normal texture is bound twice, once for the vertex program and once for the pixel program.
  EXPECT_EQ(s.textures[1], r.texture_slots[71]);
  EXPECT_EQ(s.sampler[1][D3DSAMP_MAGFILTER], D3DTEXF_LINEAR);
  EXPECT_EQ(s.sampler[1][D3DSAMP_MINFILTER], D3DTEXF_LINEAR);
  EXPECT_EQ(s.vertex_sampler[0][D3DSAMP_MAGFILTER], D3DTEXF_LINEAR);
  EXPECT_EQ(s.vertex_sampler[0][D3DSAMP_MINFILTER], D3DTEXF_POINT);
  EXPECT_EQ(s.vertex_sampler[1][D3DSAMP_MINFILTER], D3DTEXF_LINEAR);

  // An unset constant comes back as an empty vector, which fails the comparisons below and also
  // lets the test state that "vecEye" is not set.
  const auto named = [&](const char* name) {
    for (const Program::Named& n : vertex->named())
      if (n.name == name) return n.values;
    return std::vector<float>{};
  };
  EXPECT_EQ(named("height"), std::vector<float>{0.2f});
  EXPECT_EQ(named("ambient"), (std::vector<float>{0.25f, 0, 0, 1}));
  EXPECT_EQ(named("diffuse"), (std::vector<float>{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(named("vecLight"), (std::vector<float>{0, -1, 0, 0}));
  // World base x view is a translation (0, 2, 5): the eye sits at (0, -2, -5)
  // in object space, and the projection's last row of it is
  // (0, 2, 5 x 1.0012516 - 0.0156348, 5).
  const std::vector<float> eye = named("vecViewPos");
  // The size is asserted first because the lines below index into the vector, which is empty if
  // the constant was not set.
  ASSERT_EQ(eye.size(), 4u);
  EXPECT_NEAR(eye[1], -2, 1e-6f);
  EXPECT_NEAR(eye[2], -5, 1e-6f);
  EXPECT_NEAR(eye[3], 1, 1e-6f);
  const std::vector<float> vp = named("matViewProjection");
  ASSERT_EQ(vp.size(), 16u);
  // Elements 12 to 15 are the matrix's last row, the one that carries the translation.
  EXPECT_NEAR(vp[13], 2, 1e-6f);
  EXPECT_NEAR(vp[14], 4.9906231f, 1e-5f);
  EXPECT_NEAR(vp[15], 5, 1e-6f);
  // Just the camera view, without the world base that goes into the eye position and the combined
  // matrix.
  EXPECT_EQ(named("matView"), std::vector<float>(&r.camera_view.m[0][0], &r.camera_view.m[0][0] + 16));
  EXPECT_TRUE(named("vecEye").empty());

  // Texture numbers outside the slots bind none; the material stays in the table.
  RunRow(160, {{1, 1}, {2, 256}, {3, -1}, {4, 300}, {5, 0}});
  EXPECT_EQ(device_state().vertex_textures[0], nullptr);
  EXPECT_EQ(device_state().vertex_textures[1], nullptr);
  EXPECT_EQ(device_state().textures[1], nullptr);
  // Material 300 is clamped to the last entry, 255, whereas texture numbers out of range give a
  // null binding instead of the nearest slot.
  EXPECT_EQ(Displacement().material, 255);
}

TEST_F(StoredMeshTest, DisplacementShaderSwitch) {
  RunRow(160, {{1, 1}, {2, 70}, {3, 71}, {4, 9}, {5, 51}});
  // Both snapshots must be copies; references would follow the live state and the comparisons
  // after the next row would hold no matter what it did.
  const DisplacementState before = Displacement();
  const DeviceState state_before = device_state();
  RunRow(160, {{1, 2}, {2, 5}, {3, 6}, {4, 7}, {5, 255}});  // not a switch value: nothing
  EXPECT_EQ(Displacement().height_texture, before.height_texture);
  EXPECT_EQ(Displacement().height_scale, before.height_scale);
  EXPECT_EQ(device_state().vertex_program, state_before.vertex_program);
  EXPECT_EQ(device_state().vertex_textures, state_before.vertex_textures);

  RunRow(160, {{1, 0}});  // programs off; the flag is not the switch's
  EXPECT_EQ(device_state().vertex_program, nullptr);
  EXPECT_EQ(device_state().pixel_program, nullptr);
  EXPECT_TRUE(Displacement().enabled);
}

// The 160 row turns displacement on for the draw of its own chain. The draw then sends the
// object's world to the program and clears the flag, while the programs themselves stay bound.
TEST_F(StoredMeshTest, DrawsSendTheDisplacementConstantsForEachObjectAndClearTheFlag) {
  Render().world_base = MatrixTranslation(0, 2, 0);
  SheetBuilder sheet;
  sheet.row(99, {{1, kSlot}});
  sheet.row(103, {{1, 1000}, {4, 0}});
  sheet.row(160, {{1, 1}, {2, 70}, {3, 71}, {5, 255}});
  sheet.row(34);  // so the chain does not end on the 160 row, which would run again
  sheet.row(0);
  Run(sheet);
  ASSERT_EQ(draws_.size(), 1u);
  EXPECT_EQ(draws_[0].vertex_program, ShaderLibrary()[kTerrainVertex]);
  // The accumulator's x + 1 combined with the world base's y + 2.
  const Matrix object = MatrixTranslation(1, 2, 0);
  EXPECT_EQ(draws_[0].mat_world, std::vector<float>(&object.m[0][0], &object.m[0][0] + 16));
  EXPECT_FALSE(Displacement().enabled);
  EXPECT_EQ(device_state().vertex_program, ShaderLibrary()[kTerrainVertex]);  // stays set

  // Scatter: one set of constants per copy, at that copy's world.
  SheetBuilder scatter;
  scatter.row(104, {{1, kSlot}, {5, 2}});
  scatter.row(103, {{1, 1000}, {4, 0}});
  // Needed again although the programs are still bound, because the first draw cleared the flag.
  scatter.row(160, {{1, 1}, {2, 70}, {3, 71}, {5, 255}});
  scatter.row(34);
  scatter.row(0);
  Run(scatter);
  ASSERT_EQ(draws_.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const Matrix& w = draws_[i].world;
    EXPECT_EQ(draws_[i].mat_world, std::vector<float>(&w.m[0][0], &w.m[0][0] + 16)) << i;
  }
  // Guards the loop above: if both copies had the same world, one set of constants sent for the
  // whole scatter would pass too.
  EXPECT_NE(draws_[0].world, draws_[1].world);
  EXPECT_FALSE(Displacement().enabled);
}

}  // namespace
}  // namespace mg::test
