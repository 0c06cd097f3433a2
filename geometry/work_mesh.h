// The one CPU-side mesh every generator builds into, its grid convention,
// and the per-vertex mask the vertex modifiers weight by.
#pragma once

#include <cstdint>

namespace mg {

// Vertex format 0x152: position, normal, D3DCOLOR (alpha on top), one 2D
// texture coordinate.
struct MeshVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(MeshVertex) == 36, "the device reads 36-byte vertices");

constexpr int kMaxGridCells = 511;  // per side: 512 x 512 vertices
constexpr int kWorkMeshVertices = 512 * 512;
constexpr int kWorkMeshIndices = 1572864;
constexpr int kVertexMaskSide = 512;

struct WorkMeshState {
  // Fixed arrays of the sizes above, static for the whole run.
  MeshVertex* vertices;
  uint32_t* indices;
  int vertex_count = 0;
  int index_count = 0;
  int primitive_count = 0;
  // A grid has (W + 1) x (H + 1) vertices, vertex (r, c) at r (W + 1) + c.
  int grid_columns = 1;
  int grid_rows = 1;
  // Weight of grid vertex (r, c) at r x 512 + c; 255 = full effect.
  int32_t* mask;
};

WorkMeshState& WorkMesh();
void ResetWorkMesh();

// The grid as the modifiers and normals walk it, capped to what the arrays
// hold: columns 0..W and rows 0..H.
int GridColumnsInUse();
int GridRowsInUse();

}  // namespace mg
