#include "kit/placeholder_module.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace mg {
namespace {

// One per sound-sheet slot, in slot order from slot 1 (instrument i plays
// slot i + 1). The sample data stays zero: the sound sheet fills it.
struct InstrumentPlan {
  const char* name;
  int samples;        // the length the sound sheet stores
  bool loop;          // forward loop over the whole sample
  double base_hz;     // the pitch the sample holds; drums: 261.63, played as C-4
  uint8_t volume;     // 0..64
  std::vector<std::array<uint16_t, 2>> envelope;  // volume envelope, (tick, level)
  uint8_t sustain = 0;  // envelope sustain point
};

enum Slot { kKick = 1, kSnare, kHat, kOpenHat, kTom, kBass, kPad, kLead, kPluck, kBell, kOrgan, kRiser };

const std::vector<InstrumentPlan>& Plans() {
  static const std::vector<InstrumentPlan> plans = {
      {"kick", 22050, false, 261.63, 64, {}},
      {"snare", 22050, false, 261.63, 52, {}},
      {"closed hat", 4410, false, 261.63, 36, {}},
      {"open hat", 44100, false, 261.63, 30, {}},
      {"tom", 22050, false, 261.63, 48, {}},
      {"bass", 44100, true, 65.0, 56, {{0, 64}, {6, 52}, {14, 0}}, 1},
      {"pad", 88200, true, 131.0, 40, {{0, 0}, {40, 64}, {120, 0}}, 1},
      {"lead", 44100, true, 262.0, 38, {{0, 64}, {12, 44}, {24, 0}}, 1},
      {"pluck", 44100, false, 264.3, 50, {}},
      {"bell", 44100, false, 523.0, 36, {}},
      {"organ", 44100, true, 262.0, 30, {{0, 0}, {6, 64}, {30, 0}}, 1},
      {"riser", 88200, false, 261.63, 40, {}},
  };
  return plans;
}

// Relative note and finetune that make note C-4 play `base_hz` as middle C:
// C-4 plays at 8363 Hz before the relative note.
void Tune(double base_hz, XmSample* s) {
  const double semitones = 12 * std::log2(44100.0 / 8363.0 * 261.6256 / base_hz);
  const long whole = std::lround(semitones);
  s->relative_note = int8_t(whole);
  s->finetune = int8_t(std::lround((semitones - double(whole)) * 128));
}

XmInstrument MakeInstrument(const InstrumentPlan& plan) {
  XmSample s;
  s.length = uint32_t(plan.samples) * 2;  // bytes of 16-bit data
  s.data.assign(s.length.value(), 0);
  s.type = 0x10 | (plan.loop ? 1 : 0);
  if (plan.loop) s.loop_length = s.length.value();
  s.volume = plan.volume;
  Tune(plan.base_hz, &s);
  XmInstrument in;
  in.samples = {s};
  if (!plan.envelope.empty()) {
    in.volume.points = plan.envelope;
    in.volume.sustain = plan.sustain;
    in.volume.type = 1 | 2;  // on, with a sustain point
  }
  return in;
}

// Notes as MIDI numbers; the pattern stores note = MIDI - 11 (C-4 = 49).
constexpr int kKeyOff = 97;
uint8_t Note(int midi) { return uint8_t(midi - 11); }

constexpr int kChannels = 8;
enum Channel { kDrumKick, kDrumSnare, kDrumHat, kChBass, kPad1, kPad2, kPad3, kChLead };

class PatternGrid {
 public:
  explicit PatternGrid(int rows) : rows_(rows), cells_(size_t(rows) * kChannels) {}
  // Rows past the pattern's end are dropped.
  void note(int row, int channel, int midi, int instrument, int volume = -1) {
    if (row >= rows_) return;
    XmCell& c = cells_[size_t(row) * kChannels + size_t(channel)];
    c.note = Note(midi);
    c.instrument = uint8_t(instrument);
    if (volume >= 0) c.volume = uint8_t(0x10 + volume);
  }
  void off(int row, int channel) {
    if (row < rows_) cells_[size_t(row) * kChannels + size_t(channel)].note = kKeyOff;
  }
  XmPattern pattern() const { return XmPattern{.rows = rows_, .packed = PackCells(cells_)}; }

