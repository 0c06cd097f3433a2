/*
 * Reworks the picture by grabbing the render target and drawing it back as blended quads, with
 * parameters read from the cells of the current row. The effects fill quads in the shared work
 * mesh, set the counts and draw through mesh slot 0; PointField alone writes the slot's buffer
 * directly. Each effect selects view 1 for its drawing and returns to view 0 at the end. Grabs
 * must come before the clear or draw that destroys the pixels they save.
 */
#include "effects/screen_effects.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "geometry/mesh_slots.h"
#include "geometry/work_mesh.h"
#include "platform/gpu/d3d_constants.h"
#include "render/render_context.h"
#include "sheet/row_cells.h"

namespace mg {

using namespace gpu;

namespace {

// The whole picture: y = -2 (bottom) takes v = 1.
constexpr PictureQuad kFullQuad{-2, 2, -2, 2, 0, 1, 0, 1};

// The quad stays in place and only its sampling window moves, so a positive du shows the picture
// shifted to the left.
PictureQuad FullQuadShifted(float du, float dv) {
  return {-2, 2, -2, 2, du, 1 + du, dv, 1 + dv};
}

// Only the colour target is cleared; the depth value passed along has no effect without the depth
// flag.
void ClearToBlack() { RenderDevice().Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 8.0f, 0); }

// One quad over the whole picture, drawn from mesh slot 0.
void DrawQuad(const PictureQuad& quad, uint32_t colour) {
  // The counts are set on every call because the work mesh keeps those of its last user.
  PutPictureQuad(0, quad, colour);
  SetPictureQuadCounts(1);
  DrawWorkMesh();
}

// One copy of the picture: an offset in units of the pass's step, and its share of the brightness.
struct Tap {
  float du, dv, weight;
};
using TapTable = std::array<Tap, 9>;

// The weights add up to 17 here and in the across table, so switching patterns keeps the overall
// brightness.
constexpr TapTable kCrossTaps = {{{0, 0, 4}, {0.5f, 0, 3}, {1, 0, 2}, {-0.5f, 0, 3}, {-1, 0, 2},
                                  {0, -0.5f, 1}, {0, -1, 0.5f}, {0, 0.5f, 1}, {0, 1, 0.5f}}};
constexpr TapTable kAcrossTaps = {{{0, 0, 4}, {0.5f, 0, 3}, {1, 0, 2}, {-0.5f, 0, 3}, {-1, 0, 2},
                                   {1.5f, 0, 1}, {2, 0, 0.5f}, {-1.5f, 0, 1}, {-2, 0, 0.5f}}};
// Added to every tap's grey in pass i. It has one entry per pass, which is why the pass count is
// clamped to kMaxGlowPasses.
constexpr std::array<int, kMaxGlowPasses> kGlowBaseGrey = {0, 44, 44, 31, 31, 35, 26};

// Pattern 2 is pattern 1 turned on its side.
constexpr TapTable DownTaps() {
  TapTable t = kAcrossTaps;
  for (Tap& tap : t) std::swap(tap.du, tap.dv);
  return t;
}
constexpr TapTable kDownTaps = DownTaps();

// The point count must fit the slot's vertex buffer, and the nine glow quads must fit the work
// mesh together.
static_assert(kMaxPointFieldPoints <= kWorkMeshVertices);
static_assert(kMaxPointFieldPoints <= kMeshSlotVertices);
static_assert(4 * 9 <= kWorkMeshVertices && 6 * 9 <= kWorkMeshIndices);

}  // namespace

void PutPictureQuad(int q, const PictureQuad& s, uint32_t colour) {
  WorkMeshState& m = WorkMesh();
  const float corners[4][4] = {
      {s.xa, s.ya, s.ua, s.vb}, {s.xb, s.ya, s.ub, s.vb}, {s.xb, s.yb, s.ub, s.va},
      {s.xa, s.yb, s.ua, s.va}};
  for (int k = 0; k < 4; ++k)
    m.vertices[4 * q + k] = MeshVertex{corners[k][0], corners[k][1], kScreenPlaneZ, 0, 0, 0,
                                       colour, corners[k][2], corners[k][3]};
  // Indices are absolute within the work mesh: quad 2 owns vertices 8 to 11 and writes 8, 9, 10,
  // 8, 10, 11 at index 12. The caller keeps q within the mesh's capacity.
  const uint32_t a = uint32_t(4 * q);
  const uint32_t indices[6] = {a, a + 1, a + 2, a, a + 2, a + 3};
  std::copy(std::begin(indices), std::end(indices), m.indices + 6 * q);
}

