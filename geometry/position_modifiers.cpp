#include "geometry/position_modifiers.h"

#include <cmath>
#include <cstdint>

#include "render/math_helpers.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"

namespace mg {

namespace {

constexpr double kPi = 3.141592653589793;
// Weight 255 gives 255/256 of the effect, not all of it.
constexpr float kMaskScale = 0.00390625f;

float Cell(int n) { return float(ReadCell(CurrentRow(), n)); }
float Thousandths(int n) { return Cell(n) / 1000.0f; }

// (1 - k) from + k to. Weights above 256 (SphereSelect's profile 2) go past
// the target on purpose.
float Toward(float from, float to, float k) { return Lerp(to, from, k); }

// The pair of coordinates an axis number turns, and the one along the axis:
// 0 about z (x, y), 1 about y (x, z), 2 about x (y, z).
struct Axes {
  float MeshVertex::*p;
  float MeshVertex::*q;
  float MeshVertex::*along;
};

bool AxesOf(int axis, Axes* out) {
  switch (axis) {
    case 0: *out = {&MeshVertex::x, &MeshVertex::y, &MeshVertex::z}; return true;
    case 1: *out = {&MeshVertex::x, &MeshVertex::z, &MeshVertex::y}; return true;
    case 2: *out = {&MeshVertex::y, &MeshVertex::z, &MeshVertex::x}; return true;
    default: return false;
  }
}

// Where a turn about the centre puts the vertex's pair; both differences are
// taken from the coordinates before the turn.
void Turned(const MeshVertex& v, const Axes& a, const MeshVertex& centre, float cs, float sn,
            float* p, float* q) {
  const float dp = v.*a.p - centre.*a.p, dq = v.*a.q - centre.*a.q;
  *p = centre.*a.p + cs * dp + sn * dq;
  *q = centre.*a.q + cs * dq - sn * dp;
}

void Turn(MeshVertex& v, const Axes& a, const MeshVertex& centre, double angle) {
  const float cs = float(std::cos(angle)), sn = float(std::sin(angle));
  float p, q;
  Turned(v, a, centre, cs, sn, &p, &q);
  v.*a.p = p;
  v.*a.q = q;
}

MeshVertex PointFromCells(int first) {
  MeshVertex point{};
  point.x = Thousandths(first);
  point.y = Thousandths(first + 1);
  point.z = Thousandths(first + 2);
  return point;
}

}  // namespace

void Translate() {
  const float dx = Thousandths(1), dy = Thousandths(2), dz = Thousandths(3);
  ForEachGridVertex([&](MeshVertex& v, int32_t w, int, int) {
    const float k = float(w) * kMaskScale;
    v.x += dx * k;
    v.y += dy * k;
    v.z += dz * k;
  });
}

void Scale() {
  const float sx = Thousandths(1), sy = Thousandths(2), sz = Thousandths(3);
  ForEachGridVertex([&](MeshVertex& v, int32_t w, int, int) {
    const float k = float(w) * kMaskScale;
    v.x *= 1 + sx * k;
    v.y *= 1 + sy * k;
    v.z *= 1 + sz * k;
  });
}

// Each line reads the coordinate the line before it just wrote.
void Shear() {
  const float a = Thousandths(1), b = Thousandths(2), c = Thousandths(3);
  ForEachGridVertex([&](MeshVertex& v, int32_t w, int, int) {
    const float k = float(w) * kMaskScale;
    v.x = v.x + a * k * v.y;
    v.y = v.y + b * k * v.x;
    v.z = v.z + c * k * v.y;
  });
}

void CrossScale() {
  const float a = Thousandths(1), b = Thousandths(2), c = Thousandths(3);
  ForEachGridVertex([&](MeshVertex& v, int32_t w, int, int) {
    const float k = float(w) * kMaskScale;
    v.x = v.x * (1 + a * k * v.y);
    v.y = v.y * (1 + b * k * v.x);
    v.z = v.z * (1 + c * k * v.y);
  });
}

// Angle in tenths of a degree; cell 6 is not used.
void Rotate() {
  Axes axes;
  if (!AxesOf(ReadCell(CurrentRow(), 2), &axes)) return;
  const double angle = Cell(1) * kPi / 1800;
  const float cs = float(std::cos(angle)), sn = float(std::sin(angle));
  const MeshVertex pivot = PointFromCells(3);
  ForEachGridVertex([&](MeshVertex& v, int32_t w, int, int) {
    const float k = float(w) * kMaskScale;
    float p, q;
    Turned(v, axes, pivot, cs, sn, &p, &q);
    v.*axes.p = Toward(v.*axes.p, p, k);
    v.*axes.q = Toward(v.*axes.q, q, k);
  });
}

// Per axis, the upper face first, then the lower one on the result.
void ClampToBox() {
  const MeshVertex centre = PointFromCells(1), half = PointFromCells(4);
  constexpr float MeshVertex::*kAxes[] = {&MeshVertex::x, &MeshVertex::y, &MeshVertex::z};
  ForEachGridVertex([&](MeshVertex& v, int32_t w, int, int) {
    const float k = float(w) * kMaskScale;
    for (float MeshVertex::*axis : kAxes) {
      const float top = centre.*axis + half.*axis, bottom = centre.*axis - half.*axis;
      if (v.*axis > top) v.*axis = Toward(v.*axis, top, k);
      if (v.*axis < bottom) v.*axis = Toward(v.*axis, bottom, k);
    }
  });
}

// Mode 0 selects the sphere only, 1 adds it to the mask, 2 cuts it out.
// Cell 5 is the diameter. A vertex at exactly the radius is outside.
void SphereSelect() {
  const int mode = ReadCell(CurrentRow(), 1);
  const MeshVertex centre = PointFromCells(2);
  const float radius = Thousandths(5) * 0.5f;
  const float peak = Cell(6) + 255;
  const int profile = ReadCell(CurrentRow(), 7);
  ForEachGridVertex([&](MeshVertex& v, int32_t& w, int, int) {
    const float dx = v.x - centre.x, dy = v.y - centre.y, dz = v.z - centre.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(d < radius)) {
      if (mode == 0) w = 0;
      return;
    }
    if (mode == 2) w = 0;
    if (mode != 0 && mode != 1) return;
    const float h = 1 - d / radius;  // 1 at the centre, 0 at the surface
    switch (profile) {
      case 0: w = int32_t(Clamp(h * peak, 0, 255)); break;
      case 1:
        w = int32_t(Clamp(peak * float(std::sin(h * kPi - kPi / 2) * 0.5 + 0.5), 0, 255));
        break;
      // Up to 1255: such weights make masked modifiers act more than fully.
      case 2: w = int32_t(Clamp(float(std::exp(h * 5.0 - 4.0)) * peak, 0, 1255)); break;
      case 3: w = 255; break;
      default: break;
    }
  });
}

