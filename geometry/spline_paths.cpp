#include "geometry/spline_paths.h"

#include <algorithm>
#include <cstdint>

#include "geometry/mesh_slots.h"
#include "geometry/work_mesh.h"
#include "platform/gpu/d3d_constants.h"
#include "render/render_context.h"
#include "sheet/animation.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"

namespace mg {

namespace {

PathState g_path;

constexpr int kOpenShape = 0;
constexpr int kFanShape = 1;

// Guard points around elements 1..K-1: an open path repeats its ends, a
// closed one wraps round. Element K + 2 is left as it is.
void FillGuards(std::array<double, kPathArraySize>& p, int k, bool open) {
  if (open) {
    p[0] = p[1];
    p[k] = p[k - 1];
    p[k + 1] = p[k - 1];
  } else {
    p[k] = p[1];
    p[k + 1] = p[2];
    p[0] = p[k - 1];
  }
}

double Sample(const std::array<double, kPathArraySize>& p, int segment, double t) {
  return CatmullRom(p[segment], p[segment + 1], p[segment + 2], p[segment + 3], t);
}

}  // namespace

PathState& Path() { return g_path; }
void ResetPath() { g_path = PathState{}; }

double CatmullRom(double p0, double p1, double p2, double p3, double t) {
  return p1 + 0.5 * t *
                  ((p2 - p0) + t * ((2 * p0 - 5 * p1 + 4 * p2 - p3) + t * (3 * (p1 - p2) + p3 - p0)));
}

void AddPathPoint() {
  PathState& p = g_path;
  // Points past the array's room are dropped.
  if (p.count < 0 || p.count >= kMaxPathCounter) return;
  p.x[size_t(p.count)] = Cell(1) / 1000.0;
  p.y[size_t(p.count)] = Cell(2) / 1000.0;
  p.z[size_t(p.count)] = Cell(3) / 1000.0;
  ++p.count;
}

void SplinePath() {
  gpu::Device& d = RenderDevice();
  if (Interpreter().clock_view_valid) {
    d.SetTransform(gpu::D3DTS_VIEW, Render().clock_view);
    d.SetTransform(gpu::D3DTS_WORLD, Render().world_base);
  }
  PathState& p = g_path;
  p.count = 1;
  p.samples_per_segment = Cell(1) + 1;
  SetBlendMode(Cell(2));
  const int shape = Cell(3);
  // Sign-extended and not masked: a cell above 255 spills into the next
  // channel.
  const uint32_t colour = uint32_t(Cell(4) << 16 | Cell(5) << 8 | Cell(6));

  RunModifierChain();
  const int k = p.count;
  const int s = p.samples_per_segment;
  if (k < 2) return;
  const bool open = shape == kOpenShape;
  FillGuards(p.x, k, open);
  FillGuards(p.y, k, open);
  FillGuards(p.z, k, open);

  // Segment g runs from point g + 1 to point g + 2; the samples that do not
  // fit the work mesh are not made.
  const int64_t wanted = s > 0 ? int64_t(s) * k : 0;
  const int sampled = int(std::min<int64_t>(wanted, kWorkMeshVertices));
  MeshVertex* vertices = WorkMesh().vertices;
  for (int n = 0; n < sampled; ++n) {
    const int segment = n / s;
    const double t = double(n % s) / s;
    MeshVertex& v = vertices[n];
    v.x = float(Sample(p.x, segment, t));
    v.y = float(Sample(p.y, segment, t));
    v.z = float(Sample(p.z, segment, t));
    v.colour = colour;
  }

  d.SetRenderState(gpu::D3DRS_COLORVERTEX, 1);
  d.SetRenderState(gpu::D3DRS_AMBIENTMATERIALSOURCE, gpu::D3DMCS_COLOR1);
  SetMaterialUnlessLocked(Render().default_material);
  d.SetTexture(0, nullptr);

  // The first K - 1 segments, one vertex short of them: an open path's last
  // drawn segment sits on its last point, a closed one's ends back at point 1.
  const int64_t segments_drawn = s > 0 ? int64_t(s) * (k - 1) : 0;
  const int copied = int(std::min<int64_t>(segments_drawn, sampled));
  const int vertex_count = copied - 1;
  const MeshSlot& slot = MeshSlots().slots[0];
  if (copied <= 0 || !slot.vertices) return;
  d.WriteBuffer(slot.vertices, 0, vertices, uint32_t(copied) * sizeof(MeshVertex));
  d.SetStreamSource(0, slot.vertices, 0, sizeof(MeshVertex));
  if (shape == kOpenShape && vertex_count - 1 > 0)
    d.DrawPrimitive(gpu::D3DPT_LINESTRIP, 0, uint32_t(vertex_count - 1));
  else if (shape == kFanShape && vertex_count - 2 > 0)
    d.DrawPrimitive(gpu::D3DPT_TRIANGLEFAN, 0, uint32_t(vertex_count - 2));
}

void StorePathAsCurve() {
  const int c = Cell(1);
  if (c >= 0 && c < kCurveCount) {
    const PathState& p = g_path;
    const int64_t wanted =
        p.samples_per_segment > 0 && p.count > 0 ? int64_t(p.samples_per_segment) * p.count : 0;
    // What the last SplinePath sampled, including the guard segment after
    // the drawn ones; a curve holds at most 10240 of them.
    const int n = int(std::min<int64_t>({wanted, kCurvePoints, kWorkMeshVertices}));
    CurveTables& curves = Curves();
    const MeshVertex* vertices = WorkMesh().vertices;
    for (int i = 0; i < n; ++i) {
      curves.x[c][i] = vertices[i].x;
      curves.y[c][i] = vertices[i].y;
      curves.z[c][i] = vertices[i].z;
    }
    // Negative when the path had too few points; its readers bound it.
    const int64_t usable = int64_t(p.count - 3) * p.samples_per_segment;
    curves.count[c] = int(std::min<int64_t>(usable, kCurvePoints));
  }
  RunModifierChain();
}

}  // namespace mg
