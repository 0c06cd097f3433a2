#include "geometry/grid_solids.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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
constexpr uint32_t kSolidColour = 0xFFFFFFFF;

// Every grid the caps allow fits the work mesh.
static_assert((kMaxGridCells + 1) * (kMaxGridCells + 1) <= kWorkMeshVertices);
static_assert(6 * kMaxGridCells * kMaxGridCells <= kWorkMeshIndices);
// The box's faces are walked as one grid of 6 (H + 1) rows: they must fit
// the mask rows, the grid cap and both arrays.
static_assert(6 * (kBoxMaxRows + 1) <= kVertexMaskSide);
static_assert(6 * kBoxMaxRows + 5 <= kMaxGridCells);
static_assert(6 * (kMaxGridCells + 1) * (kBoxMaxRows + 1) <= kWorkMeshVertices);
static_assert(36 * kMaxGridCells * kBoxMaxRows <= kWorkMeshIndices);

double Radians(float degrees) { return degrees * kPi / 180; }

// The cells every grid solid reads, sizes already scaled to the viewport.
struct SolidCells {
  float cx, cy, cz;
  float size_x, size_y, size_z;
  int texture, material;
  int w, h;
  bool view_replaced;  // identity view while drawing, put back at the end
};

// The square viewport stretches x: the camera's view would undo the
// stretch, so the solid is drawn under an identity view. Then the cells,
// the grid size and the blend mode.
SolidCells OpenFrame(int max_rows) {
  const RenderContext& r = Render();
  SolidCells s{};
  s.view_replaced = r.viewport_sx != r.viewport_sy;
  if (s.view_replaced) RenderDevice().SetTransform(gpu::D3DTS_VIEW, gpu::Matrix::Identity());
  s.cx = Thousandths(1);
  s.cy = Thousandths(2);
  s.cz = Thousandths(3);
  s.size_x = float(Cell(4)) * r.viewport_sx / 1000.0f;
  s.size_y = float(Cell(5)) * r.viewport_sy / 1000.0f;
  s.size_z = Thousandths(6);
  s.texture = Cell(7);
  s.material = Cell(8);
  s.w = std::min(Cell(9), kMaxGridCells);
  s.h = std::min(Cell(10), max_rows);
  WorkMesh().grid_columns = s.w;
  WorkMesh().grid_rows = s.h;
  SetBlendMode(Cell(11));
  return s;
}

enum class Cull { Ccw, Keep };

// Colours come from the material and the lights, not the vertices.
void SetSurfaceStates(Cull cull) {
  gpu::Device& d = RenderDevice();
  if (cull == Cull::Ccw) d.SetRenderState(gpu::D3DRS_CULLMODE, gpu::D3DCULL_CCW);
  d.SetRenderState(gpu::D3DRS_COLORVERTEX, 0);
  d.SetRenderState(gpu::D3DRS_AMBIENTMATERIALSOURCE, gpu::D3DMCS_MATERIAL);
}

// A zero W or H draws nothing; so does a negative one, whose product with
// the other need not be zero but which spans no grid.
bool Empty(const SolidCells& s) { return s.w <= 0 || s.h <= 0; }

void Put(int index, double x, double y, double z, float u, float v) {
  WorkMesh().vertices[index] =
      MeshVertex{float(x), float(y), float(z), 0, 0, 0, kSolidColour, u, v};
}

void SetCounts(int vertices, int indices) {
  WorkMeshState& m = WorkMesh();
  m.vertex_count = vertices;
  m.index_count = indices;
  m.primitive_count = indices / 3;
}

void DrawSolid(const SolidCells& s, NeighbourRule rule) {
  BindGeneratorSurface(s.texture, s.material);
  RunModifierChain();
  ComputeGridNormals(rule);
  DrawWorkMesh();
}

void CloseFrame(const SolidCells& s) {
  RenderDevice().SetRenderState(gpu::D3DRS_CULLMODE, gpu::D3DCULL_NONE);
  SetBlendMode(0);
  if (s.view_replaced) SelectView(0);
}

}  // namespace

void BindGeneratorSurface(int texture, int material) {
  BindTextureByIndex(0, texture, 0);
  if (material >= 0 && material < kMaterialCount)
    SetMaterialUnlessLocked(Render().materials[material]);
}

void Ellipsoid() {
  const SolidCells s = OpenFrame(kMaxGridCells);
  SetSurfaceStates(Cull::Ccw);
  if (Empty(s)) return;
  const int w = s.w, h = s.h;
  for (int i = 0; i <= h; ++i) {
    // Latitude from the pole at +y, half of a full turn's share.
    const double a = Radians(0.5f * (float(i) * 360.0f / float(h)));
    for (int j = 0; j <= w; ++j) {
      const double b = Radians(float(j) * 360.0f / float(w));
      Put(i * (w + 1) + j, s.cx + std::cos(b) * s.size_x * std::sin(a) * 0.5,
          s.cy + std::cos(a) * s.size_y * 0.5, s.cz + std::sin(b) * s.size_z * std::sin(a) * 0.5,
          float(j) / float(w), float(i) / float(h));
    }
  }
  BuildGridIndices();
  SetCounts((w + 1) * (h + 1), 6 * w * h);
  DrawSolid(s, NeighbourRule::Closed);
  // A displacement modifier in the chain may have left its programs bound.
  RenderDevice().SetPixelShader(nullptr);
  RenderDevice().SetVertexShader(nullptr);
  CloseFrame(s);
}

