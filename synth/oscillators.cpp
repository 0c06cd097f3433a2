#include "synth/oscillators.h"

#include <cmath>
#include <cstdint>

#include "render/math_helpers.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"
#include "synth/combine_mode.h"
#include "synth/sample_values.h"
#include "synth/synthesis_buffers.h"

namespace mg {
namespace {

constexpr float kTwoPiF = float(2 * kSynthPi);

// Radians per sample for a frequency in Hz.
double PhaseStep(int frequency) { return double(frequency) * 360 / 44100 * kSynthPi / 180; }

bool ValidShape(int shape) { return shape >= 0 && shape < kWaveShapeCount; }

// amp times the weighted odd and even partial sets at phase x.
struct Partials {
  double odd = 0, even = 0;
};

// The even set's third term is the fifth partial, not the sixth: the sound
// of the instruments depends on it.
Partials HarmonicPartials(int shape, double x, double amp) {
  auto s = [&](double m) { return WaveShape(shape, m * x); };
  return {amp * (0.7 * s(3) + 0.5 * s(5) + 0.3 * s(7) + 0.2 * s(9) + 0.1 * s(11) + 0.05 * s(13)),
          amp * (0.7 * s(2) + 0.5 * s(4) + 0.3 * s(5) + 0.2 * s(8) + 0.1 * s(10) + 0.05 * s(12))};
}

Partials DetunedPartials(int shape, double x, double amp, double f) {
  auto s = [&](double m) { return WaveShape(shape, m * x); };
  return {amp * (0.5 * s(5 - f) + 0.7 * s(3 + f) + 0.3 * s(7 + f) + 0.2 * s(9 - f) +
                 0.1 * s(11 + f) + 0.05 * s(13 - f)),
          amp * (0.5 * s(4 - f) + 0.7 * s(2 + f) + 0.3 * s(5 + f) + 0.2 * s(8 - f) +
                 0.1 * s(10 + f) + 0.05 * s(12 - f))};
}

// Blend 0 gives the odd set, 1 the even set; outside 0..1 it extrapolates.
float Blend(const Partials& p, double d) { return Lerp(float(p.even), float(p.odd), float(d)); }

}  // namespace

double HashNoise(double x) {
  // Wrapping 32-bit arithmetic, done unsigned to keep it defined.
  uint32_t n = uint32_t(TruncToInt32(x));
  n ^= n << 13;
  const uint32_t v = n * (n * n * 15731u + 789221u) + 302570765u;
  const int32_t bits = (int32_t(v) >> 14) & 0xFFFF;
  return bits / 65535.0;
}

double WaveShape(int shape, double x) {
  const float xf = float(x);
  switch (shape) {
    case 0: return std::sin(x);
    case 1: return std::fabs(std::sin(x));
    case 2: {
      float a = Frac(xf / kTwoPiF);
      if (a < 0) a += 1;
      if (a >= 1) a = 2 - a;
      return 2 * a - 1;
    }
    case 3: {
      // Unlike the saw, no correction for negative phases.
      float a = 2 * Frac(xf / kTwoPiF);
      if (a > 1) a = 2 - a;
      return 2 * a - 1;
    }
    case 4: return Sign(float(std::sin(double(xf) / 2)));  // one octave below the others
    case 5: return HashNoise(xf);
    default: return 0;
  }
}

void Oscillator() {
  const int shape = Cell(1), amp = Cell(2), mode = Cell(4);
  if (!ValidShape(shape)) return;
  const double g = PhaseStep(Cell(3));
  int16_t* out = WorkingSample();
  const int n = WorkingLength();
  for (int i = 0; i < n; ++i) {
    const double x = i * g;
    double w;
    if (shape == 1)
      w = std::fabs(std::sin(x / 2)) * 2 * amp - amp;  // full-wave rectified, centred
    else
      w = WaveShape(shape, x) * amp;
    out[i] = CombineSample(mode, TruncToInt32(w), out[i]);
  }
}

void HarmonicOscillator() {
  const int shape = Cell(1), amp = Cell(2), mode = Cell(5);
  if (!ValidShape(shape)) return;
  const double g = PhaseStep(Cell(3));
  const double d = Cell(4) / 255.0;
  int16_t* out = WorkingSample();
  const int n = WorkingLength();
  for (int i = 0; i < n; ++i) {
    const double x = i * g;
    const float m = Blend(HarmonicPartials(shape, x, amp), d);
    // The rectified sine divides only its fundamental.
    const double v = shape == 1 ? std::fabs(std::sin(x)) * amp / 2.95 + m
                                : (amp * WaveShape(shape, x) + m) / 2.95;
    out[i] = CombineSample(mode, TruncToInt32(v), out[i]);
  }
}

void DetunedHarmonicOscillator() {
  const int shape = Cell(1), amp = Cell(2), mode = Cell(6);
  if (!ValidShape(shape)) return;
  const double g = PhaseStep(Cell(3));
  const double d = Cell(4) / 255.0;
  const double f = Cell(5) / 1000.0;
  int16_t* out = WorkingSample();
  const int n = WorkingLength();
  for (int i = 0; i < n; ++i) {
    const double x = i * g;
    const float m = Blend(DetunedPartials(shape, x, amp, f), d);
    const double v = (amp * WaveShape(shape, x) + m) / 2.95;
    out[i] = CombineSample(mode, TruncToInt32(v), out[i]);
  }
}

}  // namespace mg
