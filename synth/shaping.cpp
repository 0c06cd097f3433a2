#include "synth/shaping.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/math_helpers.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"
#include "synth/sample_values.h"
#include "synth/synthesis_buffers.h"

namespace mg {

namespace {

double LimitDouble(double v, double lo, double hi) { return v > hi ? hi : (v < lo ? lo : v); }
}  // namespace

double Fold(double x, double c) {
  if (c == 0) return 0;
  if (-c <= x && x <= c) return x;
  return std::fabs(std::fabs(std::fmod(x - c, 4 * c)) - 2 * c) - c;
}

void SlewShaper() {
  const int n = WorkingLength();
  if (n < 1) return;
  int16_t* s = WorkingSample();
  const double a = Cell(1) / 1000.0;
  const double lim = Cell(2) / 1000.0 * 32768;
  // Each output depends only on its own input and the running y, so the
  // sample can be rewritten in place.
  double y = s[0];
  s[0] = LimitSample(y);
  for (int i = 1; i < n; ++i) {
    const double e = LimitDouble(s[i] - y, -lim, lim);
    y = LimitDouble(y + (1 - a) * e + a * e * e * e / 1073741824.0, -32767, 32767);
    s[i] = LimitSample(y);
  }
}

void LevelCurve() {
  const int n = WorkingLength();
  int16_t* s = WorkingSample();
  const double a = Cell(1) / 255.0;
  const double b = Cell(2) / 255.0;
  double t = Cell(3) / 255.0;
  if (t <= 0) t = 0.001;
  for (int i = 0; i < n; ++i) {
    const double v = std::abs(int(s[i])) / 32768.0;
    double y;
    if (v < t)
      y = a * v / t;
    else if (t < 1)
      y = a + (b - a) * (v - t) / (1 - t);
    else
      y = a;  // knee at full scale: only -32768 gets here, and the curve meets a there
    s[i] = LimitSample((s[i] < 0 ? -y : y) * 32768);
  }
}

void NormalizeSample() {
  const int n = WorkingLength();
  int16_t* s = WorkingSample();
  int peak = 0;
  for (int i = 0; i < n; ++i) peak = std::max(peak, std::abs(int(s[i])));
  if (peak == 0) return;
  const double scale = 32765.0 / peak;
  for (int i = 0; i < n; ++i) s[i] = TruncToCell(s[i] * scale);
}

void WaveFold() {
  const int n = WorkingLength();
  int16_t* s = WorkingSample();
  const int drive = Cell(1);
  const double c = (255 - drive) * 32767 / 255.0;
  const float gain = float(drive / 255.0 + 1);
  for (int i = 0; i < n; ++i) s[i] = TruncToCell(Fold(s[i], c) * gain);
}

void LoopCrossfade() {
  const int len = WorkingLength();
  int16_t* s = WorkingSample();
  const int n = Cell(1);
  // A fade longer than the sample would cross the middle and run off either
  // end: both fades stop at the middle instead, e still counting over n.
  const int steps = std::min(n, len);
  for (int i = 0; 2 * i < steps; ++i) {
    const float e = float(i) / float(n);
    const float a = s[i];
    const float z = s[len - 1 - i];
    s[i] = TruncToCell(Lerp(a, z, 0.5f + e));
    s[len - 1 - i] = TruncToCell(Lerp(z, a, 0.5f + e));
  }
}

}  // namespace mg
