// The sample filters against straightforward restatements of their
// recurrences and kernels, plus the responses they exist for, measured on sines.
#include "synth/sample_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "synth/synth_fixture.h"

namespace mg::test {
namespace {

constexpr double kPi = 3.141592653589793;

// Noise, a low tone and full-scale spikes, so limits and both FIR edges are hit.
std::vector<int16_t> Signal(int n, uint32_t seed = 1) {
  // A fixed seed gives the same samples on every run. The generator's top 15 bits make noise from
  // -16384 to 16383, and the tone adds at most 15000, so the clamp has nothing to cut in that sum.
  std::vector<int16_t> x(static_cast<size_t>(n));
  uint32_t r = seed;
  for (int i = 0; i < n; ++i) {
    r = r * 1664525u + 1013904223u;
    double v = int(r >> 17) - 16384 + 15000 * std::sin(2 * kPi * 300 * i / 44100.0);
    // Spikes sit at 13, 110, 207 and so on, and alternate in sign starting with -32768, the one
    // value that a symmetric limit at 32767 has to change.
    if (i % 97 == 13) v = (i / 97) % 2 ? 32767 : -32768;
    x[size_t(i)] = int16_t(std::clamp(v, -32768.0, 32767.0));
  }
  return x;
}

std::vector<int16_t> Sine(double hz, double amplitude, int n) {
  std::vector<int16_t> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) x[size_t(i)] = int16_t(amplitude * std::sin(2 * kPi * hz * i / 44100.0));
  return x;
}

// Clamps before it truncates toward zero, and the lower bound is -32767, so an input of -32768
// does not survive even a filter with unit gain.
int16_t Limit(double y) { return int16_t(std::trunc(std::clamp(y, -32767.0, 32767.0))); }

class SampleFiltersTest : public SynthTest {
 protected:
  // Output over input RMS for a sine, away from the sample's ends.
  double GainAt(int type, std::initializer_list<std::pair<int, int>> cells, double hz,
                double amplitude = 8000) {
    // The measured middle half is 4410 samples, a tenth of a second, so every tone at a multiple
    // of 10 Hz is summed over whole cycles. It also keeps clear of the 128 samples at each end
    // where a FIR window sticks out, and of a recursive filter's start-up.
    constexpr int n = 8820;
    const std::vector<int16_t> in = Sine(hz, amplitude, n);
    Fill(in);
    Run(type, cells);
    double out_energy = 0, in_energy = 0;
    for (int i = n / 4; i < 3 * n / 4; ++i) {
      out_energy += double(WorkingSample()[i]) * WorkingSample()[i];
      in_energy += double(in[size_t(i)]) * in[size_t(i)];
    }
    return std::sqrt(out_energy / in_energy);
  }
};

// out[j] = sum of h(m) x in[j - 128 + m], skipping inputs outside the sample.
template <typename Tap>
std::vector<int16_t> FirReference(const std::vector<int16_t>& x, Tap tap) {
  // Output goes to a separate vector, so each sum sees unfiltered input. Tap 128 meets the sample
  // itself, lower taps meet earlier samples and higher taps later ones; at j = 0 only taps 128 and
  // up find input.
  const int n = int(x.size());
  std::vector<int16_t> y(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    double sum = 0;
    for (int m = 0; m <= 256; ++m) {
      const int i = j - 128 + m;
      if (i >= 0 && i < n) sum += tap(m) * x[size_t(i)];
    }
    y[size_t(j)] = Limit(sum);
  }
  return y;
}

// ---- HighPassFir (145)

std::vector<int16_t> HighPassReference(const std::vector<int16_t>& x, int fc) {
  // The kernel is centred on tap 129, not 128, so the output runs one sample ahead of the input.
  // The centre needs its own branch because sin(a) / a would divide by zero there.
  return FirReference(x, [fc](int m) {
    if (m == 129) return 1 - fc / 22050.0;
    const double a = (m - 129) * kPi;
    return -std::sin(a * fc / 22050) / a;
  });
}

TEST_F(SampleFiltersTest, HighPassMatchesTheWindowedSincSum) {
  // 600 samples: both edges, whole blocks and a partial block; 100: edges only.
  for (int n : {600, 100, 257, 258}) {
    // The cut-off is used as given, beyond the useful range too: 22050 brings the centre tap to 0,
    // and -500 raises it to 1 + 500 / 22050, about 1.023, while the sine terms change sign.
    for (int fc : {1000, 100, 8000, 22050, -500}) {
      SCOPED_TRACE("n " + std::to_string(n) + " fc " + std::to_string(fc));
      const std::vector<int16_t> x = Signal(n, uint32_t(fc + n));
      Fill(x);
      Run(145, {{1, fc}});
      EXPECT_EQ(first(n), HighPassReference(x, fc));
    }
  }
}

// With fc = 0 every sine term vanishes and tap 129 is 1, which leaves out[j] = x[j + 1]. Sample 0
// drops out, and the last output has no input after it, so it is 0.
TEST_F(SampleFiltersTest, HighPassAtZeroCutoffLeadsByOneSample) {
  const std::vector<int16_t> x = Signal(300);
  Fill(x);
  working()[300] = 1111;  // past N: never read
  Run(145, {{1, 0}});
  std::vector<int16_t> want;
  // The limiter still runs, so the -32768 spikes are expected as -32767.
  for (size_t j = 1; j < x.size(); ++j) want.push_back(std::max<int16_t>(x[j], -32767));
  want.push_back(0);
  EXPECT_EQ(first(300), want);
  EXPECT_EQ(working()[300], 1111);
}

TEST_F(SampleFiltersTest, HighPassAt1000HzPassesHighAndStopsLowTones) {
  EXPECT_NEAR(GainAt(145, {{1, 1000}}, 5000), 1.0, 0.03);
  EXPECT_NEAR(GainAt(145, {{1, 1000}}, 3000), 1.0, 0.03);
  EXPECT_LT(GainAt(145, {{1, 1000}}, 100), 0.02);
  EXPECT_LT(GainAt(145, {{1, 1000}}, 400), 0.02);
}

// The cut-off at half of 22050 makes the sine's argument a multiple of pi / 2, which gives taps
// that can be written down. Tap 131 is only near zero because sin(pi) is not exactly 0 in double
// precision.
TEST_F(SampleFiltersTest, HighPassKernelIsImpulseMinusLowPass) {
  const FirKernel h = HighPassKernel(11025);
  EXPECT_DOUBLE_EQ(h[129], 0.5);
  EXPECT_DOUBLE_EQ(h[130], -1 / kPi);  // -sin(pi / 2) / pi
  EXPECT_DOUBLE_EQ(h[128], -1 / kPi);
  EXPECT_NEAR(h[131], 0.0, 1e-16);     // -sin(pi) / 2pi
  EXPECT_DOUBLE_EQ(h[0], -std::sin(-129 * kPi / 2) / (-129 * kPi));
}

// ---- TwoPoleFilter (146) and SweptTwoPoleFilter (147)

double Octaves(double sixteenths) { return std::pow(0.5, sixteenths / 16); }

// fq(j) gives F and Q for sample j.
template <typename Coefficients>
std::vector<int16_t> TwoPoleReference(const std::vector<int16_t>& x, Coefficients fq) {
  double band = 0, low = 0;
  std::vector<int16_t> y;
  for (size_t j = 0; j < x.size(); ++j) {
    const auto [f, q] = fq(int(j));
    // The order matters: band is computed from the previous low, and low then uses the band just
    // updated. Both states stay unlimited doubles, so neither truncation nor clipping of the
    // output feeds back.
    band = f * x[j] + (1 - q * f) * band - f * low;
    low = (1 - q * f) * low + f * band;
    y.push_back(Limit(low));
  }
  return y;
}

TEST_F(SampleFiltersTest, TwoPoleMatchesTheRecurrence) {
  struct Case { int cutoff, damping, n; };
  // (128, -100) is unstable: the state grows far past the limit and only the output is limited.
  for (const Case& k : {Case{128, 0, 500}, Case{64, -16, 500}, Case{100, 40, 500},
                        Case{-300, 0, 200}, Case{128, -100, 40}}) {
    SCOPED_TRACE(std::to_string(k.cutoff) + ", " + std::to_string(k.damping));
    const std::vector<int16_t> x = Signal(k.n, uint32_t(k.cutoff + 1000));
    Fill(x);
    Run(146, {{1, k.cutoff}, {2, k.damping}});
    // Both cells count in sixteenths of an octave. Cut-off 64 gives F = 2^-4 = 1/16, and damping
    // -16 gives Q = 2^-0.5. Damping -100 gives Q = 2^4.75, about 26.9, so 1 - QF is about -25.9
    // and the state grows at each step.
    const double f = Octaves(128 - k.cutoff), q = Octaves(k.damping + 24);
    EXPECT_EQ(first(k.n), TwoPoleReference(x, [&](int) { return std::pair{f, q}; }));
  }
}

TEST_F(SampleFiltersTest, TwoPoleWidestOpenHasUnitCutoffAndDampingOfHalfToTheOneAndAHalf) {
  // F = 1, Q = 0.5^1.5: low0 = x0, low1 = x1 + (1 - 2Q) x0.
  Fill({10000, 0});
  Run(146, {{1, 128}, {2, 0}});
  // On the second sample band = (1 - Q) x0 - x0 = -Q x0 and low = (1 - Q) x0 - Q x0. As 2Q equals
  // sqrt(0.5), the result is 10000 x 0.2929, truncated to 2928.
  EXPECT_EQ(first(2), (std::vector<int16_t>{10000, int16_t(std::trunc(10000 * (1 - std::sqrt(0.5))))}));
}

// The low-frequency gain comes from letting both states stand still: the second line gives band =
// Q low, the first gives x = Q band + low, so low = x / (1 + Q^2). With Q^2 = 0.5 that is 0.667.
TEST_F(SampleFiltersTest, TwoPoleLowPasses) {
  // F = 1/16 (about 440 Hz), Q = 0.5^0.5; the gain well below the cut-off is 1 / (1 + Q^2).
  EXPECT_NEAR(GainAt(146, {{1, 64}, {2, -16}}, 100), 1 / 1.5, 0.03);
  EXPECT_LT(GainAt(146, {{1, 64}, {2, -16}}, 5000), 0.02);
  EXPECT_LT(GainAt(146, {{1, 64}, {2, -16}}, 2000), 0.08);
}

TEST_F(SampleFiltersTest, SweptTwoPoleMatchesTheRecurrenceWithSweptCoefficients) {
  struct Case { int c[7]; };
  for (const Case& k : {Case{{80, 0, 64, 32, 0, 0, 0}}, Case{{100, -10, 7, -40, 130, 20, 200}},
                        Case{{128, 0, 300, 16, -64, 8, -255}}}) {
    const int n = 700;
    const std::vector<int16_t> x = Signal(n, uint32_t(k.c[0] + k.c[2]));
    Fill(x);
    Run(147, {{1, k.c[0]}, {2, k.c[1]}, {3, k.c[2]}, {4, k.c[3]}, {5, k.c[4]}, {6, k.c[5]},
              {7, k.c[6]}});
    // Cell 7 is a starting phase in radians, up to 1 for 255, and both sweeps share it.
    const double o = k.c[6] / 255.0;
    EXPECT_EQ(first(n), TwoPoleReference(x, [&](int j) {
                const double r = double(j) / n;
                // Cell 3 sets the sweep's speed: 64 x pi / 32 is one full turn over the whole
                // sample, whatever its length. Cell 4 sets the depth: 32 swings the exponent by 16
                // sixteenths, one octave either way.
                const double f = Octaves(128 - k.c[0] + k.c[3] * std::sin(o + k.c[2] * kPi / 32 * r) / 2);
                const double q = Octaves(k.c[1] + k.c[5] * std::sin(o + k.c[4] * kPi / 32 * r) / 2 + 24);
                return std::pair{f, q};
              })) << k.c[0] << " " << k.c[2];
  }
}

// Zero in cells 4 and 6 multiplies both sines away, so the rates and the phase may hold anything
// and the result must match the fixed filter exactly.
TEST_F(SampleFiltersTest, SweptTwoPoleWithoutDepthIsTheFixedFilter) {
  const std::vector<int16_t> x = Signal(400);
  Fill(x);
  Run(146, {{1, 90}, {2, 8}});
  const std::vector<int16_t> fixed = first(400);
  Fill(x);
  Run(147, {{1, 90}, {2, 8}, {3, 64}, {4, 0}, {5, 17}, {6, 0}, {7, 100}});
  EXPECT_EQ(first(400), fixed);
}

// ---- SweptResonator (148)

std::vector<int16_t> ResonatorReference(const std::vector<int16_t>& x, int cell1, int cell2, int cell3) {
  // Needs at least two samples, since the second is computed outside the loop; with n = 2 the loop
  // does not run. Sample 0 passes through unchanged, by way of the copy in y.
  const int n = int(x.size());
  const double f = cell1, b = cell2 / 255.0, c = cell3 / 255.0;
  std::vector<int16_t> y(x);
  double h1 = x[0];
  double h2 = 2 * b * std::cos(f * kPi / 22050) * x[0] + x[1];
  y[1] = int16_t(int(std::trunc(h2)));  // wraps: not limited
  for (int i = 2; i < n; ++i) {
    // The frequency moves in a straight line from f towards f (1 - c). A sweep of -255 makes c =
    // -1, so 500 climbs to nearly 1000 by the end.
    const double w = std::cos(f * (1 - c * i / n) * kPi / 22050);
    const double v = std::clamp(w * 2 * b * h2 - b * b * h1 + x[size_t(i)], -32767.0, 32767.0);
    y[size_t(i)] = int16_t(std::trunc(v));
    // Both history values take the newest output, so from sample 3 on the recurrence is v = (2bw -
    // b^2) v + x, with a single pole. Only sample 2 sees two different values. The history holds
    // the limited but untruncated v.
    h1 = h2 = v;
  }
  return y;
}

TEST_F(SampleFiltersTest, SweptResonatorMatchesTheRecurrence) {
  struct Case { int f, radius, sweep, n; };
  // (0, 255, 0): b = 1, w = 1, output 1 = 2 x0 + x1, out of 16-bit range.
  for (const Case& k : {Case{1000, 250, 0, 500}, Case{3000, 200, 128, 500},
                        Case{500, 255, -255, 300}, Case{0, 255, 0, 50}, Case{2000, 128, 60, 2}}) {
    SCOPED_TRACE(std::to_string(k.f) + ", " + std::to_string(k.radius) + ", " + std::to_string(k.sweep));
    std::vector<int16_t> x = Signal(k.n, uint32_t(k.f + k.n));
    // Two large samples force the wrap in the case with b = w = 1: output 1 is 2 x 30000 + 30000 =
    // 90000, stored as 90000 - 65536 = 24464. The history keeps 90000, so sample 2 is limited to
    // 32767.
    x[0] = 30000;
    x[1] = 30000;
    Fill(x);
    Run(148, {{1, k.f}, {2, k.radius}, {3, k.sweep}});
    EXPECT_EQ(first(k.n), ResonatorReference(x, k.f, k.radius, k.sweep));
  }
}

TEST_F(SampleFiltersTest, SweptResonatorWithoutSweepDecaysAsOneFixedPole) {
  // An impulse at sample 2 decays by a = 2 b w - b^2 each sample.
  std::vector<int16_t> x(300, 0);
  x[2] = 10000;
  Fill(x);
  Run(148, {{1, 700}, {2, 240}, {3, 0}});
  // The factor a is about 0.987 here. The decaying state is never truncated, so errors do not
  // build up and a tolerance of 1 holds even at sample 120.
  const double b = 240 / 255.0, w = std::cos(700 * kPi / 22050);
  const double a = 2 * b * w - b * b;
  for (int i : {2, 3, 10, 50, 120})
    EXPECT_NEAR(working()[size_t(i)], 10000 * std::pow(a, i - 2), 1.0) << i;
}

TEST_F(SampleFiltersTest, SweptResonatorOnOneSampleTouchesOnlyThatSample) {
  working()[0] = 1234;
  working()[1] = 777;
  // N = 1 leaves no second sample, so the step that would normally compute output 1 must not write
  // there.
  SetLength(1);
  Run(148, {{1, 1000}, {2, 255}, {3, 0}});
  EXPECT_EQ(working()[0], 1234);
  EXPECT_EQ(working()[1], 777);
}

// ---- SixBandEqualizer (155) and SixBandEqualizerCentred (195)

std::vector<int16_t> EqualizerReference(const std::vector<int16_t>& x, const std::vector<int>& levels) {
  double g[6];
  // A level of 200 gives 1 - 0.01, and each 100 steps change the power by a factor of 10. The 0.01
  // taken off is what lets level 0 reach silence.
  for (int k = 0; k < 6; ++k) g[k] = std::pow(100.0, (levels[size_t(k)] - 200) * 0.005) - 0.01;
  const double low[5] = {600, 1400, 3000, 6300, 10800}, high[5] = {1000, 1800, 3400, 6700, 11200};
  double h[257] = {};
  h[128] = g[5];
  // Starts from the top band's gain and adds, for each boundary, a low-pass scaled by the gain
  // difference across it. Inside band k the differences from t = k upwards telescope to g[k], so
  // each band ends up with its own gain.
  for (int t = 4; t >= 0; --t) {
    const double u = 2 * kPi * high[t] / 44100, v = 2 * kPi * low[t] / 44100;
    // All five transitions are 400 Hz wide, so p = 22050 / 400 = 55.125. It is not an integer, and
    // p - m therefore never becomes zero.
    const double d = (g[t] - g[t + 1]) / kPi, p = kPi / (u - v);
    h[128] += d * (u + v) / 2;
    for (int m = 1; m <= 128; ++m) {
      const double c = d * (std::sin(u * m) + std::sin(v * m)) * (1.0 / (2 * m) + (1 / (p - m) - 1 / (p + m)) / 4);
      // The same value goes to both sides of tap 128, so this kernel is symmetric and, unlike the
      // high-pass, does not move the signal in time.
      h[128 - m] += c;
      h[128 + m] += c;
    }
  }
  return FirReference(x, [&h](int m) { return h[m]; });
}

TEST_F(SampleFiltersTest, EqualizerGainsFromLevels) {
  EXPECT_DOUBLE_EQ(EqualizerGain(200), 0.99);
  EXPECT_NEAR(EqualizerGain(0), 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(EqualizerGain(300), 9.99);
  EXPECT_DOUBLE_EQ(EqualizerGain(100), 0.09);
}

TEST_F(SampleFiltersTest, EqualizerMatchesTheKernelSum) {
  for (const std::vector<int>& levels : std::vector<std::vector<int>>{
           {0, 200, 200, 200, 200, 200}, {250, 100, 300, 150, 0, 220}, {200, 200, 0, 200, 200, 200}}) {
    SCOPED_TRACE(std::to_string(levels[0]) + " " + std::to_string(levels[1]));
    const std::vector<int16_t> x = Signal(700, uint32_t(levels[1]));
    Fill(x);
    Run(155, {{1, levels[0]}, {2, levels[1]}, {3, levels[2]}, {4, levels[3]}, {5, levels[4]}, {6, levels[5]}});
    EXPECT_EQ(first(700), EqualizerReference(x, levels));
  }
}

TEST_F(SampleFiltersTest, EqualizerAtUnityLevelsScalesBy99Hundredths) {
  // Equal gains make every difference between neighbouring bands zero, so the kernel must be
  // exactly one tap, with no rounding residue in the others.
  const FirKernel h = EqualizerKernel({0.99, 0.99, 0.99, 0.99, 0.99, 0.99});
  for (int m = 0; m < kFirTaps; ++m) EXPECT_EQ(h[size_t(m)], m == 128 ? 0.99 : 0.0) << m;
  const std::vector<int16_t> x = Signal(500);
  Fill(x);
  Run(155, {{1, 200}, {2, 200}, {3, 200}, {4, 200}, {5, 200}, {6, 200}});
  std::vector<int16_t> want;
  // The gain is built as the level formula builds it, because its last bit can decide whether a
  // product such as 0.99 x 100 truncates to 99 or 98.
  for (int16_t v : x) want.push_back(int16_t(std::trunc((std::pow(100.0, 0) - 0.01) * v)));
  EXPECT_EQ(first(500), want);
}

TEST_F(SampleFiltersTest, CentredEqualizerIsThePlainOneShiftedBy200) {
  const std::vector<int16_t> x = Signal(600);
  for (const std::vector<int>& centred : std::vector<std::vector<int>>{{0, 0, 0, 0, 0, 0}, {-50, 0, 30, -200, 10, 0}}) {
    Fill(x);
    Run(155, {{1, centred[0] + 200}, {2, centred[1] + 200}, {3, centred[2] + 200},
              {4, centred[3] + 200}, {5, centred[4] + 200}, {6, centred[5] + 200}});
    const std::vector<int16_t> plain = first(600);
    Fill(x);
    Run(195, {{1, centred[0]}, {2, centred[1]}, {3, centred[2]}, {4, centred[3]}, {5, centred[4]}, {6, centred[5]}});
    EXPECT_EQ(first(600), plain) << centred[0];
  }
}

TEST_F(SampleFiltersTest, EqualizerSilencesOneBandAndPassesTheOthers) {
  // Band 2 (1800-3000 Hz) at level 0.
  const std::initializer_list<std::pair<int, int>> cells = {{1, 200}, {2, 200}, {3, 0}, {4, 200}, {5, 200}, {6, 200}};
  // Each tone lies in the flat part of a band, outside the 400 Hz transitions, where the gain
  // would be somewhere between the two levels.
  EXPECT_LT(GainAt(155, cells, 2400), 0.01);
  EXPECT_NEAR(GainAt(155, cells, 300), 0.99, 0.01);
  EXPECT_NEAR(GainAt(155, cells, 5000), 0.99, 0.01);
  EXPECT_NEAR(GainAt(155, cells, 15000), 0.99, 0.01);
}

// ---- BandBoost (196)

std::vector<int16_t> BandBoostReference(const std::vector<int16_t>& x, int centre, int half_width, int gain_cell) {
  auto clamp = [](float v, float lo, float hi) { return v > hi ? hi : std::max(v, lo); };
  // The lower band edge sets one averaging window and the upper edge the other. With centre 1000
  // and half width 200 they are 44100 / 800 = 55.125 and 44100 / 1200 = 36.75. The arithmetic
  // stays in single precision, since truncation would expose a difference in rounding.
  const float l1 = 44100.0f / clamp(float(centre - half_width), 50, 22050);
  const float l2 = 44100.0f / clamp(float(centre + half_width), 50, 22050);
  const float gain = gain_cell / 64.0f;
  std::vector<int> ring(1024, 0);
  int t1 = 0, t2 = 0, w = 1023;
  std::vector<int16_t> y;
  for (int16_t v : x) {
    // The write index runs downwards, so older samples lie at higher indexes and w + L is the
    // sample L steps back. The ring's 1024 entries exceed the longest window, 882, so that sample
    // has not been overwritten yet.
    w = w - 1 < 0 ? 1023 : w - 1;
    ring[size_t(w)] = v;
    int e1 = int(std::trunc(float(w) + l1));
    if (e1 > 1023) e1 -= 1024;
    // Adding the new sample and dropping the one that leaves keeps a sum of the newest 55 samples
    // for a window of 55.125. The sums are integers, so they do not drift however long the input
    // is.
    t1 += v - ring[size_t(e1)];
    int e2 = int(std::trunc(float(w) + l2));
    if (e2 > 1023) e2 -= 1024;
    t2 += v - ring[size_t(e2)];
    // The band is the difference of two moving averages, cut to an integer before the gain is
    // applied.
    const int16_t b = int16_t(int(std::trunc(float(t1) / (l1 + 1) - float(t2) / (l2 + 1))));
    // The lower limit is -32768, one below that of the other filters.
    y.push_back(int16_t(std::trunc(clamp(b * gain + float(v), -32768, 32767))));
  }
  return y;
}

TEST_F(SampleFiltersTest, BandBoostMatchesTheMovingSums) {
  // Two cases must leave the input alone: (3000, 0) has equal edges, and (-5000, 100) has both
  // edges raised to 50, so the two averages cancel.
  struct Case { int centre, half_width, gain; };
  // Windows from 2 to 882 samples, both orders, gains both ways.
  for (const Case& k : {Case{1000, 200, 64}, Case{100, 400, -128}, Case{15000, 10000, 100},
                        Case{0, -22050, 64}, Case{3000, 0, 500}, Case{-5000, 100, 32}}) {
    SCOPED_TRACE(std::to_string(k.centre) + ", " + std::to_string(k.half_width));
    // 3000 samples take the write index round the ring more than twice.
    const std::vector<int16_t> x = Signal(3000, uint32_t(k.centre + 7));
    Fill(x);
    Run(196, {{1, k.centre}, {2, k.half_width}, {3, k.gain}});
    EXPECT_EQ(first(3000), BandBoostReference(x, k.centre, k.half_width, k.gain));
  }
}

TEST_F(SampleFiltersTest, BandBoostWithoutGainLeavesTheSample) {
  std::vector<int16_t> x = Signal(1500);
  x[5] = -32768;
  Fill(x);
  Run(196, {{1, 1000}, {2, 300}, {3, 0}});
  EXPECT_EQ(first(1500), x);
}

TEST_F(SampleFiltersTest, BandBoostSaturatesAt32767AndMinus32768) {
  // Windows of 2 and 882 samples. Sample 0: band = trunc(-32763 (1/3 - 1/883)) < 0, so the
  // sum is below -32768. Sample 1: T = 4 in both sums, band = trunc(4/3 - 4/883) = 1, so the
  // sum is 32767 + 1 = 32768.
  Fill({-32763, 32767});
  Run(196, {{1, 0}, {2, -22050}, {3, 64}});
  EXPECT_EQ(first(2), (std::vector<int16_t>{-32768, 32767}));
}

TEST_F(SampleFiltersTest, BandBoostRaisesItsBandMoreThanFarTones) {
  const std::initializer_list<std::pair<int, int>> cells = {{1, 2000}, {2, 500}, {3, 128}};
  // Amplitude 4000 rules out clipping: each average stays within 4000, so the band is at most 8000
  // and the output at most 4000 + 2 x 8000 = 20000.
  const double centre = GainAt(196, cells, 2000, 4000);
  EXPECT_GT(centre, 1.3);
  EXPECT_GT(centre, 1.3 * GainAt(196, cells, 100, 4000));
  EXPECT_GT(centre, 1.3 * GainAt(196, cells, 12000, 4000));
}

}  // namespace
}  // namespace mg::test
