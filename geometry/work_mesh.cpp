/*
 * Keeps the one static work mesh, hands out a reference to it, and caps the grid size for code
 * that walks it.
 */
#include "geometry/work_mesh.h"

#include <algorithm>
#include <iterator>

namespace mg {

namespace {

// 16 MB of zero-initialised static arrays: zero pages until written.
MeshVertex g_vertices[kWorkMeshVertices];
uint32_t g_indices[kWorkMeshIndices];
int32_t g_mask[kVertexMaskSide * kVertexMaskSide];
WorkMeshState g_mesh{g_vertices, g_indices, 0, 0, 0, 1, 1, g_mask};

WorkMeshState& Storage() { return g_mesh; }

}  // namespace

WorkMeshState& WorkMesh() { return Storage(); }

void ResetWorkMesh() {
  WorkMeshState& m = Storage();
  // Old vertices and indices stay in their arrays; only the counts, grid size and mask start over.
  m = WorkMeshState{g_vertices, g_indices, 0, 0, 0, 1, 1, g_mask};
  std::fill(std::begin(g_mask), std::end(g_mask), 0);
}

// A stored 600 becomes 511, so 512 vertices a row still fit; -1 gives W + 1 = 0, an empty walk.
int GridColumnsInUse() { return std::clamp(Storage().grid_columns, -1, kMaxGridCells); }
int GridRowsInUse() { return std::clamp(Storage().grid_rows, -1, kMaxGridCells); }

}  // namespace mg
