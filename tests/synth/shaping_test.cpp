// The shaping commands: slew limiting with a cubic term, the two-segment
// level curve, normalising, wave folding and the loop cross-fade.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "synth/shaping.h"
#include "synth/synth_fixture.h"

namespace mg::test {
namespace {

constexpr int kSlewShaper = 149, kLevelCurve = 150, kNormalize = 151, kLoopCrossfade = 152,
              kWaveFold = 193;

using ShapingTest = SynthTest;

// The limit comes before the truncation and is symmetric, so -32768 becomes -32767. A NaN would
// come out as 32767, because fmin returns its other operand.
int Limited(double v) { return int(std::trunc(std::fmax(-32767, std::fmin(32767, v)))); }

std::vector<int16_t> EveryValue() {
  // The value x lands at index x + 32768, which is how the tests below look it up.
  std::vector<int16_t> v;
  for (int x = -32768; x <= 32767; ++x) v.push_back(int16_t(x));
  return v;
}

TEST_F(ShapingTest, SlewShaperMixesLinearAndCubicSteps) {
  // 2^30 is 32768 squared, so the cubic term maps a full-scale step to itself and shrinks smaller
  // ones: a step of 16384 becomes 4096.
  const double k30 = std::pow(2.0, 30);
  struct Case {
    const char* what;
    int cubic, limit;
    std::vector<int16_t> in;
    std::vector<int> out;
  };
  // The expected values follow y += (1 - k) e + k e^3 / 2^30, where k is the first cell / 1000 and
  // e is x minus the previous y. The second cell bounds e in thousandths of 32768, so 2000 allows
  // 65536 and leaves these steps whole.
  const std::vector<Case> cases = {
      {"cubic only: 2^42 / 2^30, then (3 2^12)^3 / 2^30", 1000, 2000, {0, 16384, 16384},
       {0, 4096, 4096 + 1728}},
      {"half and half", 500, 2000, {0, 16384, 16384},
       {0, 8192 + 2048, Limited(10240 + 0.5 * 6144 + 0.5 * std::pow(6144.0, 3) / k30)}},
      {"linear, limit not reached", 0, 1000, {-300, 200, 200}, {-300, 200, 200}},
      // -9 e + 10 e^3 / 2^30 overshoots to -105494; the limited y carries on,
      // so the next input equal to it is no step at all.
      {"overshoot is limited before it carries", 10000, 2000, {0, 20000, -32767},
       {0, -32767, -32767}},
      {"first sample only limited", 0, 1000, {-32768}, {-32767}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fill(c.in);
    Run(kSlewShaper, {{1, c.cubic}, {2, c.limit}});
    for (size_t i = 0; i < c.out.size(); ++i) EXPECT_EQ(WorkingSample()[i], c.out[i]) << i;
  }
}

TEST_F(ShapingTest, SlewShaperApproachesAStepByTheLimitPerSample) {
  std::vector<int16_t> step(100, 10000);
  step[0] = 0;
  Fill(step);
  Run(kSlewShaper, {{1, 0}, {2, 5}});
  const double lim = 0.005 * 32768;  // 163.84
  for (int i = 1; i < 100; ++i) {
    const int prev = WorkingSample()[i - 1], now = WorkingSample()[i];
    EXPECT_GE(now, prev) << i;
    // The outputs are truncated, so steps of 163.84 show up as 163 or 164.
    EXPECT_LE(now - prev, int(std::ceil(lim))) << i;
    if (i * lim < 10000) {
      EXPECT_NEAR(now, i * lim, 1) << i;
    }
  }
  // The state has to keep its fraction between samples: with steps cut to 163 this sample would be
  // 61 x 163 = 9943.
  EXPECT_EQ(WorkingSample()[61], int(61 * lim));  // 9994.24
  EXPECT_EQ(WorkingSample()[62], 10000);          // the last step is the remainder
  EXPECT_EQ(WorkingSample()[99], 10000);
}

// The curve as written: through (0, 0), (T, a) and (1, b), sign of x.
int CurveOf(int x, int c1, int c2, int c3) {
  const double a = c1 / 255.0, b = c2 / 255.0;
  // The knee must stay above 0. At 0 a silent sample would fall into the upper segment and come
  // out as a.
  const double t = c3 > 0 ? c3 / 255.0 : 0.001;
  const double v = std::abs(x) / 32768.0;
  // Works on the magnitude and puts the sign back afterwards. For 16384 with 64/255/192, v = 0.5
  // is below the knee and a / t = 1/3, so the output is 16384 / 3, truncated to 5461.
  const double y = v < t ? a * v / t : a + (b - a) * (v - t) / (1 - t);
  return Limited((x < 0 ? -y : y) * 32768);
}

TEST_F(ShapingTest, LevelCurveFollowsItsTwoSegments) {
  struct Case { int c1, c2, c3; };
  const Case cases[] = {
      {255, 128, 64},   // steep below the knee, compressed above
      {64, 255, 192},   // expanded above
      {128, 255, 0},    // knee at 0 becomes 0.001
      {400, 100, 128},  // above unity: limited
  };
  const std::vector<int16_t> in = {0, 1, 16, 4096, 8191, 16384, -16384, 24000, 32767, -32768};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.c1 << "/" << c.c2 << "/" << c.c3);
    Fill(in);
    Run(kLevelCurve, {{1, c.c1}, {2, c.c2}, {3, c.c3}});
    for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(WorkingSample()[i], CurveOf(in[i], c.c1, c.c2, c.c3)) << in[i];
  }
  // Hand-checked points of 255/128/64, where the knee T = 64 / 255 maps to a = 1.
  Fill({4096, 32767});
  Run(kLevelCurve, {{1, 255}, {2, 128}, {3, 64}});
  EXPECT_NEAR(WorkingSample()[0], 16320, 1);  // v / T = 0.125 x 255 / 64
  EXPECT_NEAR(WorkingSample()[1], 16448, 1);  // v = 1 -> b = 128 / 255
}

TEST_F(ShapingTest, LevelCurveWithTheKneeOnTheDiagonalIsTheIdentity) {
  Fill(EveryValue());
  // Here a = T = 128 / 255 and b = 1, so both segments have slope 1.
  Run(kLevelCurve, {{1, 128}, {2, 255}, {3, 128}});
  for (int x = -32768; x <= 32767; ++x) {
    const int out = WorkingSample()[x + 32768];
    ASSERT_EQ(out, CurveOf(x, 128, 255, 128)) << x;
    // Only the limit at 32767, and a rounding step toward zero in a/T.
    const int want = x < -32767 ? -32767 : x;
    ASSERT_LE(std::abs(out - want), 1) << x;
    ASSERT_LE(std::abs(out), std::abs(want)) << x;
  }
}

TEST_F(ShapingTest, LevelCurveWithTheKneeAtFullScaleStaysFinite) {
  // T = 1 leaves no upper segment; -32768 (v = 1) sits on the knee and gets a.
  Fill({-32768, 32767, -16384});
  Run(kLevelCurve, {{1, 128}, {2, 0}, {3, 255}});
  // Written out because CurveOf would compute 0 / 0 for v = T = 1. The expected value is -16448.25
  // truncated to -16448.
  EXPECT_EQ(WorkingSample()[0], int(std::trunc(-128 / 255.0 * 32768)));
  EXPECT_EQ(WorkingSample()[1], CurveOf(32767, 128, 0, 255));
  EXPECT_EQ(WorkingSample()[2], CurveOf(-16384, 128, 0, 255));
}

TEST_F(ShapingTest, NormalizeScalesThePeakTo32765) {
  struct Case { const char* what; std::vector<int16_t> in; int peak; };
  const std::vector<Case> cases = {
      {"negative peak", {-16000, 8000, 1, -3, 12345}, 16000},
      {"-32768 is a peak of 32768", {-32768, 32767, 100}, 32768},
      {"quiet", {2, -1, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int16_t> in = c.in;
    in.push_back(30000);  // at N: neither the peak nor scaled
    Fill(in);
    // Fill has stored the extra 30000 as well; shortening N afterwards puts it just outside the
    // sample, where a scan one too long would take it for the peak.
    SetLength(int(c.in.size()));
    Run(kNormalize);
    for (size_t i = 0; i < c.in.size(); ++i)
      EXPECT_EQ(WorkingSample()[i], int(std::trunc(c.in[i] * (32765.0 / c.peak)))) << i;
    EXPECT_EQ(WorkingSample()[c.in.size()], 30000);
  }
  // Silence has a peak of 0, and 32765 / 0 must not reach the samples.
  Fill({0, 0, 0});
  Run(kNormalize);
  EXPECT_EQ(first(3), (std::vector<int16_t>{0, 0, 0}));
  Fill({-16000});
  Run(kNormalize);
  EXPECT_EQ(WorkingSample()[0], -32765);
}

TEST(WaveFoldShape, FoldIsATriangleBackIntoTheRange) {
  struct Case { double x, c, folded; };
  const Case cases[] = {
      {50, 100, 50},     {100, 100, 100},  {-100, 100, -100}, {150, 100, 50},
      {250, 100, -50},   {300, 100, -100}, {350, 100, -50},   {500, 100, 100},
      {-150, 100, -50},  {-350, 100, 50},  {900, 100, 100},   {0, 0, 0},
      {5, 0, 0},         {-32768, 0, 0},
  };
  // Each crossing of an edge reflects the value. For 350 in 100, the upper edge gives 200 - 350 =
  // -150, and the lower edge turns that into -200 + 150 = -50. A range of 0 leaves only 0.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Fold(c.x, c.c), c.folded) << c.x << " in " << c.c;
}

TEST_F(ShapingTest, WaveFoldWithoutDriveOnlyFoldsMinusFullScale) {
  Fill(EveryValue());
  Run(kWaveFold, {{1, 0}});
  // With no drive the edge is 32767 and the gain 1. -32768 lies one past the edge, so it folds
  // back by one.
  EXPECT_EQ(WorkingSample()[0], -32766);
  for (int x = -32767; x <= 32767; ++x) ASSERT_EQ(WorkingSample()[x + 32768], x);
}

TEST_F(ShapingTest, DrivenWaveFoldStaysWithinTheGainedRange) {
  for (int drive : {1, 64, 128, 200, 254}) {
    SCOPED_TRACE(drive);
    // The edge shrinks as the gain grows. With d = drive / 255 their product is 32767 (1 - d^2),
    // about 30703 at drive 64, so the result fits 16 bits without limiting.
    const double c = (255 - drive) * 32767 / 255.0;
    const float gain = float(drive / 255.0 + 1);
    Fill(EveryValue());
    Run(kWaveFold, {{1, drive}});
    int peak = 0;
    for (int x = -32768; x <= 32767; ++x) peak = std::max(peak, std::abs(int(WorkingSample()[x + 32768])));
    EXPECT_LE(peak, c * gain);
    // Some integer input lies within 0.5 of the edge, which costs less than 1 at a gain below 2,
    // and truncation costs less than 1 more.
    EXPECT_GE(peak, c * gain - 2);  // the fold reaches its edges
    // Inside the range: gain only. Past the edge by d (up to 2c): back to c - d.
    for (int x : {0, 100, -100}) EXPECT_EQ(WorkingSample()[x + 32768], int(x * double(gain))) << x;
    // A point halfway into the first fold exists only if 1.5 c fits 16 bits, which leaves out
    // drives 1 and 64.
    if (1.5 * c < 32767) {
      const int x = int(1.5 * c);
      EXPECT_NEAR(WorkingSample()[x + 32768], (2 * c - x) * gain, 1) << x;
      EXPECT_NEAR(WorkingSample()[-x + 32768], -(2 * c - x) * gain, 1) << -x;
    }
  }
}

TEST_F(ShapingTest, WaveFoldAtFullDriveSilencesEverything) {
  Fill({0, 1, -1, 32767, -32768, 300});
  Run(kWaveFold, {{1, 255}});
  EXPECT_EQ(first(6), std::vector<int16_t>(6, 0));
}

TEST_F(ShapingTest, LoopCrossfadeBlendsTheEndsTowardsEachOther) {
  // Both ends from the values before the step, e = i / n, single precision.
  auto fade = [](float own, float other, int i, int n) {
    // The sample's own weight starts at one half on the outermost pair, so both ends meet at their
    // average, and would reach 1 at i = n / 2. There the blend changes nothing, so it can stop.
    const float t = 0.5f + float(i) / float(n);
    return int((1 - t) * other + t * own);
  };
  {
    SCOPED_TRACE("n = 1: only the two end samples, to their average");
    Fill({100, 5, 6, 7, 301});
    Run(kLoopCrossfade, {{1, 1}});
    EXPECT_EQ(first(5), (std::vector<int16_t>{200, 5, 6, 7, 200}));
  }
  {
    SCOPED_TRACE("n = 4 of 8: i = 0, 1");
    const std::vector<int16_t> in = {1000, 2000, 3, 4, 5, 6, -7000, -9000};
    Fill(in);
    Run(kLoopCrossfade, {{1, 4}});
    // With n = 4 the weights are 0.5 and 0.75: samples 0 and 7 both become -4000, and sample 1
    // becomes 0.75 x 2000 - 0.25 x 7000 = -250.
    EXPECT_EQ(WorkingSample()[0], fade(1000, -9000, 0, 4));
    EXPECT_EQ(WorkingSample()[7], fade(-9000, 1000, 0, 4));
    EXPECT_EQ(WorkingSample()[1], fade(2000, -7000, 1, 4));
    EXPECT_EQ(WorkingSample()[6], fade(-7000, 2000, 1, 4));
    for (int i = 2; i < 6; ++i) EXPECT_EQ(WorkingSample()[i], in[i]) << i;
  }
  {
    SCOPED_TRACE("n > N: the fades stop at the middle");
    // Half of 40 is more than the five samples hold. Going past the middle would blend pairs a
    // second time from values already changed; the middle sample pairs with itself and stays 1200.
    Fill({400, 800, 1200, 1600, 2000, 12345});
    SetLength(5);
    Run(kLoopCrossfade, {{1, 40}});
    EXPECT_EQ(WorkingSample()[0], fade(400, 2000, 0, 40));
    EXPECT_EQ(WorkingSample()[4], fade(2000, 400, 0, 40));
    EXPECT_EQ(WorkingSample()[1], fade(800, 1600, 1, 40));
    EXPECT_EQ(WorkingSample()[3], fade(1600, 800, 1, 40));
    EXPECT_EQ(WorkingSample()[2], fade(1200, 1200, 2, 40));
    EXPECT_EQ(WorkingSample()[5], 12345);
  }
  // A length of zero or less has no pair to blend, and i / n must not be evaluated with n = 0.
  for (int n : {0, -5}) {
    SCOPED_TRACE(n);
    Fill({1, 2, 3});
    Run(kLoopCrossfade, {{1, n}});
    EXPECT_EQ(first(3), (std::vector<int16_t>{1, 2, 3}));
  }
}

}  // namespace
}  // namespace mg::test
