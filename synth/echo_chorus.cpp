#include "synth/echo_chorus.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/math_helpers.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"
#include "synth/sample_values.h"
#include "synth/synthesis_buffers.h"

namespace mg {

void MultiTapEcho() {
  const int n = WorkingLength();
  if (n < 1) return;
  const double* in = DoubleCopyOfWorking(0, n);
  double* wet = DoubleCopyOfWorking(1, n);
  const int a = Cell(1);
  const double b = Cell(2) / 255.0;
  const double dry = Cell(3) / 255.0;
  const double g = Cell(4) / 255.0 - 0.5;
  const double h = 1 - std::fabs(g);
  // Each tap also reads wet[j - delay + 1]: with a delay unit of 0 that is
  // past the end at the last sample, and a negative unit reads ahead of j
  // (and would start j below 0). Whatever lies outside the copy is silence.
  auto at = [&](int64_t k) { return k >= 0 && k < n ? wet[k] : 0.0; };
  auto tap = [&](int64_t j, int64_t delay) { return g * at(j - delay + 1) + h * at(j - delay); };
  const int64_t d441 = 441 * int64_t(a), d377 = 377 * int64_t(a);
  const int64_t d230 = 230 * int64_t(a), d192 = 192 * int64_t(a);
  for (int64_t j = std::max<int64_t>(d192, 0); j < n; ++j) {
    if (j > d441) wet[j] -= 0.1 * b * tap(j, d441);
    if (j > d377) wet[j] += 0.2 * b * tap(j, d377);
    if (j > d230) wet[j] -= 0.3 * b * tap(j, d230);
    wet[j] += 0.4 * b * tap(j, d192);
  }
  int16_t* s = WorkingSample();
  for (int j = 0; j < n; ++j) s[j] = LimitSample(dry * in[j] + (1 - dry) * wet[j]);
}

void ChorusVoices() {
  const int n = WorkingLength();
  const int voices = Cell(1);
  if (n < 1 || voices <= 0) return;  // no voices: no share to divide among them
  const double* in = DoubleCopyOfWorking(0, n);
  const double depth = Cell(2) * 44.1;
  const int32_t rate = Cell(3);
  const double gain = Cell(5) / 128.0;
  const float top = float(n);
  // Each voice's fixed phase, hoisted out of the sample loop (the sheet runs
  // up to 55 voices over a second of samples).
  static std::vector<double> phase;
  phase.resize(size_t(voices));
  for (int k = 0; k < voices; ++k) phase[size_t(k)] = 2 * kSynthPi * k / voices;
  int16_t* s = WorkingSample();
  uint32_t counter = 0;  // a signed 32-bit counter that wraps; kept unsigned so the wrap is defined
  for (int j = 0; j < n; ++j) {
    const double drift = double(int32_t(counter)) * 1e-7;
    double acc = in[j] / voices;
    for (int k = 0; k < voices; ++k) {
      const double A = std::sin(phase[size_t(k)] + drift) * depth;
      const double v = j + A;
      if (!(0 < v && v < n)) continue;
      const double frac = A - std::trunc(A);
      // Both positions are above 0 here, so Clamp reduces to the upper bound.
      const int i0 = std::min(int(std::min(float(v), top)), n - 1);
      const int i1 = std::min(int(std::min(float(j + A + 1), top)), n - 1);
      acc += ((1 - frac) * in[i0] + frac * in[i1]) / voices;
    }
    s[j] = LimitSample(acc * gain);
    counter += uint32_t(rate);
  }
}

void SmearPasses() {
  const int len = WorkingLength();
  const int first = Cell(1);
  const int passes = Cell(3);
  if (first < 0 || passes <= 0) return;
  const double f = Cell(2) / 255.0;
  const double wobble = Cell(4);
  const double rate = Cell(5) / 255.0;
  int16_t* s = WorkingSample();
  // Sample k may lie past N: it reads what earlier commands left there, and
  // anything outside the buffer reads as 0.
  auto read = [&](int32_t k) -> int16_t { return k >= 0 && k < kWorkingCapacity ? s[k] : 0; };
  for (int p = 0; p < passes; ++p) {
    const int i = first + p;
    const int n = len - i;
    if (n <= 0) continue;
    const double E = std::sin(float(double(p) / passes * 22)) * i * 0.5;
    for (int j = 0; j < n; ++j) {
      // No wobble adds exactly 0: the sine is skipped.
      const double moved = wobble != 0 ? std::sin(float(double(j) / n * rate)) * wobble : 0.0;
      const int32_t k = TruncToInt32(float(moved + (j + i) + E));
      const float gain = float(j * f / n * 0.5 + 0.5 * f);
      const int t = TruncToCell(float(read(k)) * gain);
      s[i + j] = int16_t(std::clamp(s[i + j] + t, -32767, 32767));
    }
  }
}

}  // namespace mg
