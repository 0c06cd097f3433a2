/*
 * Resolves two indices to a reference into the song itself, valid only while the song lives and
 * its vectors keep their storage.
 */
#include "module/song.h"

namespace mg {

const Sample& SongSample(const Song& song, int instrument, int number) {
  if (instrument < 0 || size_t(instrument) >= song.instruments.size()) return song.empty_sample;
  const std::vector<Sample>& samples = song.instruments[size_t(instrument)].samples;
  if (number < 0 || size_t(number) >= samples.size()) return song.empty_sample;
  return samples[size_t(number)];
}

}  // namespace mg
