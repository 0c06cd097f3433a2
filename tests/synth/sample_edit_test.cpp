// The commands that rework the samples already there: the curve envelope
// against a plain scan of the curve table, resampling, shifting and mirroring
// against their index formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "render/math_helpers.h"
#include "sheet/animation.h"
#include "synth/sample_edit.h"
#include "synth/synth_fixture.h"

namespace mg::test {
namespace {

constexpr int kEnvelope = 140, kResample = 172, kShift = 171, kMirror = 174;

using SampleEditTest = SynthTest;

std::vector<int16_t> Ramp(int count, int step = 1) {
  std::vector<int16_t> v(size_t(count), 0);
  for (int i = 0; i < count; ++i) v[size_t(i)] = int16_t(i * step);
  return v;
}

// Curve c with these points; the rest of the table holds `rest`.
void SetCurve(int c, const std::vector<float>& x, const std::vector<float>& y, int count, float rest = 0) {
  CurveTables& t = Curves();
  std::fill(t.x[c], t.x[c] + kCurvePoints, rest);
  std::fill(t.y[c], t.y[c] + kCurvePoints, 0.0f);
  std::copy(x.begin(), x.end(), t.x[c]);
  std::copy(y.begin(), y.end(), t.y[c]);
  t.count[c] = count;
}

// The envelope restated as a plain scan. `points` bounds the scan: past it
// the table holds one repeated value, where no segment can open.
std::vector<int16_t> Envelope(const std::vector<int16_t>& in, int c, int points) {
  const CurveTables& t = Curves();
  const float last = t.x[c][t.count[c] - 2];
  std::vector<int16_t> out(in.size());
  float a = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    const float time = float(float(double(i) / 10000.0 / 5) - 0.882);
    if (last < time) {
      a = last;
    } else {
      for (int j = 0; j + 1 < points; ++j) {
        if (t.x[c][j] < time && time <= t.x[c][j + 1]) {
          const float u = (time - t.x[c][j]) / (t.x[c][j + 1] - t.x[c][j]);
          a = (1 - u) * t.y[c][j] + u * t.y[c][j + 1];
          break;
        }
      }
    }
    out[i] = int16_t(std::trunc(double(in[i] * a) * 3.0));
  }
  return out;
}

TEST_F(SampleEditTest, EnvelopeTimeIsZeroOneSecondIn) {
  EXPECT_FLOAT_EQ(CurveEnvelopeTime(0), -0.882f);
  EXPECT_NEAR(CurveEnvelopeTime(44100), 0.0f, 1e-6);
  EXPECT_NEAR(CurveEnvelopeTime(94100), 1.0f, 1e-6);
}

TEST_F(SampleEditTest, EnvelopeFollowsTheCurveAndPastTheEndTakesTheLastTime) {
  // Segments (-0.5, 0] and (0, 0.4]; the point before the last is at 0.4.
  SetCurve(7, {-0.5f, 0.0f, 0.4f, 1.0f}, {1.0f, 0.5f, 2.0f, 0.0f}, 4);
  const int n = 80000;
  Fill(std::vector<int16_t>(n, 1000));
  Run(kEnvelope, {{1, 7}});
  struct Probe { int i; double a; };
  auto at = [](int i) { return double(CurveEnvelopeTime(i)); };
  const Probe probes[] = {
      {0, 0.0},                                             // before the first point
      {10000, 0.0},
      {30000, 1.0 + (0.5 - 1.0) * (at(30000) + 0.5) / 0.5},  // first segment
      {44100, 0.5},
      {60000, 0.5 + (2.0 - 0.5) * at(60000) / 0.4},          // second segment
      {70000, 0.4},                                          // past 0.4: the time, not a value
      {79999, 0.4},
  };
  for (const Probe& p : probes)
    EXPECT_NEAR(working()[p.i], std::trunc(1000 * p.a * 3.0), 1) << "sample " << p.i;
  EXPECT_EQ(first(n), Envelope(std::vector<int16_t>(n, 1000), 7, 4));
}

TEST_F(SampleEditTest, EnvelopeTakesTheFirstSegmentOfAnUnorderedTableAndHoldsInGaps) {
  // Segments (-0.4, -0.2] at j = 1 and (-0.8, -0.6] at j = 3; nothing covers
  // (-0.6, -0.4] or past -0.2, where the envelope holds its value; the time
  // that ends the curve is 10, never reached.
  SetCurve(9, {10.0f, -0.4f, -0.2f, -0.8f, -0.6f}, {0, 0.25f, 1.5f, 2.0f, 0.75f}, 2, -1.0f);
  std::vector<int16_t> in(60000);
  for (int i = 0; i < 60000; ++i) in[size_t(i)] = int16_t(i % 5000);
  Fill(in);
  Run(kEnvelope, {{1, 9}});
  const std::vector<int16_t> out = first(60000);
  EXPECT_EQ(out, Envelope(in, 9, 6));
  // Before -0.8 nothing: zero. In the gap after -0.6 the value at -0.6 holds.
  EXPECT_EQ(out[3000], 0);
  const int gap = 21000;  // t = -0.462
  ASSERT_EQ(in[gap], 1000);
  EXPECT_NEAR(out[gap], std::trunc(in[gap] * 0.75 * 3.0), 2);
  const int past = 51000;  // t = 0.138
  EXPECT_NEAR(out[past], std::trunc(in[past] * 1.5 * 3.0), 2);
}

TEST_F(SampleEditTest, EnvelopeOutsideTheCurveTablesChangesNothing) {
  const std::vector<int16_t> before = Ramp(100, 3);
  for (int c : {-1, 256}) {
    Fill(before);
    Run(kEnvelope, {{1, c}});
    EXPECT_EQ(first(100), before) << c;
  }
}

TEST_F(SampleEditTest, ResampleReadsAtTheRateAndCombines) {
  const int n = 1000;
  struct Case { int tens, units, mode; int16_t before; };
  const Case cases[] = {
      {4410, 0, 0, 0},     // 44100: unchanged
      {2205, 0, 0, 0},     // an octave lower
      {8820, 0, 0, 0},     // an octave higher, silent past N / 2
      {2205, 3, 1, 0},     // 22053 added
      {4410, 0, 2, 0},     // subtracted from itself
      {-2205, 0, 0, 0},    // backwards: only sample 0 lies inside
      {4410, 0, 7, 0},     // unknown mode
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("rate " + std::to_string(10 * c.tens + c.units) + " mode " + std::to_string(c.mode));
    const std::vector<int16_t> in = Ramp(n, 7);
    Fill(in);
    Run(kResample, {{1, c.tens}, {2, c.units}, {3, c.mode}});
    const int rate = 10 * c.tens + c.units;
    for (int i : {0, 1, 99, 400, 499, 500, 501, 999}) {
      const double e = rate * (i / 44100.0);
      const int v = e < n && e > -1 ? in[size_t(int(e))] : 0;
      const int16_t want = c.mode == 0 ? int16_t(v) : c.mode == 1 ? int16_t(v + in[size_t(i)])
                         : c.mode == 2 ? int16_t(in[size_t(i)] - v) : int16_t(0);
      EXPECT_EQ(working()[i], want) << "sample " << i;
    }
  }
}

TEST_F(SampleEditTest, ShiftMovesTheSoundEarlierAndEmptiesTheEnd) {
  std::vector<int16_t> in(44100);
  for (int i = 0; i < 44100; ++i) in[size_t(i)] = int16_t(i % 20000 + 1);
  Fill(in);
  Run(kShift, {{1, 1452}});
  const std::vector<int16_t> out = first(44100);
  for (int j : {0, 1, 20000, 44100 - 2905}) EXPECT_EQ(out[size_t(j)], in[size_t(j + 2904)]) << j;
  for (int j = 44100 - 2904; j < 44100; ++j) ASSERT_EQ(out[size_t(j)], 0) << j;
}

TEST_F(SampleEditTest, ShiftWrapsModuloNAndSaturatesOrWraps) {
  struct Case { const char* what; std::vector<int16_t> in; int pairs, offset, wrap, saturate; std::vector<int16_t> want; };
  const Case cases[] = {
      {"later, zeros in front", {1, 2, 3, 4, 5}, -1, 0, 0, 0, {0, 0, 1, 2, 3}},
      {"later, wrapped", {1, 2, 3, 4, 5}, -1, 0, 1, 0, {4, 5, 1, 2, 3}},
      {"earlier, wrapped", {1, 2, 3, 4, 5}, 1, 0, 1, 0, {3, 4, 5, 1, 2}},
      {"shift beyond N wraps", {1, 2, 3, 4, 5, 6, 7}, 25, 0, 1, 0, {2, 3, 4, 5, 6, 7, 1}},   // 50 mod 7 = 1
      {"back beyond N wraps", {1, 2, 3, 4, 5, 6, 7}, -25, 0, 1, 0, {7, 1, 2, 3, 4, 5, 6}},   // -50 mod 7 = 6
      {"offset wraps at 16 bits", {32000, -32000, 5}, 0, 1000, 0, 0, {-32536, -31000, 1005}},
      {"offset saturates", {32000, -32000, 5}, 0, 1000, 0, 1, {32767, -31000, 1005}},
      {"saturates below", {-32000, 0, 100}, 0, -1000, 0, 1, {-32767, -1000, -900}},
      {"shifted zeros take the offset", {1, 2, 3}, 1, 10, 0, 0, {13, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fill(c.in);
    working()[c.in.size()] = 99;
    Run(kShift, {{1, c.pairs}, {2, c.offset}, {3, c.wrap}, {4, c.saturate}});
    EXPECT_EQ(first(int(c.in.size())), c.want);
    EXPECT_EQ(working()[c.in.size()], 99) << "past N";
  }
}

TEST_F(SampleEditTest, MirrorReversesTheFirstHalfIntoTheSecond) {
  struct Case { std::vector<int16_t> in, want; };
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 3, 2, 1}},  // odd N: the middle stays
      {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 3, 2, 1}},
      {{8}, {8}},
  };
  for (const Case& c : cases) {
    Fill(c.in);
    working()[c.in.size()] = 99;
    Run(kMirror);
    EXPECT_EQ(first(int(c.in.size())), c.want);
    EXPECT_EQ(working()[c.in.size()], 99);
  }
}

}  // namespace
}  // namespace mg::test