// The phases are added to the radian arguments as the cells give them, with
// no conversion from degrees; sheets are written against that.
void SineScale() {
  const float a = Thousandths(1), b = Thousandths(2);
  const double column_freq = Cell(3), row_freq = Cell(4);
  const double column_phase = Cell(5), row_phase = Cell(6);
  const int mode = ReadCell(CurrentRow(), 7);
  const int rows = GridRowsInUse(), columns = GridColumnsInUse();
  if (rows <= 0 || columns <= 0 || (mode != 0 && mode != 1)) return;
  ForEachGridVertex([&](MeshVertex& v, int32_t, int r, int c) {
    const float sr = float(std::sin(row_phase + row_freq * (double(r) / rows) * kPi));
    const float sc = float(std::sin(column_phase + column_freq * (double(c) / columns) * kPi));
    const float fr = mode == 0 ? 1 + b * sr : 1 - b * std::fabs(sr);
    const float fc = mode == 0 ? 1 + a * sc : 1 - a * std::fabs(sc);
    const float f = fc * fr;
    v.x *= f;
    v.y *= f;
    v.z *= f;
  });
}

// The angle grows by cell 6 / 1000 radians per unit along the axis.
void Twist() {
  Axes axes;
  if (!AxesOf(ReadCell(CurrentRow(), 2), &axes)) return;
  const float base = float(Cell(1) * kPi / 180);
  const float rate = Thousandths(6);
  const MeshVertex pivot = PointFromCells(3);
  MeshVertex* vertices = WorkMesh().vertices;
  const int count = VerticesInUse();
  for (int i = 0; i < count; ++i) {
    MeshVertex& v = vertices[i];
    Turn(v, axes, pivot, base + rate * (v.*axes.along));
  }
}

// Every four vertices (the (-,-), (+,-), (+,+), (-,+) corners of a quad) turn
// about their own centre; the wobble varies the angle from quad to quad.
// A last group with fewer than four vertices is left alone.
void SpinQuads() {
  Axes axes;
  if (!AxesOf(ReadCell(CurrentRow(), 2), &axes)) return;
  const double base = Cell(1) * kPi / 180;
  const double wobble = Cell(3);
  MeshVertex* vertices = WorkMesh().vertices;
  const int count = VerticesInUse();
  for (int q = 0; q + 3 < count; q += 4) {
    MeshVertex* quad = vertices + q;
    MeshVertex centre{};
    centre.x = (quad[0].x + quad[1].x) / 2;
    centre.y = (quad[0].y + quad[3].y) / 2;
    centre.z = (quad[0].z + quad[2].z) / 2;
    const double angle = base + wobble * std::sin(q / 30.0) * kPi / 180;
    for (int i = 0; i < 4; ++i) Turn(quad[i], axes, centre, angle);
  }
}

}  // namespace mg
