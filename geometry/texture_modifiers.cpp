#include "geometry/texture_modifiers.h"

#include <cmath>
#include <cstdint>

#include "geometry/position_modifiers.h"
#include "geometry/work_mesh.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"

namespace mg {

namespace {

constexpr double kPi = 3.141592653589793;

// The grid point SwirlTexture and ZoomTexture work around, in grid cells and
// in texture space. Cells 1 and 2 place it: the integer products are divided
// with truncation before the half-grid offset is added.
struct GridCentre {
  float column, row;  // grid cells
  float u, v;         // the same point in texture coordinates
};

bool CentreFromCells(GridCentre* out) {
  const int columns = GridColumnsInUse(), rows = GridRowsInUse();
  const int n = columns + 1, m = rows + 1;
  const float column = float(Cell(1) * columns / 3000) + float(n) * 0.5f;
  const float row = float(Cell(2) * rows / -4000) + float(m) * 0.5f;
  if (!(column >= 0 && column < float(n)) || !(row >= 0 && row < float(m))) return false;
  *out = GridCentre{column, row, column / float(n), row / float(m)};
  return true;
}

float GridDistance(const GridCentre& centre, int r, int c) {
  const float dc = centre.column - float(c), dr = centre.row - float(r);
  return std::sqrt(dc * dc + dr * dr);
}

}  // namespace

// Turns the coordinates within the radius about the centre, most at the
// middle of the radius for frequency 1.
void SwirlTexture() {
  GridCentre centre;
  const float radius = float(Cell(3));
  if (radius == 0 || !CentreFromCells(&centre)) return;
  const float strength = float(Cell(4)) / 10;
  const float frequency = float(Cell(5));
  ForEachGridVertex([&](MeshVertex& v, int32_t, int r, int c) {
    const float d = GridDistance(centre, r, c);
    if (!(d <= radius)) return;
    const float s = float(std::sin((radius - d) / radius * kPi * frequency));
    const double angle = strength * s / 100;  // radians
    const float cs = float(std::cos(angle)), sn = float(std::sin(angle));
    const float du = v.u - centre.u, dv = v.v - centre.v;
    v.u = centre.u + cs * du + sn * dv;
    v.v = centre.v + cs * dv - sn * du;
  });
}

// Scales the coordinates within the radius about the centre, by
// 1 + cell 4 / 32 at the centre down to 1 at the radius. Cell 5 is not used.
void ZoomTexture() {
  GridCentre centre;
  const float radius = float(Cell(3));
  if (radius == 0 || !CentreFromCells(&centre)) return;
  const float amount = float(Cell(4)) * 4 / 128;
  ForEachGridVertex([&](MeshVertex& v, int32_t, int r, int c) {
    const float d = GridDistance(centre, r, c);
    if (!(d <= std::fabs(radius))) return;
    const float f = (radius - d) * amount / radius + 1;
    v.u = centre.u + (v.u - centre.u) * f;
    v.v = centre.v + f * (v.v - centre.v);
  });
}

// Both waves run over the column count (W + 1), rows included. The phases
// are added to the radian arguments as the cells give them, with no
// conversion from degrees; sheets are written against that.
void WaveTexture() {
  const float a = Thousandths(1), b = Thousandths(2);
  const double column_phase = Cell(3), row_phase = Cell(4);
  const int mode = Cell(5);
  const double n = GridColumnsInUse() + 1;
  ForEachGridVertex([&](MeshVertex& v, int32_t, int r, int c) {
    const float sr = float(std::sin(row_phase + (r / n) * 2 * kPi));
    const float sc = float(std::sin(column_phase + (c / n) * 2 * kPi));
    if (mode == 0) {
      v.v += a * sc;
      v.u += b * sr;
    } else {
      v.u += a * sc;
      v.v += b * sr;
    }
  });
}

void ScrollTexture() {
  const float du = Thousandths(1), dv = Thousandths(2);
  MeshVertex* vertices = WorkMesh().vertices;
  const int count = VerticesInUse();
  for (int i = 0; i < count; ++i) {
    vertices[i].u += du;
    vertices[i].v += dv;
  }
}

// Cell 1 = 0 mirrors u, any other value v.
void MirrorTexture() {
  const bool mirror_u = Cell(1) == 0;
  MeshVertex* vertices = WorkMesh().vertices;
  const int count = VerticesInUse();
  for (int i = 0; i < count; ++i) {
    if (mirror_u)
      vertices[i].u = -vertices[i].u;
    else
      vertices[i].v = -vertices[i].v;
  }
}

// Whole-number repeat counts, not thousandths.
void RepeatTexture() {
  const float su = float(Cell(1)), sv = float(Cell(2));
  MeshVertex* vertices = WorkMesh().vertices;
  const int count = VerticesInUse();
  for (int i = 0; i < count; ++i) {
    vertices[i].u *= su;
    vertices[i].v *= sv;
  }
}

}  // namespace mg
