// The struck string: its refusals, its silence when nothing is struck, and
// what a listener hears from a struck one: a pitch set by the length and
// stiffness, a decay, then exact silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/crt.h"
#include "synth/string_model.h"
#include "synth/synth_fixture.h"

namespace mg::test {
namespace {

constexpr int kString = 186;

class StringModelTest : public SynthTest {
 protected:
  void SetUp() override {
    SynthTest::SetUp();
    ResetStringModel();
  }
  void TearDown() override {
    ResetStringModel();
    SynthTest::TearDown();
  }
  // n elements, stiffness x 100, smoothing x 255, spread x 1e7, pick-up x 255, gain.
  std::vector<int16_t> Strike(int length, int n, int stiffness, int smoothing, int spread, int pickup,
                              int gain) {
    SetLength(length);
    Run(kString, {{1, n}, {2, stiffness}, {3, smoothing}, {4, spread}, {5, pickup}, {6, gain}});
    return first(length);
  }
};

// The lag of the highest autocorrelation between lags lo and hi.
int StrongestLag(const std::vector<int16_t>& s, int lo, int hi) {
  int best = lo;
  double best_sum = -1e300;
  for (int lag = lo; lag <= hi; ++lag) {
    double sum = 0;
    for (size_t i = 0; i + lag < s.size(); ++i) sum += double(s[i]) * s[i + lag];
    if (sum > best_sum) best_sum = sum, best = lag;
  }
  return best;
}

double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(to - from));
}

TEST_F(StringModelTest, CountsOutsideTheChainChangeNothing) {
  const std::vector<int16_t> before = {9, -9, 9, -9};
  for (int n : {513, -1, 32767}) {
    Fill(before);
    Run(kString, {{1, n}, {2, 100}, {3, 10}, {5, 0}, {6, 1000}});
    EXPECT_EQ(first(4), before) << n;
  }
}

TEST_F(StringModelTest, StringsShorterThanEightAreNeverStruck) {
  for (int n = 0; n < 8; ++n) {
    Fill(std::vector<int16_t>(500, 1234));
    Run(kString, {{1, n}, {2, 100}, {3, 10}, {5, 0}, {6, 30000}});
    EXPECT_EQ(first(500), std::vector<int16_t>(500, 0)) << n;
  }
}

// The mirrored ends put nodes half an element outside the first and last
// moving elements, n - 1 elements apart, and a wave crosses sqrt(k / 2)
// elements a sample: the period is 2 (n - 1) / sqrt(k / 2) samples.
TEST_F(StringModelTest, PitchFollowsLengthAndStiffness) {
  struct Case { int n, stiffness; };
  for (const Case& c : {Case{100, 100}, Case{50, 100}, Case{100, 200}, Case{200, 50}}) {
    const double period = 2 * (c.n - 1) / std::sqrt(c.stiffness / 100.0 / 2);
    const std::vector<int16_t> s = Strike(8820, c.n, c.stiffness, 10, 0, 0, 1000);
    EXPECT_NEAR(StrongestLag(s, int(0.7 * period), int(1.3 * period)), period, 0.02 * period)
        << "n " << c.n << " stiffness " << c.stiffness;
  }
}

TEST_F(StringModelTest, AStruckStringDecaysToExactSilence) {
  const std::vector<int16_t> s = Strike(44100, 64, 50, 255, 0, 0, 1000);
  EXPECT_GT(Rms(s, 0, 2000), 100);
  EXPECT_LT(Rms(s, 4000, 6000), Rms(s, 0, 2000) / 2);
  EXPECT_LT(Rms(s, 8000, 10000), Rms(s, 4000, 6000) / 2);
  const auto last_sound = std::find_if(s.rbegin(), s.rend(), [](int16_t v) { return v != 0; });
  EXPECT_GT(s.rend() - last_sound, 10000);
  EXPECT_LT(s.rend() - last_sound, 40000) << "never fell silent";
}

// Elements past the count keep what an earlier string left there. A pick-up
// placed on one still falls silent after the first step once the three probe
// elements are at rest: the stop flag, not the pick-up, ends the sound.
TEST_F(StringModelTest, TheStopFlagSilencesEvenAStalePickup) {
  Strike(2000, 100, 100, 10, 0, 0, 1000);
  // n = 5 and e = -95: pick-up 0.1 x 5 x 96 + 1 = 49, so element 50 is read.
  const std::vector<int16_t> s = Strike(100, 5, 100, 10, 0, -24225, 30000);
  EXPECT_NE(s[0], 0);
  EXPECT_EQ(std::vector<int16_t>(s.begin() + 1, s.end()), std::vector<int16_t>(99, 0));
}

TEST_F(StringModelTest, StiffnessSpreadRepeatsFromRunToRun) {
  const std::vector<int16_t> even = Strike(3000, 80, 100, 10, 0, 40, 1000);
  const std::vector<int16_t> spread = Strike(3000, 80, 100, 10, 100, 40, 1000);
  EXPECT_NE(spread, even);
  for (int i = 0; i < 17; ++i) Rand();  // whoever drew from the generator in between
  EXPECT_EQ(Strike(3000, 80, 100, 10, 100, 40, 1000), spread);
}

TEST_F(StringModelTest, LoudStringsClipSymmetrically) {
  const std::vector<int16_t> s = Strike(3000, 100, 100, 10, 0, 0, 32767);
  const auto [low, high] = std::minmax_element(s.begin(), s.end());
  EXPECT_EQ(*high, 32767);
  EXPECT_EQ(*low, -32767);
}

}  // namespace
}  // namespace mg::test
