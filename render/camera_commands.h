// The view transforms: a fixed look-at camera, cameras that fly along the
// curve tables, the default camera, the clock view that belongs to the
// show clock, and a mirror of the current view in the plane y = 0.
#pragma once

#include "platform/gpu/matrix_math.h"

namespace mg {

// The point of curve c at position p along it (k = trunc(p), blended toward
// point k + 1 by frac(p)); point indices outside the table read its nearest
// end. c must be a curve index (0..255).
gpu::Vec3 CurvePoint(int curve, float p);

// Where a curve camera flying at `speed` points per 1000 ticks stands at
// the current show clock: end mode 0 stops at point n, 1 starts again from
// 0, others fly on. n is the curve's point count.
float CurvePosition(int speed, int end_mode, int n);

// The clock view: a translation by -ShowClock / 1000 along x, set as the
// view (world = world base) and marked valid for the frame. Shared by the
// clock row and ResetTransforms.
void ApplyClockView();

void LookAtCamera();     // 129
void TwoCurveCamera();   // 130
void CurveCamera();      // 131
void ResetTransforms();  // 132
void DefaultCamera();    // 133
void ForgetClockView();  // 157
void MirrorView();       // 183

}  // namespace mg
