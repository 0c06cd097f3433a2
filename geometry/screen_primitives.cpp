#include "geometry/screen_primitives.h"

#include <algorithm>
#include <cmath>

#include "effects/builtin_textures.h"
#include "effects/passes.h"
#include "geometry/mesh_slots.h"
#include "geometry/work_mesh.h"
#include "platform/gpu/d3d_constants.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"

namespace mg {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr uint32_t kWhiteNoAlpha = 0x00FFFFFF;

// Counts read from one signed 16-bit cell stay within the work mesh: spots
// as quads, ellipse rims as a fan of N + 1 vertices.
constexpr int kLargestCell = 32767;
static_assert(kLargestCell <= kMaxScreenQuads);
static_assert(kLargestCell + 1 <= kWorkMeshVertices && kLargestCell + 1 <= kMeshSlotVertices);
static_assert(6 * kMaxScreenQuads <= kWorkMeshIndices);
// The warp grid and the band are capped to the vertex mask's grid.
static_assert((kMaxGridCells + 1) * (kMaxGridCells + 1) <= kWorkMeshVertices);
static_assert(6 * kMaxGridCells * kMaxGridCells <= kWorkMeshIndices);
static_assert(kColourBandColumnsInRow == kRowStride / 4 - 2);

void SetVertexColourStates() {
  gpu::Device& d = RenderDevice();
  d.SetRenderState(gpu::D3DRS_COLORVERTEX, 1);
  d.SetRenderState(gpu::D3DRS_AMBIENTMATERIALSOURCE, gpu::D3DMCS_COLOR1);
  SetMaterialUnlessLocked(Render().default_material);
}

// The square viewport stretches x; the camera's view would undo that, so
// the shapes with cells in the camera's space draw under an identity view
// there only.
bool ReplaceViewInSquareViewport() {
  const RenderContext& r = Render();
  const bool replaced = r.viewport_sx != r.viewport_sy;
  if (replaced) SelectView(1);
  return replaced;
}

enum class AfterRect { BlendingOff, KeepBlend };

void DrawRect(gpu::Texture* texture, AfterRect after) {
  const RenderContext& r = Render();
  const float cx = float(Cell(1)) * r.viewport_sx / 1000.0f;
  const float cy = float(Cell(2)) * r.viewport_sy / 1000.0f;
  const float z = Thousandths(3);
  // Width and height stay unscaled.
  const float half_w = Thousandths(4) * 0.5f, half_h = Thousandths(5) * 0.5f;
  const uint32_t colour = CellColour(6);
  const int blend = Cell(9);

  const bool view_replaced = ReplaceViewInSquareViewport();
  PutScreenQuad(0, cx - half_w, cy - half_h, cx + half_w, cy + half_h, z, colour);
  SetQuadMesh(1);
  SetVertexColourSurface(texture);
  SetBlendMode(blend);
  RunChainAndDraw();
  if (after == AfterRect::BlendingOff) RenderDevice().SetRenderState(gpu::D3DRS_ALPHABLENDENABLE, 0);
  if (view_replaced) SelectView(0);
}

}  // namespace

uint32_t CellColour(int first_cell) {
  return uint32_t(Cell(first_cell) & 255) << 16 | uint32_t(Cell(first_cell + 1) & 255) << 8 |
         uint32_t(Cell(first_cell + 2) & 255);
}

