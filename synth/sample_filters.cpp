#include "synth/sample_filters.h"

#include <algorithm>
#include <cmath>

#include "render/math_helpers.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"
#include "synth/sample_values.h"
#include "synth/synthesis_buffers.h"

namespace mg {
namespace {

constexpr int kCentre = 128;

// One output near an edge, where some taps fall outside 0..n-1.
double EdgeOutput(const double* in, int n, const FirKernel& h, int j) {
  const int lo = std::max(0, kCentre - j);
  const int hi = std::min(kFirTaps - 1, n - 1 - j + kCentre);
  double sum = 0;
  for (int m = lo; m <= hi; ++m) sum += h[size_t(m)] * in[j - kCentre + m];
  return sum;
}

void RunFir(const FirKernel& h) {
  const int n = WorkingLength();
  if (n <= 0) return;
  ConvolveFir(DoubleCopyOfWorking(0, n), n, h, WorkingSample());
}

// The two-pole recurrence; the state keeps unlimited values, only the output is limited.
struct TwoPoleState {
  double band = 0;
  double low = 0;
  double Step(double x, double f, double q) {
    band = f * x + (1 - q * f) * band - f * low;
    low = (1 - q * f) * low + f * band;
    return low;
  }
};

// Cut-off and damping are in sixteenths of an octave.
double TwoPoleF(double step) { return std::pow(0.5, step / 16); }

void RunEqualizer(int level_offset) {
  std::array<double, 6> gains;
  for (int k = 0; k < 6; ++k) gains[size_t(k)] = EqualizerGain(Cell(k + 1) + level_offset);
  RunFir(EqualizerKernel(gains));
}

}  // namespace

FirKernel HighPassKernel(int cutoff_hz) {
  const double fc = cutoff_hz;
  FirKernel h;
  for (int m = 0; m < kFirTaps; ++m) {
    if (m == kCentre + 1) {
      h[size_t(m)] = 1 - fc / 22050;
    } else {
      const double a = (m - (kCentre + 1)) * kSynthPi;
      h[size_t(m)] = -std::sin(a * fc / 22050) / a;
    }
  }
  return h;
}

double EqualizerGain(int level) { return std::pow(100.0, (level - 200) * 0.005) - 0.01; }

FirKernel EqualizerKernel(const std::array<double, 6>& gains) {
  // Transition bands, lowest first: from kLow[t] to kHigh[t] Hz.
  static constexpr double kLow[5] = {600, 1400, 3000, 6300, 10800};
  static constexpr double kHigh[5] = {1000, 1800, 3400, 6700, 11200};
  FirKernel h{};
  h[kCentre] = gains[5];
  for (int t = 4; t >= 0; --t) {
    const double u = 2 * kSynthPi * kHigh[t] / 44100;
    const double v = 2 * kSynthPi * kLow[t] / 44100;
    const double d = (gains[size_t(t)] - gains[size_t(t + 1)]) / kSynthPi;
    const double p = kSynthPi / (u - v);  // 55.125 for a 400 Hz transition, never an integer m
    h[kCentre] += d * (u + v) / 2;
    for (int m = 1; m <= kCentre; ++m) {
      const double c = d * (std::sin(u * m) + std::sin(v * m)) *
                       (1.0 / (2 * m) + (1 / (p - m) - 1 / (p + m)) / 4);
      h[size_t(kCentre - m)] += c;
      h[size_t(kCentre + m)] += c;
    }
  }
  return h;
}

void ConvolveFir(const double* in, int n, const FirKernel& h, int16_t* out) {
  // Outputs whose taps all lie inside the input: kCentre..n-1-kCentre.
  const int mid_lo = std::min(kCentre, n);
  const int mid_hi = std::max(mid_lo, n - kCentre);
  for (int j = 0; j < mid_lo; ++j) out[j] = LimitSample(EdgeOutput(in, n, h, j));
  // Eight outputs at a time: independent sums, each still added in tap order.
  constexpr int kBlock = 8;
  int j = mid_lo;
  for (; j + kBlock <= mid_hi; j += kBlock) {
    double sum[kBlock] = {};
    const double* base = in + j - kCentre;
    for (int m = 0; m < kFirTaps; ++m) {
      const double hm = h[size_t(m)];
      for (int k = 0; k < kBlock; ++k) sum[k] += hm * base[m + k];
    }
    for (int k = 0; k < kBlock; ++k) out[j + k] = LimitSample(sum[k]);
  }
  for (; j < n; ++j) out[j] = LimitSample(EdgeOutput(in, n, h, j));
}

void HighPassFir() { RunFir(HighPassKernel(Cell(1))); }

void TwoPoleFilter() {
  const int n = WorkingLength();
  int16_t* s = WorkingSample();
  const double f = TwoPoleF(128 - Cell(1));
  const double q = TwoPoleF(Cell(2) + 24);
  TwoPoleState state;
  for (int i = 0; i < n; ++i) s[i] = LimitSample(state.Step(s[i], f, q));
}

void SweptTwoPoleFilter() {
  const int n = WorkingLength();
  int16_t* s = WorkingSample();
  const int cutoff = Cell(1), damping = Cell(2);
  const int cutoff_rate = Cell(3), cutoff_depth = Cell(4);
  const int damping_rate = Cell(5), damping_depth = Cell(6);
  const double o = Cell(7) / 255.0;
  TwoPoleState state;
  for (int j = 0; j < n; ++j) {
    const double r = double(j) / n;
    const double f =
        TwoPoleF((128 - cutoff) + cutoff_depth * std::sin(o + cutoff_rate * kSynthPi / 32 * r) / 2);
    const double q =
        TwoPoleF(damping + damping_depth * std::sin(o + damping_rate * kSynthPi / 32 * r) / 2 + 24);
    s[j] = LimitSample(state.Step(s[j], f, q));
  }
}

void SweptResonator() {
  const int n = WorkingLength();
  if (n < 2) return;  // sample 0 passes through unchanged; there is no sample 1 to read
  int16_t* s = WorkingSample();
  const double f = Cell(1);
  const double b = Cell(2) / 255.0;
  const double c = Cell(3) / 255.0;
  double h1 = s[0];
  // The second output is the only one stored without the limit (wrapping).
  double h2 = 2 * b * std::cos(f * kSynthPi / 22050) * s[0] + s[1];
  s[1] = TruncToCell(h2);
  for (int i = 2; i < n; ++i) {
    const double w = std::cos(f * (1 - c * i / n) * kSynthPi / 22050);
    const double y = std::clamp(w * 2 * b * h2 - b * b * h1 + s[i], -32767.0, 32767.0);
    s[i] = TruncToCell(y);
    // Both histories take the new value: from here on a single pole.
    h1 = y;
    h2 = y;
  }
}

void SixBandEqualizer() { RunEqualizer(0); }
void SixBandEqualizerCentred() { RunEqualizer(200); }

void BandBoost() {
  const int n = WorkingLength();
  int16_t* s = WorkingSample();
  const int centre = Cell(1), half_width = Cell(2);
  // Window lengths of the two moving sums: 2..882 samples after the clamp.
  const float l1 = 44100.0f / Clamp(float(centre - half_width), 50, 22050);
  const float l2 = 44100.0f / Clamp(float(centre + half_width), 50, 22050);
  const float gain = Cell(3) / 64.0f;
  constexpr int kRing = 1024;
  int ring[kRing] = {};
  int t1 = 0, t2 = 0;
  int w = kRing - 1;
  // Index of the value written `length` steps ago; the mask only guards the ring.
  auto behind = [&](float length) {
    int e = int(std::trunc(float(w) + length));
    if (e > kRing - 1) e -= kRing;
    return e & (kRing - 1);
  };
  for (int i = 0; i < n; ++i) {
    const int x = s[i];
    w = w - 1 < 0 ? kRing - 1 : w - 1;
    ring[w] = x;
    t1 += x - ring[behind(l1)];
    t2 += x - ring[behind(l2)];
    const int16_t band = TruncToCell(float(t1) / (l1 + 1) - float(t2) / (l2 + 1));
    s[i] = int16_t(std::trunc(Clamp(band * gain + float(x), -32768, 32767)));
  }
}

}  // namespace mg
