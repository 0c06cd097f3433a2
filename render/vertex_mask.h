// The per-grid-vertex weight (255 = full) that the vertex modifiers apply.
#pragma once

#include <cstdint>

namespace mg {

constexpr int kVertexMaskColumns = 512;
constexpr int kVertexMaskRows = 521;  // grids reach 520 x 520 vertices

struct VertexMaskState {
  int32_t weight[kVertexMaskRows][kVertexMaskColumns];
  int grid_columns = 1;  // W: columns 0..W are in use
  int grid_rows = 1;     // H: rows 0..H are in use
};

VertexMaskState& VertexMask();
void FillVertexMask();  // every entry in use = 255

}  // namespace mg
