// The loaded module: what the pattern engine plays and the mixer renders.
// Plain data; every count and index in it has been bounded by the loader, so
// readers may index with the stored counts without further checks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mg {

inline constexpr int kMaxChannels = 32;  // the mixer pairs voice c with c + 32
inline constexpr int kMaxPatterns = 256;
inline constexpr int kMaxRows = 256;
inline constexpr int kMaxInstruments = 128;
inline constexpr int kMaxSamplesPerInstrument = 16;
inline constexpr int kMaxEnvelopePoints = 12;
inline constexpr int kOrderTableSize = 256;
inline constexpr int kNoteKeyOff = 255;
// Zero samples after each sample's data, so interpolation may read past the
// loop end (the guard sample) without a bounds check.
inline constexpr int kSampleGuard = 8;

struct PatternCell {
  uint8_t note = 0;        // 0 none, 1..96, kNoteKeyOff
  uint8_t instrument = 0;  // 0 none, 1..128
  uint8_t volume = 0;      // volume column byte
  uint8_t effect = 0;
  uint8_t parameter = 0;
  bool operator==(const PatternCell&) const = default;
};

struct Pattern {
  int rows = 0;                    // 1..kMaxRows
  std::vector<PatternCell> cells;  // rows x channel count, row-major
};

struct EnvelopePoint {
  uint16_t x = 0;  // ticks
  uint16_t y = 0;  // 0..64
};

// Envelope type bits.
inline constexpr uint8_t kEnvelopeOn = 1;
inline constexpr uint8_t kEnvelopeSustain = 2;
inline constexpr uint8_t kEnvelopeLoop = 4;

struct Envelope {
  std::array<EnvelopePoint, kMaxEnvelopePoints> points{};
  uint8_t count = 0;  // 0..kMaxEnvelopePoints
  // Point indices; the loader clears the sustain or loop bit when its index
  // is not below count, so an enabled index is always a valid point.
  uint8_t sustain = 0;
  uint8_t loop_start = 0;
  uint8_t loop_end = 0;
  uint8_t type = 0;  // kEnvelope* bits; 0 when count < 2
};

enum class LoopMode : uint8_t { kNone, kForward, kPingPong };

struct Sample {
  // 16-bit signed data: length samples, then kSampleGuard more, the first of
  // which past the loop is the guard sample. Empty when length is 0.
  std::vector<int16_t> data;
  int length = 0;       // samples
  int loop_start = 0;   // samples; loop_start + loop_length <= length
  int loop_length = 0;  // samples; equals length when there is no loop
  uint8_t volume = 0;   // 0..64
  int8_t finetune = 0;
  LoopMode loop = LoopMode::kNone;
  uint8_t file_bits = 8;  // bit depth in the file; data is always 16-bit
  uint8_t panning = 128;
  int8_t relative_note = 0;
};

struct Instrument {
  std::vector<Sample> samples;  // the instrument's own, at most 16
  std::array<uint8_t, 96> note_map{};  // note -> sample number (may be >= samples.size())
  Envelope volume_envelope;
  Envelope panning_envelope;
  uint8_t vibrato_type = 0;
  uint8_t vibrato_sweep = 0;
  uint8_t vibrato_depth = 0;
  uint8_t vibrato_rate = 0;
  int fadeout = 0;  // doubled from the file's value
};

struct Song {
  std::string title;
  int song_length = 1;        // 1..kOrderTableSize
  int restart_position = 0;   // below song_length
  int channel_count = 0;      // 0..kMaxChannels
  int file_pattern_count = 0; // patterns stored in the file
  uint16_t flags = 0;         // bit 0: linear frequency table
  int default_speed = 6;
  int default_tempo = 125;
  std::array<uint8_t, kOrderTableSize> orders{};
  // At least 1 + the highest of the first song_length orders; those the file
  // does not store are 64 empty rows.
  std::vector<Pattern> patterns;
  std::vector<Instrument> instruments;
  int global_volume = 64;
  Sample empty_sample;  // what a missing sample reference plays: silence

  bool linear_frequencies() const { return (flags & 1) != 0; }
};

// Sample `number` of instrument `instrument` (both 0-based), or the song's
// empty sample when either is out of range.
const Sample& SongSample(const Song& song, int instrument, int number);

}  // namespace mg