void SetPictureQuadColour(int q, uint32_t colour) {
  for (int k = 0; k < 4; ++k) WorkMesh().vertices[4 * q + k].colour = colour;
}

void SetPictureQuadCounts(int quads) {
  WorkMeshState& m = WorkMesh();
  m.vertex_count = 4 * quads;
  m.index_count = 6 * quads;
  m.primitive_count = 2 * quads;
}

void SelectVertexColourScale() {
  Device& d = RenderDevice();
  d.SetRenderState(D3DRS_COLORVERTEX, 1);
  d.SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
  SetMaterialUnlessLocked(Render().default_material);
}

// The points go straight into slot 0's vertex buffer: the work mesh keeps
// what the previous command left in it.
void PointField() {
  const int n = std::min(Cell(1), kMaxPointFieldPoints);
  if (n < 1) return;
  Device& d = RenderDevice();
  Buffer* buffer = MeshSlots().slots[0].vertices;
  if (!buffer) return;
  SelectView(1);
  SetBlendMode(1);  // additive one/one, no depth writes, no alpha test
  SelectVertexColourScale();
  d.SetTexture(0, nullptr);

  const float f = Render().viewport_sx;
  constexpr int kChunk = 1024;
  std::array<MeshVertex, kChunk> chunk;
  // Points go out in blocks of 1024 to keep the stack array small: n = 2500 writes 1024, 1024 and
  // 452.
  for (int first = 0; first < n; first += kChunk) {
    const int count = std::min(kChunk, n - first);
    for (int k = 0; k < count; ++k) {
      const float i = float(first + k);
      // The low 8 bits of the scaled sine act as a repeatable scatter, the same on every frame.
      // The mask gives 0..255 for negative values too, so x runs from -2 to just under 2. Point 0
      // has s = 0 and c = 0 and lands at x = -2, y = -1.5 * f.
      const int s = int(std::trunc(float(std::sin(double(i))) * 32768.0f)) & 255;
      const int c = int(std::trunc(float(std::cos(double(i))) * 32768.0f)) & 255;
      chunk[size_t(k)] = MeshVertex{float(s) / 64 - 2, (float(c) / 128 * 1.5f - 1.5f) * f,
                                    kScreenPlaneZ, 0, 0, 0, kVertexWhite, 0, 0};
    }
    d.WriteBuffer(buffer, uint32_t(first) * sizeof(MeshVertex), chunk.data(),
                  uint32_t(count) * sizeof(MeshVertex));
  }
  d.SetStreamSource(0, buffer, 0, sizeof(MeshVertex));
  d.DrawPrimitive(D3DPT_POINTLIST, 0, uint32_t(n));
  SelectView(0);
}

void TintPicture() {
  // Each cell is cut to its low 8 bits, so 256 counts as 0 and not as full brightness.
  const uint32_t colour = uint32_t(Cell(1) & 255) << 16 | uint32_t(Cell(2) & 255) << 8 |
                          uint32_t(Cell(3) & 255);
  SelectView(1);
  GrabScreen(0);
  SelectVertexColourScale();
  RenderDevice().SetTexture(0, Render().grab[0]);
  SetBlendMode(Cell(4));
  DrawQuad(kFullQuad, colour);
  SelectView(0);
}

