/*
 * Moves the work mesh from memory to the device and provides the index and normal builders that
 * grid generators share. A generator fills vertices and grid size, builds indices, sets the
 * counts, computes normals and calls DrawWorkMesh, which copies everything into slot 0 and draws
 * it. StoreMesh copies the same work mesh into a chosen slot and records its counts there. Slot 0
 * is rewritten by each DrawWorkMesh, so a mesh stored there lasts only until the next such draw.
 */
#include "geometry/mesh_slots.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "geometry/work_mesh.h"
#include "platform/message.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"

namespace mg {

namespace {

MeshSlotState g_slots;

struct Point {
  float x, y, z;
};

// Vertices lie row by row, W + 1 to a row: with W = 4, column 2 of row 3 is vertex 3 * 5 + 2 = 17.
// A place outside the work mesh reads as the origin.
Point Position(int c, int r) {
  const WorkMeshState& m = WorkMesh();
  const int64_t index = int64_t(r) * (GridColumnsInUse() + 1) + c;
  if (index < 0 || index >= kWorkMeshVertices) return {0, 0, 0};
  const MeshVertex& v = m.vertices[index];
  return {v.x, v.y, v.z};
}

Point Sub(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// P(second) - P(first) under a neighbour rule.
Point NeighbourDifference(NeighbourRule rule, int c0, int r0, int c1, int r1) {
  const int w = GridColumnsInUse(), h = GridRowsInUse();
  float sign = 1;
  switch (rule) {
    case NeighbourRule::Open:
      // At an edge the missing neighbour becomes the vertex itself, which leaves a one-sided
      // difference.
      c0 = std::clamp(c0, 0, w);
      c1 = std::clamp(c1, 0, w);
      r0 = std::clamp(r0, 0, h);
      r1 = std::clamp(r1, 0, h);
      break;
    case NeighbourRule::Tube:
      // Column W and column 0 are the same seam.
      if (c0 < 0) c0 += w;
      // With W = 8, columns 0 and 8 both end up with neighbours 7 and 1, so the two sides of the
      // seam get the same normal and no crease shows.
      if (c0 > w) c0 -= w;
      if (c1 < 0) c1 += w;
      if (c1 > w) c1 -= w;
      if (r0 < 0) r0 = 0;
      if (r1 > h) r1 = h;
      break;
    case NeighbourRule::Closed:
      // At a pole the neighbour is the ring one row inside, turned by half
      // the columns.
      if (r1 < 1) {
        // Row 0 reaches this branch for its column difference. Both ends then move to the far side
        // of the ring, where the direction around it is reversed, so the result is negated. With W
        // = 8, column 2 uses columns 5 and 7 of row 1.
        sign = -1;
        r1 = 1;
        c1 += w / 2;
      }
      if (r1 >= h) {
        r1 = h - 1;
        c1 += w / 2;
      }
      if (r0 < 1) {
        r0 = 1;
        c0 += w / 2;
      }
      if (r0 >= h) {
        r0 = h - 1;
        // The last row's column difference is negated for the same reason as at row 0.
        sign = -1;
        c0 += w / 2;
      }
      // The half turn can push a column past W. Column W itself is left alone, being the same seam
      // as column 0.
      for (int* c : {&c0, &c1}) {
        if (*c > w) *c -= w;
        if (*c < 0) *c += w;
      }
      break;
  }
  const Point d = Sub(Position(c1, r1), Position(c0, r0));
  return {sign * d.x, sign * d.y, sign * d.z};
}

void SetNormal(MeshVertex& v, Point n) {
  const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // Coinciding neighbours give a zero vector, which is stored as it is to avoid dividing by zero.
  if (len != 0) {
    const float inv = 1 / len;
    n = {n.x * inv, n.y * inv, n.z * inv};
  }
  v.nx = n.x;
  v.ny = n.y;
  v.nz = n.z;
}

bool SlotHasBuffers(int slot) {
  return slot >= 0 && slot < kMeshSlotCount && g_slots.slots[slot].vertices &&
         g_slots.slots[slot].indices;
}

}  // namespace

MeshSlotState& MeshSlots() { return g_slots; }
void ResetMeshSlots() { g_slots = MeshSlotState{}; }

void CreateMeshSlots(gpu::Device& device) {
  g_slots = MeshSlotState{};
  int created = 0;
  for (int k = 0; k < kMeshSlotCount; ++k) {
    MeshSlot& slot = g_slots.slots[k];
    slot.vertices = device.CreateVertexBuffer(kMeshSlotVertices * sizeof(MeshVertex));
    slot.indices = slot.vertices ? device.CreateIndexBuffer(kMeshSlotIndices * 4) : nullptr;
    if (!slot.vertices || !slot.indices) {
      ShowMessage(std::to_string(k));
      slot.vertices = slot.indices = nullptr;
      break;
    }
    ++created;
  }
  // If slot 5 fails, slots 0 to 4 exist and this becomes 4; if slot 0 fails, it is -1.
  g_slots.highest = created - 1;
}

void FillMeshSlot(int slot) {
  if (slot < 0 || slot >= kMeshSlotCount) {
    ShowMessage("fillvb", "error");
    return;
  }
  if (!SlotHasBuffers(slot)) return;  // never created: nothing to touch
  const WorkMeshState& m = WorkMesh();
  // The counts come from the generators, so they are held to the work mesh arrays before being
  // used as copy sizes.
  const int vertices = std::clamp(m.vertex_count, 0, kWorkMeshVertices);
  const int indices = std::clamp(m.index_count, 0, kWorkMeshIndices);
  gpu::Device& d = RenderDevice();
  d.WriteBuffer(g_slots.slots[slot].vertices, 0, m.vertices, uint32_t(vertices) * sizeof(MeshVertex));
  d.WriteBuffer(g_slots.slots[slot].indices, 0, m.indices, uint32_t(indices) * 4);
}

void DrawWorkMesh() {
  FillMeshSlot(0);
  if (!SlotHasBuffers(0)) return;
  const WorkMeshState& m = WorkMesh();
  gpu::Device& d = RenderDevice();
  d.SetStreamSource(0, g_slots.slots[0].vertices, 0, sizeof(MeshVertex));
  d.SetIndices(g_slots.slots[0].indices);
  d.DrawIndexedPrimitive(gpu::D3DPT_TRIANGLELIST, 0, 0, uint32_t(std::max(m.vertex_count, 0)), 0,
                         uint32_t(std::max(m.primitive_count, 0)));
}

void BuildGridIndices() {
  WorkMeshState& m = WorkMesh();
  const int w = GridColumnsInUse(), h = GridRowsInUse();
  int n = 0;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      // With W = 2, the second cell of row 0 has a = 1 and b = 4, giving (1, 2, 5) and (1, 5, 4).
      const uint32_t a = uint32_t(r * (w + 1) + c);
      const uint32_t b = uint32_t((r + 1) * (w + 1) + c);
      const uint32_t triangles[6] = {a, a + 1, b + 1, a, b + 1, b};
      for (uint32_t index : triangles)
        if (n < kWorkMeshIndices) m.indices[n++] = index;
    }
}

void ComputeGridNormals(NeighbourRule rule) {
  WorkMeshState& m = WorkMesh();
  const int w = GridColumnsInUse(), h = GridRowsInUse();
  for (int r = 0; r <= h; ++r)
    for (int c = 0; c <= w; ++c) {
      const Point t0 = NeighbourDifference(rule, c - 1, r, c + 1, r);
      const Point t1 = NeighbourDifference(rule, c, r - 1, c, r + 1);
      // Column direction cross row direction, so the order of the rows decides which way a normal
      // faces. With x growing by column and y falling by row, (1, 0, 0) x (0, -1, 0) gives (0, 0,
      // -1).
      const Point n{t0.y * t1.z - t0.z * t1.y, t0.z * t1.x - t0.x * t1.z, t0.x * t1.y - t0.y * t1.x};
      const int64_t index = int64_t(r) * (w + 1) + c;
      if (index < kWorkMeshVertices) SetNormal(m.vertices[index], n);
    }
}

void ComputeBoxNormals(std::span<const FaceRange> faces) {
  ComputeGridNormals(NeighbourRule::Open);
  WorkMeshState& m = WorkMesh();
  const int row = GridColumnsInUse() + 1;
  auto copy_row = [&](int to, int from) {
    if (to < 0 || from < 0 || to + row > kWorkMeshVertices || from + row > kWorkMeshVertices) return;
    for (int i = 0; i < row; ++i) {
      m.vertices[to + i].nx = m.vertices[from + i].nx;
      m.vertices[to + i].ny = m.vertices[from + i].ny;
      m.vertices[to + i].nz = m.vertices[from + i].nz;
    }
  };
  // A face's outer rows have a neighbour row in the adjoining face, which bends their normals, so
  // they take those of a row further in. With W = 2 and H = 2, face 0 holds vertices 0 to 8, and
  // the normals of 3 to 5 go to 0 to 2 and then to 6 to 8.
  for (const FaceRange& face : faces) copy_row(face.first, face.first + row);
  for (const FaceRange& face : faces) copy_row(face.last + 1 - row, face.last + 1 - 2 * row);
}

void StoreMesh() {
  const int slot = ReadCell(CurrentRow(), 1);
  // Checked before the slot entry is written below, since FillMeshSlot's own check would not stop
  // that write.
  if (slot < 0 || slot >= kMeshSlotCount) {
    ShowMessage("fillvb", "error");
    return;
  }
  FillMeshSlot(slot);
  const WorkMeshState& m = WorkMesh();
  MeshSlot& s = g_slots.slots[slot];
  s.vertex_count = m.vertex_count;
  s.primitive_count = m.primitive_count;
  s.index_count = m.index_count;
}

}  // namespace mg
