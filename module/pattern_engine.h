// The pattern engine: advances a Song one tick at a time. The first tick of
// a row reads its cells and starts notes; the others run slides, envelopes
// and arpeggio; every tick turns each channel's state into its mixer voice's
// volume, pan and frequency.
#pragma once

#include <array>

#include "module/effects.h"
#include "module/envelope.h"
#include "module/song.h"

namespace mg {

class Mixer;

struct PlayChannel : EffectChannel {
  int voice = 0;       // the mixer voice it drives; c, or its partner c + 32
  int note = 0;        // 0-based
  int instrument = 0;  // 0-based
  const Sample* sample = nullptr;
  int volume_delta = 0;
  EnvelopeState volume_envelope;
  EnvelopeState panning_envelope;
  int fadeout_volume = 0;  // 0..65536
  int vibrato_position = 0;
  int vibrato_sweep_position = 0;
  bool key_off = false;
  int last_effect = 0;
  PatternCell cell;  // the row's cell, for the ticks after the first
};

class PatternEngine {
 public:
  PatternEngine(const Song& song, Mixer& mixer, int rate);

  // Back to the song's start; the mixer's voices are left to the caller.
  void reset();
  // The tick routine.
  void tick();

  int order() const { return order_; }
  int row() const { return row_; }
  int speed() const { return speed_; }
  int tempo() const { return tempo_; }
  int samples_per_tick() const { return samples_per_tick_; }
  int tick_counter() const { return tick_counter_; }
  // True when the next tick starts the row the song wraps to from its last
  // order: one pass of the order table is complete.
  bool wrap_pending() const { return tick_counter_ == 0 && wrap_pending_; }
  const PlayChannel& channel(int c) const { return channels_[size_t(c)]; }

 private:
  struct Lookup {
    const Instrument* instrument;
    const Sample* sample;
  };
  Lookup lookup(const PlayChannel& c) const;
  void row_step(PlayChannel& c, const PatternCell& cell);
  void tick_step(PlayChannel& c);
  void step_envelopes(PlayChannel& c, const Instrument& in, bool volume, bool pan);
  void auto_vibrato(PlayChannel& c, const Instrument& instrument);
  void update(PlayChannel& c);

  const Song& song_;
  Mixer& mixer_;
  int rate_;
  Instrument empty_instrument_;
  std::array<PlayChannel, kMaxChannels> channels_{};
  int global_volume_ = 64;
  int next_order_ = -1, next_row_ = -1;
  int order_ = 0, row_ = 0;
  int speed_ = 6, tempo_ = 125, samples_per_tick_ = 0;
  int tick_counter_ = 0, pattern_delay_ = 0;
  bool wrap_pending_ = false;
};

}  // namespace mg
