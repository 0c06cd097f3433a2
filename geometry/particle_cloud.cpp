#include "geometry/particle_cloud.h"

#include <algorithm>
#include <cmath>

#include "geometry/grid_solids.h"
#include "geometry/mesh_slots.h"
#include "geometry/work_mesh.h"
#include "platform/crt.h"
#include "platform/gpu/d3d_constants.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"
#include "shell/show_clock.h"

namespace mg {

namespace {

static_assert(4 * kMaxParticleQuads <= kWorkMeshVertices);
static_assert(6 * kMaxParticleQuads <= kWorkMeshIndices);

}  // namespace

void ParticleCloud() {
  int n = Cell(1) * 10;
  if (n < 1) return;
  gpu::Device& d = RenderDevice();
  // The quads are placed in view space.
  d.SetTransform(gpu::D3DTS_VIEW, gpu::Matrix::Identity());
  n = std::min(n, kMaxParticleQuads);
  const int texture = Cell(2), material = Cell(3);
  const double x0 = Cell(4), y0 = Cell(5), z0 = Cell(6);  // whole world units
  const double spread_x = Cell(7), spread_y = Cell(8), spread_z = Cell(9);
  SetBlendMode(Cell(10));
  const double width = Cell(11), height = Cell(12);
  // Nothing here draws from the generator; later users see it restarted.
  Srand(0);
  const double t = ShowClock() / 122;

  WorkMeshState& m = WorkMesh();
  for (int i = 0; i < n; ++i) {
    const float fi = float(i);
    // Sizes may come out negative, which mirrors the quad.
    const float hx = float(0.5 * std::sin(1.223 * fi) * width / 1000);
    const float hy = float(0.5 * std::sin(1.123 * fi) * height / 1000);
    const float x = float(x0 + std::sin(0.0012 * fi + t) * std::sin(0.001 * fi) * spread_x / 1000);
    const float y = float(y0 + std::sin(0.00111 * fi) * spread_y * std::sin(0.0013 * fi + t) / 1000);
    const float z = float(z0 + std::sin(0.00105 * fi + t) * std::sin(0.00123 * fi) * spread_z / 1000);
    const float corners[4][4] = {{-hx, -hy, 0, 0}, {hx, -hy, 1, 0}, {hx, hy, 1, 1}, {-hx, hy, 0, 1}};
    for (int k = 0; k < 4; ++k)
      m.vertices[4 * i + k] = MeshVertex{x + corners[k][0], y + corners[k][1], z, 0, 0, 0,
                                         0x00FFFFFF, corners[k][2], corners[k][3]};
    const uint32_t a = uint32_t(4 * i);
    const uint32_t quad[6] = {a, a + 1, a + 2, a, a + 2, a + 3};
    std::copy(std::begin(quad), std::end(quad), m.indices + 6 * i);
  }

  d.SetRenderState(gpu::D3DRS_COLORVERTEX, 0);
  d.SetRenderState(gpu::D3DRS_AMBIENTMATERIALSOURCE, gpu::D3DMCS_MATERIAL);
  BindGeneratorSurface(texture, material);
  m.vertex_count = 4 * n;
  m.index_count = 6 * n;
  m.primitive_count = 2 * n;
  // The modifiers see the grid the previous command left.
  RunModifierChain();
  // Normals over a square pseudo-grid of the first vertices; the quads
  // beyond it keep (0, 0, 0).
  m.grid_columns = m.grid_rows = int(std::sqrt(double(n)));
  ComputeGridNormals(NeighbourRule::Closed);
  DrawWorkMesh();
  SelectView(0);
}

}  // namespace mg
