// Tiny songs for the player tests, built with the XM writer and loaded by
// the real loader.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "module/xm_load.h"
#include "module/xm_writer.h"

namespace mg::test {

inline std::unique_ptr<Song> LoadFixture(const XmModule& m) {
  LoadSongResult r = ParseXm(WriteXm(m).bytes);
  EXPECT_TRUE(r.ok()) << r.error;
  return std::move(r.song);
}

// A forward-looped 8-bit sample of `length` bytes, all `value`.
inline XmSample FlatSample(int8_t value = 64, int length = 64) {
  XmSample s;
  s.data = Delta8(std::vector<int8_t>(size_t(length), value));
  s.loop_start = 0;
  s.loop_length = uint32_t(length);
  s.type = 1;
  return s;
}

inline XmInstrument Instrument(XmSample sample) {
  XmInstrument in;
  in.samples.push_back(std::move(sample));
  return in;
}

// One pattern of rows x channels cells (row-major), the given instruments.
inline XmModule PatternSong(std::vector<XmCell> cells, int channels, uint16_t speed,
                            std::vector<XmInstrument> instruments) {
  XmModule m;
  m.channels = uint16_t(channels);
  m.speed = speed;
  m.patterns = {XmPattern{.rows = int(cells.size()) / channels, .packed = PackCells(cells)}};
  m.instruments = std::move(instruments);
  return m;
}

inline constexpr uint8_t kC4 = 49;  // period 4608 on the linear table: 8363 Hz
inline constexpr uint8_t kKeyOff = 97;

}  // namespace mg::test
