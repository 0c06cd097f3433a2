#include "render/camera_commands.h"

#include <algorithm>

#include "render/math_helpers.h"
#include "render/render_context.h"
#include "sheet/animation.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"
#include "shell/show_clock.h"

namespace mg {

using namespace gpu;

namespace {

bool IsCurve(int c) { return c >= 0 && c < kCurveCount; }

// Shared by the three cameras: the look-at view pushed one unit forward,
// world to identity, and the result selected as the camera view.
void FinishCamera(Vec3 eye, Vec3 target) {
  const Matrix view =
      MatrixMultiply(MatrixLookAtLH(eye, target, {0, 1, 0}), MatrixTranslation(0, 0, 1));
  RenderDevice().SetTransform(D3DTS_WORLD, Matrix::Identity());
  Render().camera_view = view;
  SelectView(0);
}

}  // namespace

Vec3 CurvePoint(int c, float p) {
  // Bounded so that k + 1 cannot overflow; the curve accessors clamp the
  // index into the table.
  const int k = std::clamp(TruncToInt32(p), -1, kCurvePoints);
  const float u = Frac(p);
  return {Lerp(CurveX(c, k + 1), CurveX(c, k), u), Lerp(CurveY(c, k + 1), CurveY(c, k), u),
          Lerp(CurveZ(c, k + 1), CurveZ(c, k), u)};
}

float CurvePosition(int speed, int end_mode, int n) {
  float p = float(speed * ShowClock() / 1000);
  if (p < 0) p = 0;
  if (end_mode == 0) {
    p = std::min(p, float(n));
  } else if (end_mode == 1) {
    // A curve without points has nowhere to repeat: it stays at its start
    // (p / 0 would make the position NaN).
    p = n != 0 ? Frac(p / float(n)) * float(n) : 0.0f;
  }
  return p;
}

void ApplyClockView() {
  const Matrix view = MatrixTranslation(float(-ShowClock() / 1000.0), 0, 0);
  Render().clock_view = view;
  RenderDevice().SetTransform(D3DTS_VIEW, view);
  RenderDevice().SetTransform(D3DTS_WORLD, Render().world_base);
  Interpreter().clock_view_valid = true;
}

void LookAtCamera() {
  if (!ShowRunning()) return;
  const Vec3 eye{Thousandths(1), Thousandths(2), Thousandths(3)};
  const Vec3 target{Thousandths(4), Thousandths(5), Thousandths(6)};
  FinishCamera(eye, target);
}

void TwoCurveCamera() {
  if (!ShowRunning()) return;
  const int eye_curve = Cell(1), target_curve = Cell(2);
  if (!IsCurve(eye_curve) || !IsCurve(target_curve)) return;
  // The end mode works on the eye curve's length.
  const float p = CurvePosition(Cell(4), Cell(5), Curves().count[eye_curve]);
  FinishCamera(CurvePoint(eye_curve, p), CurvePoint(target_curve, p));
}

void CurveCamera() {
  if (!ShowRunning()) return;
  const int curve = Cell(1);
  if (!IsCurve(curve)) return;
  const float p = CurvePosition(Cell(3), Cell(4), Curves().count[curve]);
  // It looks one point ahead along its own path.
  FinishCamera(CurvePoint(curve, p), CurvePoint(curve, p + 1));
}

void ResetTransforms() { ApplyClockView(); }

void DefaultCamera() {
  RenderContext& r = Render();
  r.camera_view = r.startup_view;
  RenderDevice().SetTransform(D3DTS_VIEW, r.camera_view);
  RenderDevice().SetTransform(D3DTS_WORLD, r.world_base);
}

void ForgetClockView() { Interpreter().clock_view_valid = false; }

void MirrorView() {
  const Matrix view = RenderDevice().GetTransform(D3DTS_VIEW);
  // The plane y = 0 moves into view space with the inverse transpose; a
  // view without an inverse has no mirror and is left as it is.
  Matrix inverse;
  if (!MatrixInverse(view, &inverse)) return;
  const Plane mirror = PlaneTransform({0, 1, 0, 0}, MatrixTranspose(inverse));
  RenderDevice().SetTransform(D3DTS_VIEW, MatrixMultiply(view, MatrixReflect(mirror)));
}

}  // namespace mg