 private:
  int rows_;
  std::vector<XmCell> cells_;
};

// The four chords of the loop: root (MIDI, bass octave) and three pad notes.
struct Chord { int root; int pad[3]; };
constexpr Chord kChords[4] = {
    {33, {57, 60, 64}},  // A minor
    {29, {57, 60, 65}},  // F major
    {36, {55, 60, 64}},  // C major
    {31, {55, 59, 62}},  // G major
};
// A lead phrase per chord: (row, MIDI) pairs, -1 ends.
constexpr int kLeadPhrases[4][8][2] = {
    {{0, 76}, {3, 74}, {6, 72}, {8, 69}, {12, 72}, {14, 74}, {-1, 0}},
    {{0, 72}, {4, 69}, {6, 72}, {10, 77}, {12, 76}, {-1, 0}},
    {{0, 76}, {2, 79}, {6, 76}, {8, 72}, {12, 74}, {-1, 0}},
    {{0, 74}, {4, 71}, {8, 74}, {10, 79}, {12, 78}, {14, 74}, {-1, 0}},
};

void Drums(PatternGrid& g, bool full) {
  g.note(0, kDrumKick, 60, kKick);
  g.note(8, kDrumKick, 60, kKick);
  if (full) g.note(11, kDrumKick, 60, kKick, 40);
  g.note(4, kDrumSnare, 60, kSnare);
  g.note(12, kDrumSnare, 60, kSnare);
  for (int row = 0; row < 16; row += 2) g.note(row, kDrumHat, 60, row == 14 ? kOpenHat : kHat, row % 4 ? 40 : 64);
}

void Bass(PatternGrid& g, const Chord& c) {
  const int rows[] = {0, 3, 6, 8, 11, 14};
  for (int i = 0; i < 6; ++i) {
    g.note(rows[i], kChBass, c.root + (i == 4 ? 12 : 0), kBass);
    if (rows[i] + 2 < 16) g.off(rows[i] + 2, kChBass);
  }
}

void Pad(PatternGrid& g, const Chord& c, int instrument) {
  for (int v = 0; v < 3; ++v) g.note(0, kPad1 + v, c.pad[v], instrument);
}

void Lead(PatternGrid& g, int chord, int instrument, int transpose = 0) {
  for (const auto& step : kLeadPhrases[chord]) {
    if (step[0] < 0) break;
    g.note(step[0], kChLead, step[1] + transpose, instrument);
  }
}

enum Section { kIntro, kGroove, kWithLead, kBreakdown, kWithPluck, kSectionCount };

XmPattern SectionPattern(Section section, int chord) {
  PatternGrid g(16);
  const Chord& c = kChords[chord];
  switch (section) {
    case kIntro:
      Pad(g, c, kPad);
      for (int row = 0; row < 16; row += 4) g.note(row, kDrumHat, 60, kHat, 24);
      if (chord == 3) g.note(0, kChLead, 60, kRiser);
      break;
    case kGroove:
      Drums(g, false);
      Bass(g, c);
      Pad(g, c, kOrgan);
      break;
    case kWithLead:
      Drums(g, true);
      Bass(g, c);
      Lead(g, chord, kLead);
      break;
    case kBreakdown:
      Pad(g, c, kPad);
      for (int row = 0; row < 16; row += 2) g.note(row, kChLead, c.pad[(row / 2) % 3] + 12, kPluck, 48);
      if (chord % 2 == 0) g.note(0, kDrumKick, 60, kTom);
      break;
    case kWithPluck:
      Drums(g, true);
      Bass(g, c);
      Pad(g, c, kPad);
      for (int row = 1; row < 16; row += 3) g.note(row, kChLead, c.pad[row % 3] + 12, kBell, 40);
      break;
    default:
      break;
  }
  return g.pattern();
}

XmPattern FillPattern() {
  PatternGrid g(16);
  for (int row = 0; row < 16; ++row) g.note(row, kDrumSnare, 60, row < 8 ? kSnare : kTom, 24 + row * 2);
  g.note(0, kDrumKick, 60, kKick);
  g.note(0, kChLead, 60, kRiser);
  g.note(0, kChBass, kChords[3].root, kBass);
  g.off(8, kChBass);
  return g.pattern();
}

// Order 43: the last chord rings while the show ends at row 33.
XmPattern OutroPattern() {
  PatternGrid g(64);
  g.note(0, kDrumKick, 60, kKick);
  g.note(0, kDrumHat, 60, kOpenHat);
  g.note(0, kChBass, kChords[0].root, kBass);
  g.off(24, kChBass);
  Pad(g, kChords[0], kPad);
  const int bells[] = {81, 76, 72, 69};
  for (int i = 0; i < 4; ++i) g.note(i * 6, kChLead, bells[i], kBell, 48 - i * 8);
  for (int v = 0; v < 3; ++v) g.off(48, kPad1 + v);
  return g.pattern();
}

}  // namespace

XmModule BuildPlaceholderModule() {
  XmModule m;
  m.title = "placeholder groove";
  m.channels = kChannels;
  m.flags = 1;  // linear frequencies
  m.speed = 6;
  m.tempo = 180;  // a row is 1/12 s: 16-row patterns of 1.33 s
  m.patterns.clear();
  for (int s = 0; s < kSectionCount; ++s)
    for (int chord = 0; chord < 4; ++chord) m.patterns.push_back(SectionPattern(Section(s), chord));
  const uint8_t fill = uint8_t(m.patterns.size());
  m.patterns.push_back(FillPattern());
  const uint8_t outro = uint8_t(m.patterns.size());
  m.patterns.push_back(OutroPattern());

  auto section = [&m](Section s, int repeats) {
    for (int r = 0; r < repeats; ++r)
      for (int chord = 0; chord < 4; ++chord) m.orders.push_back(uint8_t(s * 4 + chord));
  };
  m.orders.clear();
  section(kIntro, 1);      // 0..3
  section(kGroove, 2);     // 4..11
  section(kWithLead, 2);   // 12..19
  section(kBreakdown, 1);  // 20..23
  section(kGroove, 1);     // 24..27
  section(kWithLead, 2);   // 28..35
  section(kWithPluck, 1);  // 36..39
  m.orders.push_back(uint8_t(kWithPluck * 4));      // 40
  m.orders.push_back(uint8_t(kWithPluck * 4 + 1));  // 41
  m.orders.push_back(fill);                         // 42
  m.orders.push_back(outro);                        // 43
  for (const InstrumentPlan& plan : Plans()) m.instruments.push_back(MakeInstrument(plan));
  return m;
}

}  // namespace mg