// A pattern other than 0, 1 or 2 has no taps: the row does nothing.
void GlowTaps() {
  const int n = std::min(Cell(1), kMaxGlowPasses);
  const int pattern = Cell(2);
  if (n < 1 || pattern < 0 || pattern > 2) return;
  const TapTable& taps = pattern == 0 ? kCrossTaps : pattern == 1 ? kAcrossTaps : kDownTaps;
  SelectView(1);
  SelectVertexColourScale();
  RenderDevice().SetTexture(0, Render().grab[0]);
  for (int i = 0; i < n; ++i) {
    // The taps spread with each pass. In pass 0 all nine coincide; in pass 1 a tap with du = 0.5
    // samples 0.002 to the side.
    const float s = float(i) * 0.004f;
    for (int k = 0; k < 9; ++k) {
      const Tap& t = taps[size_t(k)];
      // With n = 4, pass 1 and weight 4 this is 4 * 256 / 4 / 16 = 16, plus 44, so 60. With n = 1
      // the nine greys sum to 272, slightly above full brightness.
      const int grey = int(std::trunc(t.weight * 256 / float(n) / 16)) + kGlowBaseGrey[size_t(i)];
      PutPictureQuad(k, FullQuadShifted(s * t.du, s * t.dv), VertexGrey(grey));
    }
    SetPictureQuadCounts(9);
    // Each pass takes the result of the one before as its source, then clears so that only the
    // nine new copies add up.
    GrabScreen(0);
    ClearToBlack();
    SetBlendMode(1);
    DrawWorkMesh();
  }
  SelectView(0);
}

// A zoom divisor of 0 draws every copy unzoomed.
void ZoomStreak() {
  const int n = Cell(1);
  if (n < 1) return;
  const int divisor = Cell(2);
  // Cell 3 dims the copies after the first: 0 keeps them at full strength, 255 makes them black.
  const float fade = 1 - float(Cell(3)) / 255;
  Device& d = RenderDevice();
  SelectView(1);
  d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d.SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  d.SetRenderState(D3DRS_ZWRITEENABLE, 0);
  GrabScreen(0);
  ClearToBlack();
  SelectVertexColourScale();
  d.SetTexture(0, Render().grab[0]);
  // Every copy is one quad drawn and grabbed on its own, so the count needs
  // no bound beyond its cell.
  for (int c = 0; c < n; ++c) {
    // A smaller z samples a smaller centred window and so magnifies: divisor 10 and c = 2 give z =
    // 0.8, with u and v from 0.1 to 0.9.
    const float z = divisor == 0 ? 1.0f : 1 - float(c) / float(divisor);
    // Copy 0 restores the picture at full brightness on the cleared target. With n = 4 and no
    // fade, copy 1 gets 1 + 64 = 65.
    const int grey = c == 0 ? 255 : int(std::trunc(fade * (float(c) + 256.0f / float(n))));
    SetBlendMode(1);
    DrawQuad({-2, 2, -2, 2, 0.5f - z / 2, 0.5f + z / 2, 0.5f - z / 2, 0.5f + z / 2}, VertexGrey(grey));
    GrabScreen(0);  // the next copy zooms what has been added up so far
  }
  SelectView(0);
}

// 128 + (forward - picture) - (back - picture), where each difference is
// clamped at 0 by the target as it is drawn.
void ReliefPicture() {
  const float a = Thousandths(1), b = Thousandths(2);
  RenderContext& r = Render();
  Device& d = RenderDevice();
  SelectView(1);
  SelectVertexColourScale();

  GrabScreen(0);
  d.SetTexture(0, r.grab[0]);
  SetBlendMode(2);  // new - target
  DrawQuad(FullQuadShifted(a, b), kVertexWhite);
  // Grab 1 now holds forward - picture, with negative results already cut to 0.
  GrabScreen(1);

  // The target holds the first difference, so the plain picture is put back from grab 0 before the
  // second one is taken against it.
  SetBlendMode(0);
  DrawQuad(kFullQuad, kVertexWhite);
  SetBlendMode(2);
  DrawQuad(FullQuadShifted(-a, -b), kVertexWhite);
  GrabScreen(2);

  // Without a texture the quad lays down flat mid grey, leaving room to go both lighter and
  // darker.
  d.SetTexture(0, nullptr);
  SetBlendMode(0);
  DrawQuad(kFullQuad, VertexGrey(128));

  // For a picture value of 100 with forward 130 and back 70, grab 1 holds 30 and grab 2 holds 0,
  // giving 158. With the neighbours swapped it is 128 + 0 - 30 = 98.
  SetBlendMode(1);
  d.SetTexture(0, r.grab[1]);
  DrawQuad(kFullQuad, kVertexWhite);
  SetBlendMode(3);  // target - new
  d.SetTexture(0, r.grab[2]);
  DrawQuad(kFullQuad, kVertexWhite);
  d.SetTexture(1, nullptr);
  SelectView(0);
}

}  // namespace mg
