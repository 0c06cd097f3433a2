/*
 * Plays a song's patterns by turning rows and ticks into settings for the mixer's voices. tick()
 * either reads a new row through row_step or continues the current one through tick_step. Both
 * clear the channel's flags and deltas, let the effects, envelopes and vibrato fill them in again,
 * and end in update(), which sends the flagged values to the mixer. The order matters: a step that
 * changes a channel has to run before update().
 */
#include "module/pattern_engine.h"

#include <algorithm>
#include <cstdlib>

#include "module/mixer.h"
#include "module/periods.h"

namespace mg {

PatternEngine::PatternEngine(const Song& song, Mixer& mixer, int rate)
    : song_(song), mixer_(mixer), rate_(rate) {
  reset();
}

void PatternEngine::reset() {
  global_volume_ = song_.global_volume;
  // -1 means that no move is waiting, so the first tick plays order 0, row 0.
  next_order_ = next_row_ = -1;
  speed_ = std::max(song_.default_speed, 1);
  tempo_ = song_.default_tempo;
  samples_per_tick_ = SamplesPerTick(tempo_, rate_);
  tick_counter_ = pattern_delay_ = 0;
  order_ = row_ = 0;
  wrap_pending_ = false;
  for (int c = 0; c < kMaxChannels; ++c) {
    channels_[size_t(c)] = PlayChannel{};
    channels_[size_t(c)].voice = c;
    // Gives update() a sample to look at before any note has chosen one; row_step keeps the
    // pointer non-null from then on.
    channels_[size_t(c)].sample = &song_.empty_sample;
  }
}

PatternEngine::Lookup PatternEngine::lookup(const PlayChannel& c) const {
  if (c.instrument < 0 || size_t(c.instrument) >= song_.instruments.size())
    return {&empty_instrument_, &song_.empty_sample};
  const Instrument& in = song_.instruments[size_t(c.instrument)];
  const int number = in.note_map[size_t(std::clamp(c.note, 0, 95))];
  return {&in, number < kMaxSamplesPerInstrument ? &SongSample(song_, c.instrument, number)
                                                 : &song_.empty_sample};
}

void PatternEngine::tick() {
  if (tick_counter_ != 0) {
    for (int c = 0; c < song_.channel_count; ++c) tick_step(channels_[size_t(c)]);
  } else {
    // The move prepared by the previous row takes effect here and not earlier, so order() and
    // row() keep naming the sounding row during its remaining ticks.
    if (next_order_ >= 0) order_ = next_order_;
    if (next_row_ >= 0) row_ = next_row_;
    next_order_ = next_row_ = -1;
    wrap_pending_ = false;
    const Pattern& pattern = song_.patterns[song_.orders[size_t(order_)]];
    row_ = std::min(row_, pattern.rows - 1);
    // Cells lie row by row: with 8 channels, row 3 starts at cell 24 and its channel 2 is cell 26.
    const size_t at = size_t(row_) * size_t(song_.channel_count);
    for (int c = 0; c < song_.channel_count; ++c)
      row_step(channels_[size_t(c)], pattern.cells[at + size_t(c)]);
    next_row_ = row_ + 1;
    if (next_row_ >= pattern.rows) {
      next_row_ = 0;
      next_order_ = order_ + 1;
      // After the last order the song continues at its restart position; with a length of 3, order
      // 2 is followed by the restart order.
      if (next_order_ >= song_.song_length) {
        next_order_ = song_.restart_position;
        wrap_pending_ = true;
      }
    }
  }
  // At speed 6 the counter runs 0 to 5: one row tick, then five calls of tick_step for each
  // channel.
  if (++tick_counter_ >= speed_ + pattern_delay_) tick_counter_ = pattern_delay_ = 0;
}

void PatternEngine::row_step(PlayChannel& c, const PatternCell& cell) {
  // The volume column's Fx slides too, so its note must not set the period at
  // once; tests/module/pattern_engine_test.cpp (VolumeColumnPortamento...).
  const bool portamento = cell.effect == kEffectTonePortamento ||
                          cell.effect == kEffectPortamentoVolumeSlide || (cell.volume >> 4) == 0xF;
  const bool has_note = cell.note >= 1 && cell.note <= 96;
  // Zero in the cell means no instrument is given, so the channel keeps its last one. A portamento
  // row keeps instrument, note and sample, since the old note goes on sounding while it slides.
  if (cell.instrument != 0 && !portamento) c.instrument = cell.instrument - 1;
  if (has_note && !portamento) c.note = cell.note - 1;
  const Lookup found = lookup(c);
  if (!portamento) c.sample = found.sample;
  const Sample& sample = *found.sample;

  c.cell = cell;
  c.last_effect = cell.effect;
  c.volume_delta = 0;
  c.flags = 0;
  if (has_note) {
    // Cell notes count from 1, periods from 0. Note 49 with no relative note or finetune becomes
    // 48, hence period 7680 - 48 * 64 = 4608, which plays at 8363 Hz.
    const int note = cell.note + sample.relative_note - 1;
    if (song_.linear_frequencies()) {
      c.target_period = LinearPeriod(note, sample.finetune);
      if (!portamento) c.period = c.target_period;
    }
    c.flags |= kUpdateTrigger;
  }
  c.period_delta = 0;
  c.flags |= kUpdateFrequency | kUpdateVolume;
  // An instrument number restores the sample's volume and pan and restarts envelopes, fadeout and
  // vibrato, even on a row without a note.
  if (cell.instrument != 0) {
    c.volume = sample.volume;
    c.pan = sample.panning;
    c.volume_envelope = ResetEnvelope(64);
    c.panning_envelope = ResetEnvelope(32);
    c.key_off = false;
    c.fadeout_volume = 65536;
    c.vibrato_position = c.vibrato_sweep_position = 0;
    c.flags |= kUpdateVolume | kUpdatePan;
  }
  // Runs after the instrument reset, which would otherwise overwrite what the column sets.
  if (cell.volume != 0) VolumeColumnRow(c, cell.volume);
  if (cell.note == kNoteKeyOff || cell.effect == kEffectKeyOff) c.key_off = true;

  const Instrument& in = *found.instrument;
  if (in.volume_envelope.type & kEnvelopeOn) {
    step_envelopes(c, in, true, false);
  } else if (c.key_off) {
    c.volume_envelope.value = 0;  // no envelope: key-off cuts the note
  }
  step_envelopes(c, in, false, true);
  if (c.key_off) {
    // Falls once per tick after key-off and stops at 0: a fadeout of 1024 takes 64 ticks to
    // silence a full 65536.
    c.fadeout_volume = std::max(c.fadeout_volume - in.fadeout, 0);
    c.flags |= kUpdateVolume;
  }
  if (cell.effect == kEffectTonePortamento) {
    // A zero parameter keeps the speed of an earlier row; the volume slide below remembers its
    // parameter the same way.
    if (cell.parameter != 0) c.portamento_speed = cell.parameter;
    c.portamento_target = c.target_period;
    // Without the trigger, update() leaves the sounding sample running, and the row's note serves
    // only as the slide's target.
    c.flags &= ~(kUpdateTrigger | kUpdateFrequency);
  } else if (cell.effect == kEffectVolumeSlide && cell.parameter != 0) {
    c.slide_memory = cell.parameter;
  }
  auto_vibrato(c, in);
  update(c);
}

void PatternEngine::tick_step(PlayChannel& c) {
  const Lookup found = lookup(c);
  const Instrument& in = *found.instrument;
  c.volume_delta = 0;
  c.period_delta = 0;
  c.flags = 0;
  step_envelopes(c, in, true, true);
  if (c.key_off) {
    c.fadeout_volume = std::max(c.fadeout_volume - in.fadeout, 0);
    c.flags |= kUpdateVolume;
  }
  VolumeColumnTick(c, c.cell.volume);
  switch (c.cell.effect) {
    case kEffectTonePortamento:
      c.period_delta = 0;
      TonePortamentoStep(c);
      break;
    case kEffectVolumeSlide:
      VolumeSlideTick(c);
      break;
    case kEffectArpeggio:
      if (c.cell.parameter != 0)
        ArpeggioTick(c, c.cell.parameter, tick_counter_, song_.linear_frequencies());
      break;
    default:
      break;
  }
  auto_vibrato(c, in);
  update(c);
}

void PatternEngine::step_envelopes(PlayChannel& c, const Instrument& in, bool volume, bool pan) {
  // The checks stand before the call, so an envelope that is off or stopped is not advanced.
  if (volume && (in.volume_envelope.type & kEnvelopeOn) && !c.volume_envelope.stopped &&
      StepEnvelope(in.volume_envelope, c.volume_envelope, c.key_off))
    c.flags |= kUpdateVolume;
  if (pan && (in.panning_envelope.type & kEnvelopeOn) && !c.panning_envelope.stopped &&
      StepEnvelope(in.panning_envelope, c.panning_envelope, c.key_off))
    c.flags |= kUpdatePan;
}

void PatternEngine::auto_vibrato(PlayChannel& c, const Instrument& in) {
  int w = AutoVibratoWave(in.vibrato_type, c.vibrato_position) * in.vibrato_depth;
  // Fades the vibrato in: with a sweep of 64 and the sweep position at 16, a quarter of the swing
  // applies. A sweep of 0 gives full depth at once and must skip the division.
  if (in.vibrato_sweep != 0) w = w * c.vibrato_sweep_position / in.vibrato_sweep;
  // Added rather than assigned, so that it combines with the shift an arpeggio has set on this
  // tick.
  c.period_delta += w >> 6;
  c.vibrato_sweep_position = std::min(c.vibrato_sweep_position + 1, int(in.vibrato_sweep));
  c.vibrato_position = (c.vibrato_position + in.vibrato_rate) & 255;
  // Raised even when the depth is 0, because the delta starts again from 0 on each tick and the
  // previous tick's shift has to be taken back.
  c.flags |= kUpdateFrequency;
}

void PatternEngine::update(PlayChannel& c) {
  // With period and delta both 0 the linear formula would give 8363 * 64 = 535232 Hz, so the voice
  // keeps its frequency instead.
  if (c.period + c.period_delta == 0) c.flags &= ~kUpdateFrequency;
  if (c.flags & kUpdateTrigger) {
    if (mixer_.voice(c.voice).sample) {
      // The old note ramps out on its voice while the new one starts on the
      // partner, so a retrigger does not click.
      const int partner = c.voice < kMaxChannels ? c.voice + kMaxChannels : c.voice - kMaxChannels;
      mixer_.voice(partner) = mixer_.voice(c.voice);
      // The copy also carried over the old voice's index, so the partner's own is put back.
      // Channel 5 alternates between voices 5 and 37 in this way.
      mixer_.voice(partner).index = partner;
      mixer_.release(c.voice);
      c.voice = partner;
    }
    mixer_.trigger(c.voice, c.sample->length > 0 ? c.sample : nullptr);
  }
  if (c.flags & kUpdateVolume) {
    float v = float(c.volume + c.volume_delta);
    v *= float(c.volume_envelope.value);
    v *= float(c.fadeout_volume);
    v *= float(global_volume_);
    v *= 255.0f;
    // Scales the product to 0..127: volume 64, envelope 64, fadeout 65536 and global volume 64
    // multiply to 2^34, and 2^34 * 255 / 2^35 is 127.5, truncated to 127.
    v /= 34359738368.0f;  // 2^35
    mixer_.set_volume(c.voice, int(v));
  }
  if (c.flags & kUpdatePan) {
    // The envelope swings around 32, and less the closer the channel is to a side. Pan 64 with
    // envelope 48 gives 64 + 2 * 16 = 96; pan 128 with envelope 64 gives 256, which is why the
    // result is clamped.
    const int p = c.pan + (128 - std::abs(c.pan - 128)) / 32 * (c.panning_envelope.value - 32);
    mixer_.set_pan(c.voice, std::clamp(p, 0, 255));
  }
  if (c.flags & kUpdateFrequency)
    mixer_.set_frequency(c.voice, PeriodToFrequency(c.period, c.period_delta, song_.linear_frequencies()),
                         rate_);
}

}  // namespace mg
