/*
 * Joins generated meshes in one mesh slot by writing the work mesh behind what the slot's buffers
 * already hold. The slot's counts mark where its contents end, so clearing them empties the slot
 * without touching the buffers. BeginMeshAccumulation clears a slot and opens it, and
 * AccumulationSlot then tells which one is open.
 */
#include "render/mesh_accumulation.h"

#include "geometry/mesh_slots.h"
#include "geometry/work_mesh.h"
#include "platform/message.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"

namespace mg {

namespace {

int g_accumulation_slot = -1;

void ClearCounts(MeshSlot& slot) { slot.vertex_count = slot.primitive_count = slot.index_count = 0; }

}  // namespace

int AccumulationSlot() { return g_accumulation_slot; }
void StopMeshAccumulation() { g_accumulation_slot = -1; }

void AppendMeshToSlot(int s) {
  if (s < 0 || s >= kMeshSlotCount) return;
  MeshSlot& slot = MeshSlots().slots[s];
  if (!slot.vertices || !slot.indices) return;
  WorkMeshState& m = WorkMesh();
  if (m.vertex_count < 0 || m.index_count < 0 || m.vertex_count > kWorkMeshVertices ||
      m.index_count > kWorkMeshIndices)
    return;
  const int base = slot.vertex_count;
  if (base + m.vertex_count > kAccumulationVertexLimit) return;
  // The index buffer has no limit of its own in the rule; refuse an append
  // that would run past its end rather than count indices that are not there.
  if (slot.index_count < 0 || int64_t(slot.index_count) + m.index_count > kMeshSlotIndices) return;

  // Indices are rebased only after the checks have passed, so a refused append leaves the work
  // mesh as it was. With 100 vertices in the slot, index 5 becomes 105.
  for (int i = 0; i < m.index_count; ++i) m.indices[i] += uint32_t(base);
  gpu::Device& d = RenderDevice();
  d.WriteBuffer(slot.vertices, uint32_t(base) * sizeof(MeshVertex), m.vertices,
                uint32_t(m.vertex_count) * sizeof(MeshVertex));
  d.WriteBuffer(slot.indices, uint32_t(slot.index_count) * 4, m.indices, uint32_t(m.index_count) * 4);
  // The counts grow last because the write offsets above are taken from the old ones.
  slot.vertex_count += m.vertex_count;
  slot.primitive_count += m.primitive_count;
  slot.index_count += m.index_count;
}

void AppendToMeshSlot() { AppendMeshToSlot(Cell(1)); }

void ResetMeshSlot() {
  const int s = Cell(1);
  if (s >= 0 && s < kMeshSlotCount) ClearCounts(MeshSlots().slots[s]);
}

void BeginMeshAccumulation() {
  const int s = Cell(1);
  // The cast makes a negative cell huge, so -1 gets the message too.
  if (unsigned(s) > 99) {
    ShowMessage("addvb", "error");
    return;
  }
  if (s >= kMeshSlotCount) return;  // 64..99: accepted and ignored
  ClearCounts(MeshSlots().slots[s]);
  g_accumulation_slot = s;
}

void EndMeshAccumulation() { g_accumulation_slot = -1; }

}  // namespace mg
