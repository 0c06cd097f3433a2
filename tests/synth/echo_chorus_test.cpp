// The time effects: multi-tap echo, chorus voices and smear passes, measured
// on impulses and ramps whose echoes and displacements can be read off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "synth/synth_fixture.h"

namespace mg::test {
namespace {

constexpr int kMultiTapEcho = 153, kChorusVoices = 154, kSmearPasses = 194;

using EchoChorusTest = SynthTest;

std::vector<int16_t> Ramp(int count, int slope) {
  std::vector<int16_t> v(count);
  for (int j = 0; j < count; ++j) v[j] = int16_t(j * slope);
  return v;
}

TEST_F(EchoChorusTest, EchoTapsSitAtTheirDelaysWithTheirGains) {
  // An impulse at m, delay unit 1: taps at 192, 230, 377 and 441 samples,
  // each split over the sample one before (weight g) and at the delay (h).
  constexpr int m = 10, x = 10000;
  struct Case { int feedback, blend; };
  for (const Case& c : {Case{255, 128}, Case{255, 255}, Case{128, 0}}) {
    SCOPED_TRACE(::testing::Message() << "feedback " << c.feedback << " blend " << c.blend);
    const double b = c.feedback / 255.0, g = c.blend / 255.0 - 0.5, h = 1 - std::fabs(g);
    std::vector<int16_t> in(1000, 0);
    in[m] = x;
    Fill(in);
    Run(kMultiTapEcho, {{1, 1}, {2, c.feedback}, {3, 0}, {4, c.blend}});
    struct Tap { int delay; double gain; };
    std::vector<double> want(1000, 0);
    want[m] = x;
    for (Tap t : {Tap{192, 0.4}, Tap{230, -0.3}, Tap{377, 0.2}, Tap{441, -0.1}}) {
      want[m + t.delay - 1] += t.gain * b * g * x;
      want[m + t.delay] += t.gain * b * h * x;
    }
    // The first echo is heard again by the 192 tap: later taps hear earlier echoes.
    want[m + 384] += 0.4 * b * h * (0.4 * b * h * x);
    for (int j : {m, m + 191, m + 192, m + 229, m + 230, m + 376, m + 377, m + 440, m + 441, m + 384})
      EXPECT_NEAR(WorkingSample()[j], want[j], 1) << j;
    for (int j = m + 1; j < m + 190; ++j) ASSERT_EQ(WorkingSample()[j], 0) << j;
    for (int j = m + 231; j < m + 375; ++j) ASSERT_EQ(WorkingSample()[j], 0) << j;
  }
}

TEST_F(EchoChorusTest, EchoTapsOnlyActPastTheirDelay) {
  // An impulse at sample 0: the loop starts at 192, so the 192 tap's half at
  // 191 is lost, and the later taps need j > their delay, where they read
  // samples 1 and 2 (silent) instead.
  std::vector<int16_t> in(500, 0);
  in[0] = 10000;
  Fill(in);
  Run(kMultiTapEcho, {{1, 1}, {2, 255}, {3, 0}, {4, 255}});  // g = h = 0.5
  EXPECT_NEAR(WorkingSample()[192], 0.4 * 0.5 * 10000, 1);
  for (int j : {191, 229, 230, 231, 376, 377, 378, 440, 441, 442})
    EXPECT_EQ(WorkingSample()[j], 0) << j;
}

TEST_F(EchoChorusTest, EchoDryShareMixesTheInputBack) {
  std::vector<int16_t> in(600, 0);
  in[5] = 20000;
  Fill(in);
  Run(kMultiTapEcho, {{1, 1}, {2, 255}, {3, 51}, {4, 128}});  // dry 0.2
  const double h = 1 - std::fabs(128 / 255.0 - 0.5);
  EXPECT_NEAR(WorkingSample()[5], 20000, 1);  // 0.2 x + 0.8 x
  EXPECT_NEAR(WorkingSample()[5 + 192], 0.8 * 0.4 * h * 20000, 1);
}

TEST_F(EchoChorusTest, EchoDelayPastTheEndLeavesTheInput) {
  std::vector<int16_t> in(1000);
  for (int j = 0; j < 1000; ++j) in[j] = int16_t((j * 7919) % 60000 - 30000);
  for (int dry : {0, 100, 255}) {
    SCOPED_TRACE(dry);
    Fill(in);
    Run(kMultiTapEcho, {{1, 6}, {2, 255}, {3, dry}, {4, 128}});  // 192 x 6 >= 1000
    const double d = dry / 255.0;
    for (int j = 0; j < 1000; ++j) {
      // dry x + (1 - dry) x: x itself, or one below it where the sum rounds under.
      ASSERT_EQ(WorkingSample()[j], int(std::trunc(d * in[j] + (1 - d) * in[j]))) << j;
      ASSERT_LE(std::abs(WorkingSample()[j] - in[j]), dry == 0 || dry == 255 ? 0 : 1) << j;
    }
  }
}

TEST_F(EchoChorusTest, EchoWithAnyDelayUnitStaysInsideTheSample) {
  for (int unit : {0, -1, -300, 32767, -32768}) {
    SCOPED_TRACE(unit);
    std::vector<int16_t> in(500, 3000);
    in.push_back(1234);  // at N
    Fill(in);
    SetLength(500);
    Run(kMultiTapEcho, {{1, unit}, {2, 32767}, {3, 0}, {4, 255}});
    EXPECT_EQ(WorkingSample()[500], 1234);
    for (int j = 0; j < 500; ++j) ASSERT_LE(std::abs(WorkingSample()[j]), 32767) << j;
  }
}

TEST_F(EchoChorusTest, OneChorusVoiceWithoutDepthDoublesAllButTheFirstSample) {
  const std::vector<int16_t> in = {1000, -2000, 3000, 20000, -20000, 7};
  for (int gain : {128, 64}) {
    SCOPED_TRACE(gain);
    Fill(in);
    Run(kChorusVoices, {{1, 1}, {2, 0}, {3, 500}, {5, gain}});
    const double k = gain / 128.0;
    EXPECT_EQ(WorkingSample()[0], int(in[0] * k));  // v = 0 fails 0 < v
    for (size_t j = 1; j < in.size(); ++j)
      EXPECT_EQ(WorkingSample()[j], int(std::clamp(2 * in[j] * k, -32767.0, 32767.0))) << j;
  }
}

TEST_F(EchoChorusTest, ChorusVoicesAreDisplacedCopiesOfTheInput) {
  // Four voices of depth 1 ms (44.1 samples) sit at displacements 0, +44.1,
  // ~0 and -44.1. On a ramp of slope 2 an interpolated voice reads
  // 2 (j + A); below zero the interpolation starts a sample lower (frac is
  // negative), so that voice reads 2 (j + A - 1). acc = (dry + voices) / 4.
  constexpr int N = 200;
  Fill(Ramp(N, 2));
  Run(kChorusVoices, {{1, 4}, {2, 1}, {3, 0}, {5, 128}});
  struct Point { int j; double acc; };
  const Point points[] = {
      {0, (0 + 2 * 44.1) / 4},                          // only the two forward voices
      {10, (2 * 10 * 3 + 2 * (10 + 44.1)) / 4},         // the back voice is before 0
      {100, (2 * 100 * 3 + 2 * 144.1 + 2 * 54.9) / 4},  // all four
      {180, (2 * 180 * 3 + 2 * 134.9) / 4},             // the forward voice is past N
  };
  for (const Point& p : points) EXPECT_EQ(WorkingSample()[p.j], int(p.acc)) << p.j;
}

TEST_F(EchoChorusTest, ChorusDriftCounterGrowsAfterEachSampleAndWraps) {
  // One voice on a ramp of slope 10: out = in + in displaced by
  // A = sin(c 1e-7) x 44.1, with c = j x rate as a wrapping 32-bit count.
  auto displaced = [](int j, int rate) {
    const int32_t c = int32_t(uint32_t(j) * uint32_t(rate));
    const double A = std::sin(c * 1e-7) * 44.1;
    return A < 0 ? A - 1 : A;
  };
  {
    SCOPED_TRACE("no wrap");
    Fill(Ramp(200, 10));
    Run(kChorusVoices, {{1, 1}, {2, 1}, {3, 32767}, {5, 128}});
    const double a = displaced(100, 32767);  // 14.19
    EXPECT_EQ(WorkingSample()[100], int(1000 + 10 * (100 + a)));
  }
  {
    SCOPED_TRACE("32767 x 65539 passes 2^31 - 1");
    constexpr int base = 65300;
    std::vector<int16_t> in(65700, 0);
    for (int j = base; j < 65700; ++j) in[j] = int16_t(10 * (j - base));
    Fill(in);
    Run(kChorusVoices, {{1, 1}, {2, 1}, {3, 32767}, {5, 128}});
    for (int j : {65538, 65539, 65540}) {
      const double a = displaced(j, 32767);
      EXPECT_EQ(WorkingSample()[j], int(10 * (j - base) + 10 * (j - base + a))) << j;
    }
  }
}

TEST_F(EchoChorusTest, ChorusWithoutVoicesDoesNothing) {
  for (int voices : {0, -3}) {
    Fill({100, 200, 300});
    Run(kChorusVoices, {{1, voices}, {2, 5}, {3, 10}, {5, 128}});
    EXPECT_EQ(first(3), (std::vector<int16_t>{100, 200, 300})) << voices;
  }
}

// One smear pass as written, for comparing chosen positions.
void SmearReference(std::vector<int16_t>& s, int len, int first, int feed, int passes, int wobble, int rate) {
  const double f = feed / 255.0, r = rate / 255.0;
  for (int p = 0; p < passes; ++p) {
    const int i = first + p, n = len - i;
    const double E = std::sin(float(double(p) / passes * 22)) * i * 0.5;
    for (int j = 0; j < n; ++j) {
      const int k = int(float(std::sin(float(double(j) / n * r)) * wobble + (j + i) + E));
      const float gain = float(j * f / n * 0.5 + 0.5 * f);
      const int16_t read = k >= 0 && k < int(s.size()) ? s[k] : 0;
      const int t = int16_t(int(float(read) * gain));
      s[i + j] = int16_t(std::clamp(s[i + j] + t, -32767, 32767));
    }
  }
}

TEST_F(EchoChorusTest, SmearReadsTheRetainedSamplesPastN) {
  // N = 32 of silence followed by what an earlier instrument left. The wobble
  // pushes the read position past N towards the end of the pass.
  constexpr int N = 32;
  std::vector<int16_t> buffer(64, 0);
  for (int k = N; k < 64; ++k) buffer[k] = int16_t(1000 + 10 * k);
  Fill(buffer);
  SetLength(N);
  Run(kSmearPasses, {{1, 0}, {2, 255}, {3, 1}, {4, 20}, {5, 255}});
  int past = 0;
  for (int j = 0; j < N; ++j) {
    const int k = int(float(std::sin(float(j / double(N))) * 20 + j));
    const float gain = float(j / double(N) * 0.5 + 0.5);
    EXPECT_EQ(WorkingSample()[j], k >= N ? int(float(buffer[k]) * gain) : 0) << j;
    past += k >= N;
  }
  EXPECT_GT(past, 5);
  for (int k = N; k < 64; ++k) EXPECT_EQ(WorkingSample()[k], buffer[k]) << k;
}

TEST_F(EchoChorusTest, SmearPassesStartLaterAndReadBehind) {
  // Pass 1 of 2 has E = sin(11) x 4 x 0.5, about -2: it adds what lies two samples
  // back, already smeared by this pass. Samples before cell 1 are untouched.
  std::vector<int16_t> in = {100, 100, 100, 100, 100, 100, 100, 100, 555};
  std::vector<int16_t> want = in;
  SmearReference(want, 8, 3, 255, 2, 0, 0);
  Fill(in);
  SetLength(8);
  Run(kSmearPasses, {{1, 3}, {2, 255}, {3, 2}, {4, 0}, {5, 0}});
  EXPECT_EQ(first(9), want);
  EXPECT_EQ(WorkingSample()[2], 100);
  EXPECT_EQ(WorkingSample()[3], 150);                // pass 0 adds itself x 0.5
  EXPECT_EQ(WorkingSample()[4], 160 + int(100 * 0.5f));  // then pass 1 adds sample 2 x 0.5
}

TEST_F(EchoChorusTest, SmearReadsOutsideTheBufferAsSilence) {
  {
    SCOPED_TRACE("negative read positions");
    std::vector<int16_t> in(1000, 400);
    Fill(in);
    Run(kSmearPasses, {{1, 0}, {2, 255}, {3, 1}, {4, -32767}, {5, 255}});
    EXPECT_EQ(WorkingSample()[0], 400 + 200);  // k = 0 reads itself x 0.5
    for (int j = 1; j < 1000; ++j) ASSERT_EQ(WorkingSample()[j], 400) << j;
  }
  {
    SCOPED_TRACE("read positions past the capacity");
    SetLength(kWorkingCapacity);
    std::fill(WorkingSample(), WorkingSample() + kWorkingCapacity, int16_t(0));
    std::fill(WorkingSample() + kWorkingCapacity - 100, WorkingSample() + kWorkingCapacity, int16_t(1000));
    Run(kSmearPasses, {{1, 0}, {2, 255}, {3, 1}, {4, 32767}, {5, 255}});
    for (int j = kWorkingCapacity - 100; j < kWorkingCapacity; ++j) ASSERT_EQ(WorkingSample()[j], 1000) << j;
  }
}

TEST_F(EchoChorusTest, SmearWithoutPassesOrFromBeforeZeroDoesNothing) {
  struct Case { int first, passes; };
  for (Case c : {Case{-1, 5}, Case{0, 0}, Case{0, -2}, Case{4, 3}, Case{40, 3}}) {
    SCOPED_TRACE(::testing::Message() << c.first << " " << c.passes);
    Fill({10, 20, 30, 40});
    Run(kSmearPasses, {{1, c.first}, {2, 255}, {3, c.passes}, {4, 0}, {5, 0}});
    EXPECT_EQ(first(4), (std::vector<int16_t>{10, 20, 30, 40}));
  }
}

}  // namespace
}  // namespace mg::test
