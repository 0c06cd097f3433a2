#include "render/vertex_mask.h"

#include <algorithm>

namespace mg {

namespace {
VertexMaskState g_mask{};
}

VertexMaskState& VertexMask() { return g_mask; }

void FillVertexMask() {
  const int rows = std::min(g_mask.grid_rows, kVertexMaskRows - 1);
  const int columns = std::min(g_mask.grid_columns, kVertexMaskColumns - 1);
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= columns; ++c) g_mask.weight[r][c] = 255;
}

}  // namespace mg
