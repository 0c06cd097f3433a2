/*
 * Turns effect and volume-column bytes into changes on an EffectChannel, and computes the
 * auto-vibrato wave. VolumeColumnRow handles a row's first tick and leaves the portamento speed
 * and target that TonePortamentoStep uses on later ticks. Update flags mark what changed and are
 * not cleared here, apart from the trigger bit.
 */
#include "module/effects.h"

#include <algorithm>
#include <cmath>

namespace mg {

bool IsSupportedEffect(int effect) {
  return effect == kEffectArpeggio || effect == kEffectTonePortamento ||
         effect == kEffectPortamentoVolumeSlide || effect == kEffectVolumeSlide ||
         effect == kEffectKeyOff;
}

namespace {

// Volume stays within 0..64 and panning within 0..255.
void SlideVolume(EffectChannel& c, int delta) {
  c.volume = std::clamp(c.volume + delta, 0, 64);
  c.flags |= kUpdateVolume;
}

void SlidePan(EffectChannel& c, int delta) {
  c.pan = std::clamp(c.pan + delta, 0, 255);
  c.flags |= kUpdatePan;
}

// The slides the volume column makes on every tick, the first one included;
// false for the other commands.
bool VolumeColumnSlide(EffectChannel& c, int command, int x) {
  switch (command) {
    case 0x6: SlideVolume(c, -x); return true;
    case 0x7: SlideVolume(c, x); return true;
    case 0xD: SlidePan(c, -x); return true;
    case 0xE: SlidePan(c, x); return true;
    default: return false;
  }
}

}  // namespace

void VolumeColumnRow(EffectChannel& c, uint8_t v) {
  const int x = v & 15;
  switch (v >> 4) {
    case 0x1: case 0x2: case 0x3: case 0x4: case 0x5:
      // 0x10..0x50 set volume 0..64; 0x51..0x5F fall through to the return and change nothing.
      if (v <= 0x50) {
        c.volume = v - 16;
        c.flags |= kUpdateVolume;
      }
      return;
    case 0x6: case 0x7: case 0xD: case 0xE:
      VolumeColumnSlide(c, v >> 4, x);
      return;
    case 0x8:  // fine slides: on the row only
      SlideVolume(c, -x);
      return;
    case 0x9:
      SlideVolume(c, x);
      return;
    case 0xC:
      c.pan = x * 16;
      c.flags |= kUpdatePan;
      return;
    case 0xF:
      // A zero nibble keeps the earlier speed. F3 stores 48, which moves the period by 192 a tick.
      if (x != 0) c.portamento_speed = x * 16;
      // target_period must already hold the new note's period when this runs.
      c.portamento_target = c.target_period;
      c.flags &= ~kUpdateTrigger;
      return;
    default:  // 0xA, 0xB: vibrato speed and depth, not played
      return;
  }
}

void VolumeColumnTick(EffectChannel& c, uint8_t v) {
  if (VolumeColumnSlide(c, v >> 4, v & 15)) return;
  if (v >> 4 == 0xF) TonePortamentoStep(c);
}

void TonePortamentoStep(EffectChannel& c) {
  const int step = c.portamento_speed * 4;
  if (c.period < c.portamento_target)
    c.period = std::min(c.period + step, c.portamento_target);
  else if (c.period > c.portamento_target)
    c.period = std::max(c.period - step, c.portamento_target);
  c.flags |= kUpdateFrequency;
}

void VolumeSlideTick(EffectChannel& c) {
  const int m = c.slide_memory;
  // The high nibble wins: 0x35 raises the volume by 3 and ignores the 5.
  if (m > 15)
    c.volume = std::min(c.volume + m / 16, 64);
  else if (m & 15)
    c.volume = std::max(c.volume - (m & 15), 0);
  c.flags |= kUpdateVolume;
}

void ArpeggioTick(EffectChannel& c, uint8_t parameter, int tick, bool linear) {
  if (linear) {
    // With 0x47, tick 1 gives 256 and tick 2 gives 448; ticks divisible by 3 leave period_delta as
    // it was.
    if (tick % 3 == 1) c.period_delta = (parameter >> 4) * 64;
    if (tick % 3 == 2) c.period_delta = (parameter & 15) * 64;
  }
  c.flags |= kUpdateFrequency;
}

int AutoVibratoWave(int type, int pos) {
  // Wraps any position, negative ones included, so the remainders below never go negative.
  pos &= 255;
  switch (type) {
    case 0: return int(std::sin(pos * 2 * 3.141592 / 256) * 64);
    case 1: return pos < 128 ? 64 : -64;
    // Falls from 0 to -64 at 127, jumps to 64 at 128, then falls back to 0.
    case 2: return (128 - ((pos + 128) % 256)) >> 1;
    // Rises from 0 to 64 at 128, then jumps to -64 at 129.
    case 3: return (128 - ((384 - pos) % 256)) >> 1;
    default: return 0;
  }
}

}  // namespace mg
