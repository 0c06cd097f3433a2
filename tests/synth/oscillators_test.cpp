// The oscillators against their formulas at chosen samples, and the
// properties a listener hears: period, octave, noise range, the odd and even
// partial sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "synth/oscillators.h"
#include "synth/synth_fixture.h"

namespace mg::test {
namespace {

constexpr int kOscillator = 138, kHarmonic = 143, kDetuned = 144;
constexpr double kPi = 3.141592653589793;

using OscillatorsTest = SynthTest;

// Radians reached at sample i: degrees per sample at 44100 samples a second, then degrees to
// radians. At 100 Hz sample 441 gives 360 degrees, or 2 pi. A negative frequency gives a negative
// phase.
double Phase(int frequency, int i) { return i * (frequency * 360.0 / 44100 * kPi / 180); }

// The noise hash restated in 64-bit arithmetic cut to 32 bits.
double Noise(double x) {
  // Truncation goes toward zero, so -3.5 hashes as -3 and everything between -1 and 1 hashes as 0.
  const int64_t n0 = int64_t(std::trunc(x));
  const uint32_t n = uint32_t(n0 ^ (n0 << 13));
  // The inner product may pass 64 bits, but its low 32 bits stay right, and only those are kept.
  // For x = 0 the hash is the last constant alone, 302570765.
  const uint64_t v = uint64_t(n) * ((uint64_t(n) * n * 15731 + 789221) & 0xFFFFFFFF) + 302570765;
  const int32_t s = int32_t(uint32_t(v & 0xFFFFFFFF));
  // Bits 14 to 29 become the value, so the sign of s has no effect. For x = 0 that is 18467 /
  // 65535, about 0.282; both 0 and 1 can be reached.
  return double((s >> 14) & 0xFFFF) / 65535.0;
}

// Rising sign changes over the sample: one per period.
int RisingCrossings(const std::vector<int16_t>& s) {
  // Zero counts as the upper side, so -3, 0, 5 is one crossing. A sample that starts at 0 and
  // rises has no crossing there, hence the tolerance of one in the callers.
  int count = 0;
  for (size_t i = 1; i < s.size(); ++i) count += s[i - 1] < 0 && s[i] >= 0;
  return count;
}

// Amplitude of harmonic h of a sample holding whole periods of `period` samples.
double HarmonicAmplitude(const std::vector<int16_t>& s, int period, int h) {
  // One bin of a Fourier sum. A sine of amplitude A adds up to A x size / 2 in magnitude, which
  // the factor 2 / size undoes. Other harmonics cancel only over whole periods, so the length must
  // be a multiple of the period.
  std::complex<double> sum;
  for (size_t i = 0; i < s.size(); ++i) sum += double(s[i]) * std::polar(1.0, -2 * kPi * h * double(i) / period);
  return 2 * std::abs(sum) / double(s.size());
}

TEST(WaveShapes, FollowTheirFormulas) {
  const float two_pi = float(2 * kPi);
  struct Case { int shape; double x; double want; };
  const Case cases[] = {
      {0, 1.0, std::sin(1.0)},
      {1, 4.0, std::fabs(std::sin(4.0))},
      {2, kPi / 2, -0.5},                  // a quarter of the way up the ramp
      {2, 3 * kPi, 0.0},                   // half way, second period
      {2, -kPi / 2, 0.5},                  // negative phase folded into 0..1
      {3, kPi / 2, 0.0},                   // a = 0.5
      {3, 3 * kPi / 2, 0.0},               // a = 1.5 folds to 0.5
      {3, kPi, 1.0},                       // the peak
      {3, -kPi / 2, -2.0},                 // no correction below zero
      {4, kPi, 1.0},                       // sin(x/2) > 0 for x in (0, 2 pi)
      {4, 3 * kPi, -1.0},                  // and < 0 on (2 pi, 4 pi)
      {4, 0.0, 0.0},
      {5, 12.7, Noise(12.7)},
      {5, -3.5, Noise(-3.5)},
      {6, 1.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("shape " + std::to_string(c.shape) + " x " + std::to_string(c.x));
    // The single-precision shapes are compared at single precision.
    EXPECT_NEAR(WaveShape(c.shape, c.x), c.want, c.shape >= 2 ? 2e-6 : 1e-12);
  }
  // The saw rises once per period of 2 pi.
  EXPECT_LT(WaveShape(2, two_pi * 0.99), WaveShape(2, two_pi * 0.999));
  // Just past 2 pi the saw has dropped to the bottom: 2 x 0.001 - 1 = -0.998, against 0.998 just
  // before the drop.
  EXPECT_LT(WaveShape(2, two_pi * 1.001), WaveShape(2, two_pi * 0.999));
}

TEST(WaveShapes, NoiseStaysInZeroToOneAndHoldsForARadian) {
  // Each bound starts at the far end, so the first value replaces both. The steps of 0.37 visit
  // every whole number up to 7399, enough draws to come within 0.01 of either end.
  double low = 1, high = 0;
  for (int i = 0; i < 20000; ++i) {
    const double v = HashNoise(i * 0.37);
    low = std::min(low, v);
    high = std::max(high, v);
    // Only the whole part of the phase is hashed, so the start of a radian and 0.999 further on
    // must match exactly.
    EXPECT_EQ(HashNoise(std::floor(i * 0.37) + 0.999), HashNoise(std::floor(i * 0.37))) << i;
  }
  EXPECT_GE(low, 0.0);
  EXPECT_LE(high, 1.0);
  EXPECT_LT(low, 0.01);
  EXPECT_GT(high, 0.99);
}

TEST_F(OscillatorsTest, OscillatorFollowsTheFormulaInEveryMode) {
  struct Case { int shape, amp, freq, mode; int16_t before; };
  // The earlier content matters: 77 must vanish in mode 0, while 500 is an operand in modes 1 to
  // 3. Mode 9 stands for an unknown mode, which writes zeros. The saw at -150 Hz covers negative
  // phases.
  const Case cases[] = {
      {0, 8940, 220, 0, 77}, {1, 1000, 440, 0, 77}, {2, 3000, 100, 0, 77}, {3, 3000, 100, 1, 500},
      {4, 2000, 440, 2, 500}, {5, 1000, 3000, 0, 77}, {0, 12000, 880, 3, 500}, {0, 1000, 220, 9, 500},
      {2, 3000, -150, 0, 77},
  };
  const int positions[] = {0, 1, 37, 111, 150, 399};
  for (const Case& c : cases) {
    SCOPED_TRACE("shape " + std::to_string(c.shape) + " mode " + std::to_string(c.mode));
    Fill(std::vector<int16_t>(400, c.before));
    Run(kOscillator, {{1, c.shape}, {2, c.amp}, {3, c.freq}, {4, c.mode}});
    for (int i : positions) {
      const double x = Phase(c.freq, i);
      // Shape 1 differs here from WaveShape: it runs at half the phase and is stretched to
      // -amp..amp. With amp 1000 it starts at -1000 and peaks at 1000 when x is pi, making one
      // arch per period.
      const double w = c.shape == 0   ? std::sin(x) * c.amp
                       : c.shape == 1 ? std::fabs(std::sin(x / 2)) * 2 * c.amp - c.amp
                                      : WaveShape(c.shape, x) * c.amp;
      // The wave is cut to a whole number before the mode combines it with the old sample; cutting
      // after the sum could differ by one when the signs differ.
      const int v = int(std::trunc(w));
      // Mode 3 treats the old sample as a gain in thousandths: 500 halves the wave. The casts to
      // 16 bits wrap rather than limit.
      const int16_t want = c.mode == 0   ? int16_t(v)
                           : c.mode == 1 ? int16_t(v + c.before)
                           : c.mode == 2 ? int16_t(c.before - v)
                           : c.mode == 3 ? int16_t(std::trunc(v * double(c.before) / 1000))
                                         : int16_t(0);
      EXPECT_EQ(working()[i], want) << "sample " << i;
    }
  }
}

// The square takes the sign of sin(x / 2), so a full cycle needs 4 pi of phase: asked for 440 Hz,
// it crosses upward only 220 times in a second.
TEST_F(OscillatorsTest, PeriodsFollowTheFrequencyAndTheSquareIsAnOctaveDown) {
  SetLength(44100);
  Run(kOscillator, {{1, 0}, {2, 8940}, {3, 220}, {4, 0}});
  const std::vector<int16_t> s = first(44100);
  EXPECT_EQ(s[0], 0);
  // 220 Hz fits 11 periods into 2205 samples exactly.
  for (int i : {0, 57, 140, 1000}) EXPECT_NEAR(s[i + 2205], s[i], 1) << i;

  // A second holds `periods` periods: as many rising crossings, give or take
  // the one at the very start.
  struct Case { int shape, freq, periods; };
  for (const Case& c : {Case{0, 220, 220}, Case{0, 440, 440}, Case{4, 440, 220}, Case{2, 441, 441},
                        Case{3, 100, 100}}) {
    Run(kOscillator, {{1, c.shape}, {2, 1000}, {3, c.freq}, {4, 0}});
    EXPECT_NEAR(RisingCrossings(first(44100)), c.periods, 1) << "shape " << c.shape << " at " << c.freq;
  }
}

// The hash gives 0 to 1, so with amplitude 1000 the output stays in 0 to 1000. At 2000 Hz one
// second spans about 12566 radians, each with its own hash input, so values close to both ends
// turn up.
TEST_F(OscillatorsTest, NoiseHasNoNegativeHalf) {
  SetLength(44100);
  Run(kOscillator, {{1, 5}, {2, 1000}, {3, 2000}, {4, 0}});
  const std::vector<int16_t> s = first(44100);
  const auto [low, high] = std::minmax_element(s.begin(), s.end());
  EXPECT_GE(*low, 0);
  EXPECT_LE(*high, 1000);
  EXPECT_LT(*low, 20);
  EXPECT_GT(*high, 980);
}

TEST_F(OscillatorsTest, AddingTwoFullScaleSinesWrapsInsteadOfClipping) {
  SetLength(441);
  Run(kOscillator, {{1, 0}, {2, 32767}, {3, 100}, {4, 0}});
  Run(kOscillator, {{1, 0}, {2, 32767}, {3, 100}, {4, 1}});
  // Here the sine is almost 1 and v is 32766. Twice that is 65532, which wraps to -4 in 16 bits; a
  // limiter would have left 32767.
  const int peak = 110;  // a quarter period of 441 samples
  const int v = int(std::trunc(std::sin(Phase(100, peak)) * 32767));
  EXPECT_GT(v, 32000);
  EXPECT_EQ(working()[peak], int16_t(2 * v - 65536));
  EXPECT_LT(working()[peak], 0);
}

TEST_F(OscillatorsTest, UnknownShapesAndEmptyLengthsChangeNothing) {
  const std::vector<int16_t> before = {5, -6, 7, -8};
  for (int type : {kOscillator, kHarmonic, kDetuned}) {
    for (int shape : {-1, 6, 100}) {
      Fill(before);
      Run(type, {{1, shape}, {2, 1000}, {3, 440}});
      EXPECT_EQ(first(4), before) << type << " shape " << shape;
    }
    Fill(before);
    // The length is set after Fill, which sets it to the number of samples given. The four old
    // samples are still in the buffer to compare.
    SetLength(0);
    Run(type, {{1, 0}, {2, 1000}, {3, 4400}});
    EXPECT_EQ(first(4), before) << type;
  }
}

// The harmonic oscillators restated: weights of the odd and even sets at
// partial multiples of the phase, blended, added to the fundamental.
double PartialValue(int shape, double phase) {
  // The partials use the rectified sine at full phase and uncentred, 0 to 1, unlike the plain
  // oscillator's shape 1.
  return shape == 1 ? std::fabs(std::sin(phase)) : WaveShape(shape, phase);
}

int HarmonicValue(int shape, int amp, int freq, int blend, int i, bool detuned, double f) {
  const double x = Phase(freq, i);
  auto s = [&](double m) { return PartialValue(shape, m * x); };
  double odd, even;
  if (!detuned) {
    odd = amp * (0.7 * s(3) + 0.5 * s(5) + 0.3 * s(7) + 0.2 * s(9) + 0.1 * s(11) + 0.05 * s(13));
    // The even set also holds partial 5, at 0.3. The weight table in the blend test mirrors these
    // sums, so the two must change together.
    even = amp * (0.7 * s(2) + 0.5 * s(4) + 0.3 * s(5) + 0.2 * s(8) + 0.1 * s(10) + 0.05 * s(12));
  } else {
    // f shifts partials alternately up and down so they no longer line up with the fundamental: a
    // detune cell of 250 gives f = 0.25 and odd partials at 3.25, 4.75, 7.25, 8.75, 11.25 and
    // 12.75.
    odd = amp * (0.5 * s(5 - f) + 0.7 * s(3 + f) + 0.3 * s(7 + f) + 0.2 * s(9 - f) + 0.1 * s(11 + f) +
                 0.05 * s(13 - f));
    even = amp * (0.5 * s(4 - f) + 0.7 * s(2 + f) + 0.3 * s(5 + f) + 0.2 * s(8 - f) + 0.1 * s(10 + f) +
                  0.05 * s(12 - f));
  }
  // The blend is not limited to 0..1. A cell of 400 gives d of about 1.57, so the odd set enters
  // with weight -0.57.
  const float d = float(blend / 255.0);
  const float m = (1 - d) * float(odd) + d * float(even);
  // For the undetuned rectified sine only the fundamental is divided by 2.95 and the partials
  // enter at full weight; otherwise the whole sum is divided.
  if (shape == 1 && !detuned) return int(std::trunc(std::fabs(std::sin(x)) * amp / 2.95 + m));
  return int(std::trunc((amp * s(1) + m) / 2.95));
}

TEST_F(OscillatorsTest, HarmonicOscillatorsFollowTheFormula) {
  struct Case { int type, shape, amp, freq, blend, detune; };
  const Case cases[] = {
      {kHarmonic, 0, 9000, 220, 0, 0},    {kHarmonic, 0, 9000, 220, 255, 0},
      {kHarmonic, 1, 6000, 110, 100, 0},  {kHarmonic, 2, 6000, 330, 128, 0},
      {kHarmonic, 3, 6000, 330, 400, 0},  {kHarmonic, 4, 5000, 150, 50, 0},
      {kHarmonic, 5, 5000, 600, 200, 0},  {kDetuned, 0, 9000, 220, 60, 250},
      {kDetuned, 1, 6000, 110, 128, -40}, {kDetuned, 3, 6000, 330, 255, 1000},
  };
  const int positions[] = {0, 3, 64, 200, 511};
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " shape " + std::to_string(c.shape) + " blend " +
                 std::to_string(c.blend));
    // The last cell of each run is 1, which adds to the old sample, so each expected value is 300
    // plus the wave. The detuned type has its detune in cell 5, which moves that mode to cell 6.
    Fill(std::vector<int16_t>(512, 300));
    if (c.type == kHarmonic)
      Run(kHarmonic, {{1, c.shape}, {2, c.amp}, {3, c.freq}, {4, c.blend}, {5, 1}});
    else
      Run(kDetuned, {{1, c.shape}, {2, c.amp}, {3, c.freq}, {4, c.blend}, {5, c.detune}, {6, 1}});
    for (int i : positions) {
      const int v = HarmonicValue(c.shape, c.amp, c.freq, c.blend, i, c.type == kDetuned, c.detune / 1000.0);
      // Single-precision rounding of the blend may land a value one step off.
      EXPECT_NEAR(working()[i], int16_t(300 + v), 1) << "sample " << i;
    }
  }
}

TEST_F(OscillatorsTest, BlendZeroSoundsTheOddSetAndFullBlendTheEvenSet) {
  // 100 Hz: 441 samples a period, ten whole periods.
  const int amp = 20000, period = 441;
  // The index is the harmonic number, with the fundamental at 1 in both sets. With blend 0,
  // harmonic 3 should measure 20000 x 0.7 / 2.95, about 4746. Shape 0 is a pure sine, so a partial
  // lands on a single harmonic.
  const double odd[14] = {0, 1, 0, 0.7, 0, 0.5, 0, 0.3, 0, 0.2, 0, 0.1, 0, 0.05};
  const double even[14] = {0, 1, 0.7, 0, 0.5, 0.3, 0, 0, 0.2, 0, 0.1, 0, 0.05, 0};
  for (auto [blend, weights] : {std::pair{0, odd}, std::pair{255, even}}) {
    SetLength(10 * period);
    Run(kHarmonic, {{1, 0}, {2, amp}, {3, 100}, {4, blend}, {5, 0}});
    const std::vector<int16_t> s = first(10 * period);
    for (int h = 1; h <= 13; ++h)
      EXPECT_NEAR(HarmonicAmplitude(s, period, h), amp * weights[h] / 2.95, 3)
          << "blend " << blend << " harmonic " << h;
  }
}

TEST_F(OscillatorsTest, DetuneZeroMatchesTheHarmonicOscillatorButForTheRectifiedSine) {
  const int n = 2000;
  for (int shape = 0; shape < 6; ++shape) {
    SetLength(n);
    Run(kHarmonic, {{1, shape}, {2, 7000}, {3, 270}, {4, 90}, {5, 0}});
    const std::vector<int16_t> plain = first(n);
    // Cell 5 is the detune here but the mode in the run above; both are 0, so each run replaces
    // the buffer and no partial is shifted.
    Run(kDetuned, {{1, shape}, {2, 7000}, {3, 270}, {4, 90}, {5, 0}, {6, 0}});
    if (shape == 1)
      EXPECT_NE(first(n), plain);  // its fundamental alone is divided by 2.95 in type 143
    else
      EXPECT_EQ(first(n), plain) << "shape " << shape;
  }
}

}  // namespace
}  // namespace mg::test
