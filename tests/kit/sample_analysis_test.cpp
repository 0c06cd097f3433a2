/*
 * Builds sample buffers whose pitch, decay and level are known in advance and checks what
 * MeasureSample reports for them. Tone supplies the pitched buffers, at 44100 samples a second.
 * The last test covers noise, silence and an empty buffer, where the pitch must come back as 0.
 */
#include "kit/sample_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mg {
namespace {

std::vector<int16_t> Tone(double hz, double seconds, double decay_per_second = 0) {
  std::vector<int16_t> v(size_t(seconds * 44100));
  for (size_t i = 0; i < v.size(); ++i) {
    const double t = i / 44100.0;
    // A saw-ish tone with a few partials, so the fundamental is not the only peak.
    const double x = std::sin(2 * M_PI * hz * t) + 0.5 * std::sin(4 * M_PI * hz * t) +
                     0.3 * std::sin(6 * M_PI * hz * t);
    // The partials sum to at most 1.8, so a value stays within 21600 and the cast cannot overflow.
    v[i] = int16_t(12000 * x * std::exp(-decay_per_second * t));
  }
  return v;
}

TEST(SampleAnalysis, FindsThePitchOfTonesAcrossTheRange) {
  for (double hz : {41.2, 110.0, 261.6, 880.0, 1500.0}) {
    const SampleMeasure m = MeasureSample(Tone(hz, 0.5));
    EXPECT_NEAR(m.pitch_hz, hz, hz * 0.003) << hz;
    EXPECT_GT(m.periodicity, 0.95);
  }
  EXPECT_EQ(NoteName(440), "A4");
  EXPECT_EQ(NoteName(261.6), "C4");
  EXPECT_EQ(NoteName(41.2), "E1");
}

TEST(SampleAnalysis, MeasuresTheDecayAndTheLevel) {
  // exp(-k t) is 20 dB down (x 0.1) at t = ln(10) / k.
  const double k = 10;
  const SampleMeasure m = MeasureSample(Tone(220, 1.0, k));
  EXPECT_NEAR(m.decay_20db_s, std::log(10) / k, 0.011);
  EXPECT_NEAR(m.loudest_at_s, 0, 0.011);
  const SampleMeasure held = MeasureSample(Tone(220, 1.0));
  // Without decay the tone never falls by 20 dB, which is reported as -1 and not as a time.
  EXPECT_EQ(held.decay_20db_s, -1);
  EXPECT_NEAR(held.end_level_db, 0, 0.5);
  const std::vector<int16_t> full = {32767, -32767};
  EXPECT_NEAR(MeasureSample(full).peak_dbfs, 0, 0.01);
}

TEST(SampleAnalysis, NoiseAndSilenceHaveNoPitch) {
  std::vector<int16_t> noise(22050);
  uint32_t state = 1;
  // The seed is fixed and unsigned arithmetic wraps, so each run measures the same noise.
  for (int16_t& v : noise) v = int16_t((state = state * 1664525u + 1013904223u) >> 16);
  const SampleMeasure n = MeasureSample(noise);
  EXPECT_EQ(n.pitch_hz, 0);
  EXPECT_GT(n.crossings_per_second, 15000);  // white noise crosses about half the time
  const SampleMeasure quiet = MeasureSample(std::vector<int16_t>(1000, 0));
  EXPECT_EQ(quiet.pitch_hz, 0);
  // The logarithm of a zero peak is minus infinity; -200 stands in for it.
  EXPECT_EQ(quiet.peak_dbfs, -200);
  EXPECT_EQ(MeasureSample({}).pitch_hz, 0);
}

}  // namespace
}  // namespace mg
