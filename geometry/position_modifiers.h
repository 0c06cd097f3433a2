// Modifier rows that move the work mesh's vertices (and SphereSelect, which
// shapes the vertex mask they weigh by). Each runs once over the mesh in
// place; none draws or changes the counts.
#pragma once

#include <algorithm>

#include "geometry/work_mesh.h"

namespace mg {

void Translate();     // 15
void Scale();         // 16
void Rotate();        // 17
void SpinQuads();     // 41
void Twist();         // 42
void SineScale();     // 55
void ClampToBox();    // 159
void SphereSelect();  // 162
void CrossScale();    // 168
void Shear();         // 169

// The grid walk the modifiers share: rows 0..H, columns 0..W as the last
// generator left them (capped to the arrays), f(vertex, mask entry, r, c).
template <typename F>
void ForEachGridVertex(F&& f) {
  WorkMeshState& m = WorkMesh();
  const int rows = GridRowsInUse(), columns = GridColumnsInUse();
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= columns; ++c) {
      const int i = r * (columns + 1) + c;
      if (i >= kWorkMeshVertices) return;
      f(m.vertices[i], m.mask[r * kVertexMaskSide + c], r, c);
    }
}

// The array walk: vertices 0..vertexCount - 1, the count kept to the array.
inline int VerticesInUse() { return std::clamp(WorkMesh().vertex_count, 0, kWorkMeshVertices); }

}  // namespace mg
