// The voice mixer: up to 64 voices of 16-bit sample data, linearly
// interpolated, with short volume ramps, added into an interleaved float
// stereo block; and the conversion of that block to 16-bit frames.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "module/pattern_engine.h"
#include "module/periods.h"
#include "module/song.h"

namespace mg {

inline constexpr int kVoiceCount = 256;
inline constexpr int kMixedVoices = 64;
inline constexpr int kRampLength = 128;  // output samples per volume ramp at 44100 Hz

struct MixerVoice {
  int index = 0;
  int volume = 0;     // 0..255
  int frequency = 0;  // Hz
  int pan = 128;      // 0 full left .. 255 full right
  int left = 0, right = 0;  // target side volumes 0..255
  const Sample* sample = nullptr;  // null: silent
  int start_offset = 0;
  int64_t position = 0;  // 32.32: sample index and fraction
  uint64_t speed = uint64_t(1) << 32;  // 32.32 step per output sample
  bool backward = false;  // ping-pong loop running back
  // Ramp: the gains (side volume / 255) now, their per-sample step, the
  // targets the ramp runs to and the samples it has left.
  float gain_left = 0, gain_right = 0;
  float delta_left = 0, delta_right = 0;
  int ramp_target_left = 0, ramp_target_right = 0;
  int ramp_left = 0;
  bool releasing = false;  // ramping out after a retrigger moved its channel away
};

// Side volumes the format's way round: pan 0 is full left, 255 full right,
// and the left volume goes to the first sample of each frame;
// tests/module/mixer_test.cpp pins a hard-panned voice.
int LeftVolume(int volume, int pan);
int RightVolume(int volume, int pan);

class Mixer {
 public:
  Mixer();
  void reset();

  MixerVoice& voice(int v) { return voices_[size_t(v)]; }
  const MixerVoice& voice(int v) const { return voices_[size_t(v)]; }

  // Per-channel operations of the pattern engine.
  void trigger(int v, const Sample* sample);  // starts at the start offset, ramping in
  void release(int v);  // ramps out to silence, then stops
  void set_volume(int v, int volume);
  void set_pan(int v, int pan);
  void set_frequency(int v, int frequency, int rate);

  // Adds frames x 2 interleaved samples (left, right) into `out`.
  void mix(std::span<float> out);

 private:
  std::array<MixerVoice, kVoiceCount> voices_;
};

// A song being played: the engine, its voices and the tick clock between
// them. What tests, `mossglade-kit module render` and the output thread
// render from.
struct SongState {
  explicit SongState(const Song& song, int rate = kMixRate);
  SongState(const SongState&) = delete;
  SongState& operator=(const SongState&) = delete;

  const Song& song;
  int rate;
  Mixer mixer;
  PatternEngine engine;
  int samples_left = 0;       // in the current tick
  int64_t samples_played = 0;
  // Stop at the first wrap from the last order (see render()).
  bool stop_at_wrap = false;
  bool wrapped = false;
  // Called as each row starts, with the output sample it starts on.
  void (*on_row)(void* user, int64_t sample, int order, int row) = nullptr;
  void* on_row_user = nullptr;
  std::vector<float> block;  // the float mixing block, allocated once

  int playing_ms() const { return int(samples_played * 1000 / rate); }
};

// Renders out.size() / 2 stereo frames, running the tick routine whenever
// the current tick's samples are used up. With stop_at_wrap it stops where
// the song wraps, zero-fills the rest and sets wrapped. Returns the frames
// rendered. No allocation.
size_t render(SongState& state, std::span<int16_t> out);

// Each value rounded to the nearest integer and clipped to 16 bits.
void ConvertToInt16(std::span<const float> in, std::span<int16_t> out);

}  // namespace mg
