// Spline paths: control points collected by a Modifier chain, sampled as a
// uniform Catmull-Rom spline into the work mesh and drawn so the path can be
// seen while it is authored, then copied into one of the animation curves
// that parameter animation and the curve cameras read.
#pragma once

#include <array>

namespace mg {

constexpr int kPathArraySize = 1024;
// Points occupy elements 1..K-1 and the sampling reads up to element K + 2,
// so the counter K stops at 1021: at most 1020 point rows are taken.
constexpr int kMaxPathCounter = kPathArraySize - 3;

struct PathState {
  std::array<double, kPathArraySize> x{};
  std::array<double, kPathArraySize> y{};
  std::array<double, kPathArraySize> z{};
  int count = 0;                // K: the next element a point goes to
  int samples_per_segment = 0;  // S
};

PathState& Path();
void ResetPath();

// Passes through p1 at t = 0 and p2 at t = 1.
double CatmullRom(double p0, double p1, double p2, double p3, double t);

// A chain of m AddPathPoint rows leaves K = m + 2, not m + 1: the
// interpreter runs the chain's last row once more on its own, so the last
// point goes in twice. StorePathAsCurve's usable length (K - 3) S then spans
// the whole path, point 1 to point m. A chain ended by a Modifier row that
// adds nothing (a type-34 row with no cells, say) gives K = m + 1 and a
// length one segment shorter, ending at point m - 1.
void AddPathPoint();      // 122
void SplinePath();        // 123
void StorePathAsCurve();  // 125

}  // namespace mg
