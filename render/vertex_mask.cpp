/*
 * Each command here applies one small rule to the work mesh's mask entries through a shared walk
 * over the grid in use.
 */
#include "render/vertex_mask.h"

#include "geometry/work_mesh.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"

namespace mg {

namespace {

template <typename F>
void ForEachEntryInUse(F&& f) {
  WorkMeshState& m = WorkMesh();
  const int rows = GridRowsInUse(), columns = GridColumnsInUse();
  // Both bounds are inclusive: 4 rows in use visit entry rows 0 to 4.
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= columns; ++c) f(m.mask[r * kVertexMaskSide + c], r, c);
}

}  // namespace

void FillVertexMask() {
  ForEachEntryInUse([](int32_t& w, int, int) { w = 255; });
}

void FillVertexMaskCommand() { FillVertexMask(); }

void ClearVertexMask() {
  ForEachEntryInUse([](int32_t& w, int, int) { w = 0; });
}

void InvertVertexMask() {
  ForEachEntryInUse([](int32_t& w, int, int) { w = 255 - w; });
}

// With cells 1 and 2 holding 2 and 3, the even columns of rows 0, 3, 6 become 0; other entries
// keep their value.
void GridVertexMask() {
  const int a = ReadCell(CurrentRow(), 1), b = ReadCell(CurrentRow(), 2);
  if (a <= 0 || b <= 0) return;
  ForEachEntryInUse([&](int32_t& w, int r, int c) {
    if (r % b == 0 && c % a == 0) w = 0;
  });
}

}  // namespace mg
