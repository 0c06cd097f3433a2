/*
 * Draws one lit quad from the current row's cells: its four corners go into the shared work mesh
 * as a 1 x 1 grid, the modifier rows run on them, and the mesh goes out through slot 0. The grid
 * size has to be set before the indices are built, because the index and normal code work from the
 * grid in use. A replaced view is put back last.
 */
#include "geometry/billboard.h"

#include "geometry/grid_solids.h"
#include "geometry/mesh_slots.h"
#include "geometry/work_mesh.h"
#include "platform/gpu/d3d_constants.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"

namespace mg {

void Billboard() {
  const RenderContext& r = Render();
  gpu::Device& d = RenderDevice();
  // Drawn under an identity view in the square viewport, like the solids.
  const bool view_replaced = r.viewport_sx != r.viewport_sy;
  if (view_replaced) d.SetTransform(gpu::D3DTS_VIEW, gpu::Matrix::Identity());
  const float cx = Thousandths(1), cy = Thousandths(2), cz = Thousandths(3);
  const float width = float(Cell(4)) * r.viewport_sx / 1000.0f;
  const float height = float(Cell(5)) * r.viewport_sy / 1000.0f;
  const int texture = Cell(6), material = Cell(7), blend = Cell(9);

  WorkMeshState& m = WorkMesh();
  m.grid_columns = m.grid_rows = 1;
  int k = 0;
  for (int row = 1; row >= 0; --row)  // the top edge first, with v = 1
    for (int c = 0; c <= 1; ++c)
      m.vertices[k++] = MeshVertex{cx + float(c) * width - width * 0.5f,
                                   cy + float(row) * height - height * 0.5f,
                                   cz, 0, 0, 0, 0xFFFFFFFF, float(c), float(row)};
  // The corners lie as 0 and 1 on the top edge, 2 and 3 below, so the triangles are (0, 1, 3) and
  // (0, 3, 2).
  BuildGridIndices();
  m.vertex_count = 4;
  m.index_count = 6;
  m.primitive_count = 2;

  d.SetRenderState(gpu::D3DRS_COLORVERTEX, 0);
  d.SetRenderState(gpu::D3DRS_AMBIENTMATERIALSOURCE, gpu::D3DMCS_MATERIAL);
  BindGeneratorSurface(texture, material);
  SetBlendMode(blend);
  RunModifierChain();
  // Normals wait until the modifiers have run, so that they fit any corners those have moved.
  ComputeGridNormals(NeighbourRule::Open);
  DrawWorkMesh();
  d.SetRenderState(gpu::D3DRS_ALPHABLENDENABLE, 0);
  if (view_replaced) SelectView(0);
}

}  // namespace mg
