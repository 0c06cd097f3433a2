#include "kit/sample_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace mg {
namespace {

constexpr int kWindow = 441;  // 10 ms at 44100 Hz

double Db(double ratio) { return ratio > 0 ? 20 * std::log10(ratio) : -200; }

// Normalised autocorrelation of `x` at `lag` over the first `length` values.
double Correlation(std::span<const int16_t> x, size_t lag, size_t length) {
  double xy = 0, xx = 0, yy = 0;
  for (size_t i = 0; i < length; ++i) {
    const double a = x[i], b = x[i + lag];
    xy += a * b;
    xx += a * a;
    yy += b * b;
  }
  return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

// The period of `x`, in samples with a parabolic refinement, and how strongly
// it repeats: the first peak of the correlation that comes near the best one,
// so a tone is not taken an octave low.
void FindPeriod(std::span<const int16_t> x, int rate, SampleMeasure* m) {
  const size_t min_lag = size_t(rate / 2000), max_lag = size_t(rate / 25);
  // Correlate up to 4096 samples; fewer than 256 past the longest lag tell nothing.
  if (x.size() < max_lag + 2 + 256) return;
  const size_t usable = std::min<size_t>(4096, x.size() - max_lag - 2);
  std::vector<double> r(max_lag + 2, 0);
  double best = 0;
  for (size_t lag = min_lag - 1; lag <= max_lag + 1; ++lag) {
    r[lag] = Correlation(x, lag, usable);
    if (lag >= min_lag && lag <= max_lag) best = std::max(best, r[lag]);
  }
  m->periodicity = best;
  if (best < 0.5) return;
  for (size_t lag = min_lag; lag <= max_lag; ++lag) {
    if (r[lag] < 0.9 * best || r[lag] < r[lag - 1] || r[lag] < r[lag + 1]) continue;
    const double denominator = r[lag - 1] - 2 * r[lag] + r[lag + 1];
    const double shift = denominator != 0 ? 0.5 * (r[lag - 1] - r[lag + 1]) / denominator : 0;
    m->pitch_hz = rate / (double(lag) + std::clamp(shift, -0.5, 0.5));
    m->periodicity = r[lag];
    return;
  }
}

}  // namespace

SampleMeasure MeasureSample(std::span<const int16_t> x, int rate) {
  SampleMeasure m;
  if (x.empty()) return m;
  int peak = 0;
  size_t crossings = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    peak = std::max(peak, std::abs(int(x[i])));
    if (i > 0 && (x[i - 1] < 0) != (x[i] < 0)) ++crossings;
  }
  m.peak_dbfs = Db(peak / 32768.0);
  m.crossings_per_second = crossings * double(rate) / double(x.size());

  std::vector<double> rms;
  for (size_t at = 0; at < x.size(); at += kWindow) {
    const size_t end = std::min(x.size(), at + kWindow);
    double sum = 0;
    for (size_t i = at; i < end; ++i) sum += double(x[i]) * x[i];
    rms.push_back(std::sqrt(sum / double(end - at)));
  }
  const size_t loudest = size_t(std::max_element(rms.begin(), rms.end()) - rms.begin());
  m.loudest_at_s = double(loudest * kWindow) / rate;
  const double top = rms[loudest];
  if (top > 0) {
    m.end_level_db = Db(rms.back() / top);
    size_t quiet_from = rms.size();
    for (size_t w = rms.size(); w-- > loudest;) {
      if (rms[w] >= top * 0.1) break;
      quiet_from = w;
    }
    if (quiet_from < rms.size()) m.decay_20db_s = double((quiet_from - loudest) * kWindow) / rate;
    // Measure the pitch from the loudest window on, or as close to it as the
    // length allows.
    const size_t wanted = size_t(rate / 25) + 2 + 4096;
    const size_t from = std::min(loudest * kWindow, x.size() > wanted ? x.size() - wanted : 0);
    FindPeriod(x.subspan(from), rate, &m);
  }
  return m;
}

std::string NoteName(double hz) {
  if (!(hz > 0)) return "";
  static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  const int midi = int(std::lround(69 + 12 * std::log2(hz / 440.0)));
  return std::string(kNames[((midi % 12) + 12) % 12]) + std::to_string(midi / 12 - 1);
}

std::string DescribeSample(const SampleMeasure& m) {
  char text[256];
  std::string pitch;
  if (m.pitch_hz > 0) {
    std::snprintf(text, sizeof text, "pitch %.1f Hz (%s)", m.pitch_hz, NoteName(m.pitch_hz).c_str());
    pitch = text;
  } else {
    std::snprintf(text, sizeof text, "no clear pitch, %.0f zero crossings/s", m.crossings_per_second);
    pitch = text;
  }
  std::string decay;
  if (m.decay_20db_s >= 0) {
    std::snprintf(text, sizeof text, "-20 dB after %.2f s", m.decay_20db_s);
  } else {
    std::snprintf(text, sizeof text, "sustains (ends at %.0f dB)", m.end_level_db);
  }
  decay = text;
  std::snprintf(text, sizeof text, "peak %.1f dBFS, %s, loudest at %.2f s, %s", m.peak_dbfs, pitch.c_str(),
                m.loudest_at_s, decay.c_str());
  return text;
}

}  // namespace mg
