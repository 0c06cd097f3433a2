// The Extended Module loader: reads an XM through the installed file
// callbacks (module/module_file.h) into a Song whose every count, length and
// index is bounded. Bad files are refused with a message, never followed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "module/song.h"

namespace mg {

// Fills `destination` (the sample's bytes at its own bit depth, 16-bit
// little-endian, not delta-coded) for sample `sample` of instrument
// `instrument`, both 0-based. The file's own bytes for that sample are skipped.
using SampleLoadCallback =
    std::function<void(std::span<uint8_t> destination, int bits, int instrument, int sample)>;

struct LoadSongResult {
  std::unique_ptr<Song> song;      // null when refused
  std::string error;               // why it was refused; no "module: " prefix
  std::vector<std::string> notes;  // values that were clamped on a successful load
  bool ok() const { return song != nullptr; }
};

// Opens `name` through the installed callbacks and parses it. With no
// callback the samples come from the file, delta coding undone.
LoadSongResult LoadSong(const char* name, const SampleLoadCallback& load_sample = {});

// The parser alone, over a whole file in memory.
LoadSongResult ParseXm(std::span<const uint8_t> file, const SampleLoadCallback& load_sample = {});

}  // namespace mg