void Plane() {
  const SolidCells s = OpenFrame(kMaxGridCells);  // its size_z is not used
  SetSurfaceStates(Cull::Ccw);
  if (Empty(s)) return;
  const int w = s.w, h = s.h;
  int k = 0;
  for (int n = h; n >= 0; --n)  // the top row first
    for (int i = 0; i <= w; ++i)
      Put(k++, s.cx + s.size_x * float(i) / float(w) - s.size_x * 0.5f,
          s.cy + s.size_y * float(n) / float(h) - s.size_y * 0.5f, s.cz, float(i) / float(w),
          float(n) / float(h));
  BuildGridIndices();
  SetCounts((w + 1) * (h + 1), 6 * w * h);
  DrawSolid(s, NeighbourRule::Open);
  CloseFrame(s);
}

void Cylinder() {
  const SolidCells s = OpenFrame(kMaxGridCells);
  // Open at both ends, so it is drawn with the cull mode in force.
  SetSurfaceStates(Cull::Keep);
  if (Empty(s)) return;
  const int w = s.w, h = s.h;
  for (int i = 0; i <= h; ++i)  // bottom to top
    for (int j = 0; j <= w; ++j) {
      const double b = Radians(float(j) * 360.0f / float(w));
      Put(i * (w + 1) + j, s.cx + std::sin(b) * s.size_x * 0.5,
          s.cy + s.size_y * float(i) / float(h) - s.size_y * 0.5f,
          s.cz + std::cos(b) * s.size_z * 0.5, float(j) / float(w), float(i) / float(h));
    }
  BuildGridIndices();  // the tube's split is the common one
  SetCounts((w + 1) * (h + 1), 6 * w * h);
  DrawSolid(s, NeighbourRule::Tube);
  CloseFrame(s);
}

void Torus() {
  const SolidCells s = OpenFrame(kMaxGridCells);
  // A ring needs at least two cells both ways; the surface states are not
  // set for one that is refused.
  if (s.w <= 1 || s.h <= 1) return;
  SetSurfaceStates(Cull::Ccw);
  const int w = s.w, h = s.h;
  const float ring_radius = s.size_z;  // cell 6: the ring's radius, not halved
  for (int i = 0; i <= h; ++i) {
    // The ring angle is rounded to a float, its sine and cosine taken in double.
    const double ring = float(double(i) * 2 * kPi / double(h));
    for (int j = 0; j <= w; ++j) {
      const double b = Radians(float(j) * 360.0f / float(w));
      const float d = float(std::sin(b) * s.size_x * 0.5 + ring_radius);
      Put(i * (w + 1) + j, s.cx + d * std::cos(ring), s.cy + std::sin(ring) * d,
          s.cz + s.size_y * std::cos(b) * 0.5, float(j) / float(w), float(i) / float(h));
    }
  }
  BuildGridIndices();
  SetCounts((w + 1) * (h + 1), 6 * w * h);
  DrawSolid(s, NeighbourRule::Tube);
  CloseFrame(s);
}

void Box() {
  const SolidCells s = OpenFrame(kBoxMaxRows);
  SetSurfaceStates(Cull::Ccw);
  if (Empty(s)) return;
  const int w = s.w, h = s.h;
  const float hx = s.size_x / 2, hy = s.size_y / 2, hz = s.size_z / 2;
  const int face_vertices = (w + 1) * (h + 1);
  FaceRange faces[6];
  int k = 0;
  for (int f = 0; f < 6; ++f) {
    faces[f].first = k;
    for (int n = h; n >= 0; --n)
      for (int j = 0; j <= w; ++j) {
        const float fx = s.size_x * float(j) / float(w), fz = s.size_z * float(j) / float(w);
        const float ry = s.size_y * float(n) / float(h) - hy;
        const float rz = s.size_z * float(n) / float(h) - hz;
        // Each face is laid out so that its grid's normal points outwards.
        float x = 0, y = 0, z = 0;
        switch (f) {
          case 0: x = s.cx + fx - hx, y = s.cy + ry, z = s.cz - hz; break;
          case 1: x = s.cx + hx - fx, y = s.cy + ry, z = s.cz + hz; break;
          case 2: x = s.cx + fx - hx, y = s.cy + hy, z = s.cz + rz; break;
          case 3: x = s.cx + hx - fx, y = s.cy - hy, z = s.cz + rz; break;
          case 4: x = s.cx + hx, y = s.cy + ry, z = s.cz + fz - hz; break;
          case 5: x = s.cx - hx, y = s.cy + ry, z = s.cz + hz - fz; break;
        }
        Put(k++, x, y, z, float(j) / float(w), float(n) / float(h));
      }
    faces[f].last = k - 1;
  }
  // Each face's own grid triangles, offset to where the face starts.
  uint32_t* out = WorkMesh().indices;
  for (int f = 0; f < 6; ++f)
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        const uint32_t a = uint32_t(f * face_vertices + r * (w + 1) + c);
        const uint32_t b = a + uint32_t(w + 1);
        for (uint32_t index : {a, a + 1, b + 1, a, b + 1, b}) *out++ = index;
      }
  SetCounts(6 * face_vertices, 36 * w * h);
  // Modifiers and normals walk the six faces as one grid of 6 (H + 1) rows.
  WorkMesh().grid_rows = 6 * h + 5;
  BindGeneratorSurface(s.texture, s.material);
  RunModifierChain();
  ComputeBoxNormals(faces);
  DrawWorkMesh();
  CloseFrame(s);
}

}  // namespace mg
