/*
 * Draws meshes kept in the mesh slots, either once or as a cloud of drifting, turning copies. Both
 * draws bind the slot's own buffers, lend its counts to the work mesh, run the modifier chain and
 * then issue indexed draws. The chain reports back through shared state: the transform
 * accumulators, the displacement flag and the triangle range in g_stored. A draw therefore resets
 * its accumulators before the chain and reads them after it. FinishSlotDraw closes both by undoing
 * a replaced view and clearing the displacement flag.
 */
#include "geometry/stored_meshes.h"

#include <algorithm>
#include <cmath>

#include "geometry/displacement_path.h"
#include "geometry/mesh_slots.h"
#include "geometry/work_mesh.h"
#include "platform/crt.h"
#include "platform/gpu/matrix_math.h"
#include "render/math_helpers.h"
#include "render/render_context.h"
#include "render/transform_commands.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"
#include "shell/show_clock.h"

namespace mg {

using namespace gpu;

namespace {

StoredMeshState g_stored;

// So that first x 3 stays a valid index count whatever a slot's counters say.
constexpr int kMaxSlotTriangles = kMeshSlotIndices / 3;

// A material index from a cell, kept inside the table.
const Material& MaterialEntry(int index) {
  return Render().materials[size_t(std::clamp(index, 0, kMaterialCount - 1))];
}

bool SlotDrawable(int slot) { return slot >= 0 && slot <= MeshSlots().highest; }

// The set-up both draws share, up to the chain: the view is replaced by
// identity when the viewport's scale factors differ (true is returned
// then), the slot's buffers are bound and the work mesh takes its counts.
bool PrepareSlotDraw(int slot, int texture, const Material* material, int blend) {
  RenderContext& r = Render();
  Device& d = RenderDevice();
  bool view_replaced = false;
  if (r.viewport_sx != r.viewport_sy) {
    d.SetTransform(D3DTS_VIEW, Matrix::Identity());
    view_replaced = true;
  }
  d.SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  d.SetRenderState(D3DRS_COLORVERTEX, 0);
  d.SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
  BindTextureByIndex(0, texture, 0);
  if (material) SetMaterialUnlessLocked(*material);
  SetBlendMode(blend);

  // The index is not checked here, so callers must have passed SlotDrawable first.
  const MeshSlot& s = MeshSlots().slots[size_t(slot)];
  d.SetStreamSource(0, s.vertices, 0, sizeof(MeshVertex));
  d.SetIndices(s.indices);
  WorkMeshState& m = WorkMesh();
  // Only the counts are copied; the vertices stay in the slot's buffers. A modifier that writes
  // WorkMesh().vertices does not change what DrawRange draws.
  m.vertex_count = s.vertex_count;
  m.primitive_count = s.primitive_count;
  m.index_count = s.index_count;
  d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  return view_replaced;
}

// The chain runs with the whole slot as the range; what it leaves is
// clamped to the slot's triangles.
void RunChainWithRange() {
  g_stored.first = 0;
  g_stored.last = WorkMesh().primitive_count;
  RunModifierChain();
  // Read again because the chain may have changed the count. With 100 triangles, a PrimitiveRange
  // of 20 to 500 becomes 20 to 100, and DrawRange draws 80 triangles from index 60.
  const int count = std::clamp(WorkMesh().primitive_count, 0, kMaxSlotTriangles);
  g_stored.first = std::clamp(g_stored.first, 0, count);
  g_stored.last = std::clamp(g_stored.last, 0, count);
}

void DrawRange() {
  if (g_stored.last <= g_stored.first) return;  // an empty or reversed range
  RenderDevice().DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0,
                                      uint32_t(std::max(WorkMesh().vertex_count, 0)),
                                      uint32_t(g_stored.first) * 3,
                                      uint32_t(g_stored.last - g_stored.first));
}

void FinishSlotDraw(bool view_replaced, const Matrix& world) {
  Device& d = RenderDevice();
  if (view_replaced) d.SetTransform(D3DTS_VIEW, Render().camera_view);
  d.SetTransform(D3DTS_WORLD, world);
  d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  Displacement().enabled = false;
}

}  // namespace

StoredMeshState& StoredMeshes() { return g_stored; }
void ResetStoredMeshes() { g_stored = StoredMeshState{}; }

// Piecewise linear: a at f = 0, b at 0.5, c at 1; at 0.75 b and c weigh 0.5 each. Keep f within 0
// to 1, since b's weight turns negative above 1.
float BlendThree(float a, float b, float c, float f) {
  return a * Clamp(1 - 2 * f, 0, 1) + b * (Clamp(2 * f, 0, 1) - 2 * Clamp(f - 0.5f, 0, 1)) +
         c * Clamp(2 * (f - 0.5f), 0, 1);
}

// Works only as a row inside a draw's chain, because RunChainWithRange overwrites both values just
// before it. They are stored unchecked, and last is exclusive.
void PrimitiveRange() {
  g_stored.first = Cell(1);
  g_stored.last = Cell(2);
}

