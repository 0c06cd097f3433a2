// What an instrument sample sounds like, in numbers: level, pitch and
// envelope, measured for the kit's reports.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace mg {

struct SampleMeasure {
  double peak_dbfs = -200;     // largest absolute sample against 32768
  double pitch_hz = 0;         // 0: no clear period (noise, or silence)
  double periodicity = 0;      // 0..1: how well the signal repeats at that pitch
  double crossings_per_second = 0;  // zero crossings: brightness of unpitched sounds
  double loudest_at_s = 0;     // start of the loudest 10 ms window
  double decay_20db_s = -1;    // from the loudest window to the first window 20 dB below it
                               // after which it stays below; -1: it never does
  double end_level_db = -200;  // the last 10 ms window against the loudest
};

SampleMeasure MeasureSample(std::span<const int16_t> samples, int rate = 44100);

// Note name of a frequency, like "A4" or "C#2" (empty for 0).
std::string NoteName(double hz);

// One line: "peak -0.5 dBFS, pitch 220.0 Hz (A3), loudest at 0.01 s, -20 dB after 0.31 s".
std::string DescribeSample(const SampleMeasure& m);

}  // namespace mg