void PutScreenQuad(int q, float x0, float y0, float x1, float y1, float z, uint32_t colour) {
  if (q < 0 || q >= kMaxScreenQuads) return;
  const float corners[4][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
  for (int k = 0; k < 4; ++k) {
    MeshVertex& v = WorkMesh().vertices[4 * q + k];
    v.x = corners[k][0];
    v.y = corners[k][1];
    v.z = z;
    v.colour = colour;
    v.u = corners[k][2];
    v.v = corners[k][3];
  }
}

void SetQuadMesh(int quads) {
  WorkMeshState& m = WorkMesh();
  quads = std::clamp(quads, 0, kMaxScreenQuads);
  for (int q = 0; q < quads; ++q) {
    const uint32_t a = uint32_t(4 * q);
    const uint32_t indices[6] = {a, a + 1, a + 2, a, a + 2, a + 3};
    std::copy(std::begin(indices), std::end(indices), m.indices + 6 * q);
  }
  m.vertex_count = 4 * quads;
  m.index_count = 6 * quads;
  m.primitive_count = 2 * quads;
}

void SetVertexColourSurface(gpu::Texture* texture) {
  RenderDevice().SetTexture(0, texture);
  SetVertexColourStates();
}

void RunChainAndDraw() {
  RunModifierChain();
  DrawWorkMesh();
}

void TexturedRect() { DrawRect(Builtins().spot, AfterRect::BlendingOff); }

void FlatRect() { DrawRect(nullptr, AfterRect::KeepBlend); }

void FilledEllipse() {
  const RenderContext& r = Render();
  const int n = Cell(5);
  if (n < 2) return;
  const float cx = float(Cell(1)) * r.viewport_sx / 1000.0f;
  const float cy = float(Cell(2)) * r.viewport_sy / 1000.0f;
  const float rx = float(Cell(3)) / 2000.0f, ry = float(Cell(4)) / 2000.0f;
  const uint32_t colour = CellColour(6);
  const int blend = Cell(9);

  const bool view_replaced = ReplaceViewInSquareViewport();
  WorkMeshState& m = WorkMesh();
  // Vertex 0 is the top of the rim, where vertex 1 also lies: the fan
  // starts with a degenerate triangle and then fills the rim polygon.
  // Normals and texture coordinates stay as they were: nothing reads them.
  auto put = [&](int k, float x, float y) {
    MeshVertex& v = m.vertices[k];
    v.x = x;
    v.y = y;
    v.z = kScreenPlaneZ;
    v.colour = colour;
  };
  put(0, cx, cy + ry);
  const float step = 360.0f / float(n);
  for (int k = 1; k <= n; ++k) {
    const double a = double(float(k - 1) * step) * kPi / 180.0;
    put(k, cx + float(std::sin(a)) * rx, cy + float(std::cos(a)) * ry);
  }
  m.vertex_count = n + 1;
  SetBlendMode(blend);
  SetVertexColourSurface(nullptr);
  RunModifierChain();

  // A fan straight from the vertex buffer; the index buffer is not touched.
  const MeshSlot& slot = MeshSlots().slots[0];
  gpu::Device& d = RenderDevice();
  if (slot.vertices) {
    const int vertices = std::clamp(m.vertex_count, 0, kWorkMeshVertices);
    d.WriteBuffer(slot.vertices, 0, m.vertices, uint32_t(vertices) * sizeof(MeshVertex));
    d.SetStreamSource(0, slot.vertices, 0, sizeof(MeshVertex));
    d.DrawPrimitive(gpu::D3DPT_TRIANGLEFAN, 0, uint32_t(n - 1));
  }
  if (view_replaced) SelectView(0);
}

void LightSpots() {
  const int style = Cell(1), n = Cell(2);
  const float half = Thousandths(3) * 0.5f, amplitude = Thousandths(4);
  const double phase = Cell(5) * kPi / 180;

  gpu::Device& d = RenderDevice();
  SelectView(1);
  // Dark spots cut into white, or bright spots lit on black; any other
  // style draws with the texture and blend mode already in force.
  if (style == 0) {
    WhiteColourPass();
    d.SetTexture(0, Builtins().inverse_spot);
    SetBlendMode(4);
  } else if (style == 1) {
    BlackColourPass();
    d.SetTexture(0, Builtins().spot);
    SetBlendMode(5);
  }
  SelectView(1);
  if (n >= 1) {
    WorkMeshState& m = WorkMesh();
    for (int i = 0; i < n; ++i) {
      const float x = float(std::sin(3.0 * i + phase)) * amplitude;
      const float y = float(std::sin(8.0 * i + phase)) * amplitude;
      PutScreenQuad(i, x - half, y - half, x + half, y + half, kScreenPlaneZ, kWhiteNoAlpha);
      for (int k = 0; k < 4; ++k) {
        MeshVertex& v = m.vertices[4 * i + k];
        v.nx = v.ny = v.nz = 0;
      }
    }
    SetQuadMesh(n);
    SetVertexColourStates();
    RunChainAndDraw();
  }
  SelectView(0);
}

void ScreenWarpGrid() {
  const int w = std::min<int>(Cell(1), kMaxGridCells);
  const int h = std::min<int>(Cell(2), kMaxGridCells);

  SelectView(1);
  GrabScreen(0);
  BlackColourPass();
  SelectView(1);
  WorkMeshState& m = WorkMesh();
  m.grid_columns = w;
  m.grid_rows = h;
  if (w >= 1 && h >= 1) {
    // Top row first, v running down the picture as the grab holds it.
    for (int i = 0; i <= h; ++i)
      for (int j = 0; j <= w; ++j) {
        MeshVertex& v = m.vertices[i * (w + 1) + j];
        v.x = -2.0f + float(j) * 4.0f / float(w);
        v.y = 2.0f - float(i) * 4.0f / float(h);
        v.z = kScreenPlaneZ;
        v.colour = kWhiteNoAlpha;
        v.u = (v.x + 2.0f) * 0.25f;
        v.v = float(i) / float(h);
      }
    int n = 0;
    for (int i = 0; i < h; ++i)
      for (int j = 0; j < w; ++j) {
        const uint32_t a = uint32_t(i * (w + 1) + j), b = a + uint32_t(w) + 1;
        const uint32_t triangles[6] = {a, a + 1, b, a + 1, b + 1, b};
        for (uint32_t index : triangles) m.indices[n++] = index;
      }
    m.vertex_count = (w + 1) * (h + 1);
    m.index_count = n;
    m.primitive_count = n / 3;
    SetVertexColourSurface(Render().grab[0]);
    SetBlendMode(0);
    RunChainAndDraw();
  }
  SelectView(0);
}

void ColourBand() {
  const int w = std::min<int>(Cell(1), kMaxGridCells);
  if (w < 1) return;
  const int row = CurrentRow();

  SelectView(1);
  WorkMeshState& m = WorkMesh();
  m.grid_columns = w;
  m.grid_rows = 1;
  for (int j = 0; j <= w; ++j) {
    const float x = -2.0f + float(j) * 4.0f / float(w);
    // A8R8G8B8 from cells 2j + 4 (green, blue) and 2j + 5 (alpha, red).
    const uint32_t colour = j < kColourBandColumnsInRow ? ReadCellPair(row, j + 2) : 0;
    // Normals stay as they were.
    for (int r = 0; r <= 1; ++r) {
      MeshVertex& v = m.vertices[j + r * (w + 1)];
      v.x = x;
      v.y = r == 0 ? 2.0f : -2.0f;
      v.z = kScreenPlaneZ;
      v.colour = colour;
      v.u = (x + 2.0f) * 0.25f;
      v.v = float(r);
    }
  }
  int n = 0;
  for (int j = 0; j < w; ++j) {
    const uint32_t a = uint32_t(j), b = uint32_t(j + w + 1);
    const uint32_t triangles[6] = {a, a + 1, b, a + 1, b + 1, b};
    for (uint32_t index : triangles) m.indices[n++] = index;
  }
  m.vertex_count = 2 * (w + 1);
  m.index_count = n;
  m.primitive_count = 2 * w;
  SetVertexColourSurface(Builtins().white);
  SetBlendMode(0);
  RunChainAndDraw();
  SelectView(0);
}

}  // namespace mg