void DrawStoredMesh() {
  const int slot = Cell(1);
  if (!SlotDrawable(slot)) return;
  const bool view_replaced = PrepareSlotDraw(slot, Cell(2), &MaterialEntry(Cell(3)), Cell(4));

  Matrix& object = Transforms().accumulator[0];
  object = Matrix::Identity();
  RunChainWithRange();
  object = MatrixMultiply(object, Render().world_base);
  RenderDevice().SetTransform(D3DTS_WORLD, object);
  if (Displacement().enabled) UpdateDisplacementConstants(object);
  DrawRange();
  FinishSlotDraw(view_replaced, Matrix::Identity());
}

void ScatterStoredMesh() {
  const int slot = Cell(1);
  if (!SlotDrawable(slot)) return;
  const Matrix world_base = Render().world_base;
  const bool view_replaced = PrepareSlotDraw(slot, Cell(2), nullptr, Cell(4));

  TransformState& transforms = Transforms();
  transforms.accumulator.fill(Matrix::Identity());
  const int copies = Cell(5);
  // Chain rows read their own cells through the same Cell, so this row's values are all taken
  // before the chain runs.
  const float size[3] = {Thousandths(6), Thousandths(7), Thousandths(8)};
  const float speed[3] = {Thousandths(9), Thousandths(10), Thousandths(11)};
  const float rate[3] = {Thousandths(12), Thousandths(13), Thousandths(14)};
  const Material m0 = MaterialEntry(Cell(3));
  const Material m1 = MaterialEntry(Cell(15));
  const Material m2 = MaterialEntry(Cell(16));
  const int cycles = Cell(17);
  RunChainWithRange();
  const Matrix& ma = transforms.accumulator[0];
  const Matrix& mb = transforms.accumulator[1];
  const Matrix& mc = transforms.accumulator[2];

  // The same base positions every frame.
  Srand(0);
  Device& d = RenderDevice();
  const double clock = ShowClock();
  const double spin = clock / 1000 + 10000;
  Material& working = g_stored.working_material;
  Matrix carried = Matrix::Identity();
  for (int i = 0; i < copies; ++i) {
    float base[3];
    // Each copy takes four random numbers in this fixed order, so raising the copy count leaves
    // earlier base positions alone. The height is a product of two sines and gathers around the
    // middle.
    base[0] = float(0.5 + 0.5 * std::sin(Rand() / 100.0));
    const float t = float(0.5 * std::sin(Rand() / 100.0));
    base[1] = float(0.5 + std::sin(Rand() / 100.0) * t);
    base[2] = float(0.5 + 0.5 * std::sin(Rand() / 100.0));
    float at[3];
    // Copies wrap inside a box centred on the origin. Base 0.9 plus a drift of 0.2 gives 1.1,
    // wraps to 0.1, and lands at -0.8 for size 2.
    for (int axis = 0; axis < 3; ++axis)
      at[axis] = (Frac(float(speed[axis] * clock / 10 + base[axis])) - 0.5f) * size[axis];
    // Copy 0 never turns. The 10000 in spin spreads the others even at clock 0, and magnifies the
    // rounded 3.14: a finer pi would shift copy 1 by about 0.09 radians at rate 1.
    const auto angle = [&](int axis) { return float(double(i) * rate[axis] * spin * 3.14 / 180); };
    const Matrix turn = MatrixRotationYawPitchRoll(angle(0), angle(1), angle(2));

    // Copy i carries MA applied i + 1 times.
    carried = MatrixMultiply(carried, ma);
    // The leftmost matrix acts first. Turning before the translation spins a copy in place instead
    // of swinging it round the origin, while mc comes after it and moves the whole cloud.
    Matrix world = MatrixMultiply(carried, mb);
    world = MatrixMultiply(world, turn);
    world = MatrixMultiply(world, MatrixTranslation(at[0], at[1], at[2]));
    world = MatrixMultiply(world, mc);
    world = MatrixMultiply(world, world_base);
    d.SetTransform(D3DTS_WORLD, world);

    // With 8 copies and cycles 1, f runs 0, 0.25, 0.5, 0.75 and starts again at copy 4.
    const float f = Frac(float(double(i) * (cycles + 1) / copies));
    const auto blend = [f](const ColorValue& a, const ColorValue& b, const ColorValue& c,
                           ColorValue& out) {
      // Only r, g and b are written, so the working material's alphas stay as g_stored holds them.
      out.r = BlendThree(a.r, b.r, c.r, f);
      out.g = BlendThree(a.g, b.g, c.g, f);
      out.b = BlendThree(a.b, b.b, c.b, f);
    };
    blend(m0.Diffuse, m1.Diffuse, m2.Diffuse, working.Diffuse);
    blend(m0.Ambient, m1.Ambient, m2.Ambient, working.Ambient);
    blend(m0.Specular, m1.Specular, m2.Specular, working.Specular);
    working.Power = BlendThree(m0.Power, m1.Power, m2.Power, f);
    SetMaterialUnlessLocked(working);

    if (Displacement().enabled) UpdateDisplacementConstants(world);
    DrawRange();
  }
  FinishSlotDraw(view_replaced, world_base);
}

}  // namespace mg
