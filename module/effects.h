// The effect set the pattern engine plays: arpeggio (0), tone portamento
// (3, and the volume column's Fx), 5 as a held note, volume slide (A), key
// off (K, 0x14) and the volume column. Any other effect is read and ignored.
#pragma once

#include <cstdint>

namespace mg {

inline constexpr uint8_t kEffectArpeggio = 0x00;
inline constexpr uint8_t kEffectTonePortamento = 0x03;
inline constexpr uint8_t kEffectPortamentoVolumeSlide = 0x05;
inline constexpr uint8_t kEffectVolumeSlide = 0x0A;
inline constexpr uint8_t kEffectKeyOff = 0x14;

// Channel update flags.
inline constexpr unsigned kUpdateFrequency = 1;
inline constexpr unsigned kUpdateVolume = 2;
inline constexpr unsigned kUpdatePan = 4;
inline constexpr unsigned kUpdateTrigger = 8;

// What the effects read and change on a channel.
struct EffectChannel {
  int period = 0;
  int target_period = 0;
  int portamento_target = 0;
  int portamento_speed = 0;
  int period_delta = 0;
  int volume = 0;  // 0..64
  int pan = 0;     // 0..255
  int slide_memory = 0;
  unsigned flags = 0;
};

// True when the engine plays `effect`: everything else is ignored, and
// `mossglade-kit module render` names what a file used of it.
bool IsSupportedEffect(int effect);

// The volume column on the first tick of a row, and on the others.
void VolumeColumnRow(EffectChannel& c, uint8_t volume_column);
void VolumeColumnTick(EffectChannel& c, uint8_t volume_column);

// Moves the period toward the portamento target by speed x 4, not past it.
void TonePortamentoStep(EffectChannel& c);

// Effect A on a tick after the first, from the slide memory.
void VolumeSlideTick(EffectChannel& c);

// Effect 0: the period delta for this tick (counted from 0 at the row).
void ArpeggioTick(EffectChannel& c, uint8_t parameter, int tick, bool linear);

// Auto-vibrato wave value, -64..64, at position 0..255 for types 0..3.
int AutoVibratoWave(int type, int position);

}  // namespace mg
