#include "module/pattern_engine.h"

#include <gtest/gtest.h>

#include <vector>

#include "module/mixer.h"
#include "module/periods.h"
#include "song_fixture.h"

namespace mg {
namespace {

using test::FlatSample;
using test::Instrument;
using test::kC4;
using test::kKeyOff;
using test::PatternSong;

// Ticks a one-channel song and reads channel 0 (or its voice) after each.
struct Ticker {
  explicit Ticker(const XmModule& m) : song(test::LoadFixture(m)), state(*song) {}
  const PlayChannel& tick() {
    state.engine.tick();
    return state.engine.channel(0);
  }
  const MixerVoice& voice() const { return state.mixer.voice(state.engine.channel(0).voice); }
  std::unique_ptr<Song> song;
  SongState state;
};

TEST(PatternEngine, PeriodsAndFrequenciesFollowTheLinearTable) {
  EXPECT_EQ(LinearPeriod(48, 0), 4608);
  EXPECT_EQ(LinearPeriod(48, -1), 4608);    // -1 / 2 truncates to 0
  EXPECT_EQ(LinearPeriod(48, 127), 4545);
  EXPECT_EQ(LinearPeriod(48, -128), 4672);
  EXPECT_EQ(LinearPeriod(-1, 0), 7680 - 255 * 64);  // the note is an 8-bit value
  EXPECT_EQ(PeriodToFrequency(4608, 0, true), 8363);
  EXPECT_EQ(PeriodToFrequency(4608 - 768, 0, true), 16726);  // one octave up
  EXPECT_EQ(PeriodToFrequency(1712, 0, false), 8362);        // 14317056 / 1712
  EXPECT_EQ(PeriodToFrequency(0, 0, false), 0);
  EXPECT_EQ(FrequencyToStep(8363), uint64_t(814485521));     // 8363 / 44100 as .32
  EXPECT_EQ(FrequencyToStep(88200), uint64_t(2) << 32);
  EXPECT_EQ(FrequencyToStep(50), FrequencyToStep(100));      // the 100 Hz floor
  EXPECT_EQ(FrequencyToStep(0), FrequencyToStep(100));
}

TEST(PatternEngine, SamplesPerTickAcrossTheTempoRange) {
  struct Case { int tempo, samples; };
  constexpr Case kCases[] = {
      {125, 882}, {120, 918}, {38, 2901}, {32, 3445}, {255, 432},
      {0, 110250},   // clamped to 1 BPM: never a zero-length tick
      {1000, 432},   // clamped to 255
  };
  for (const Case& c : kCases) EXPECT_EQ(SamplesPerTick(c.tempo), c.samples) << c.tempo;
}

TEST(PatternEngine, ArpeggioPlaysBaseThenEachNibbleAboveIt) {
  // 0x037 at speed 3: +0, +3, +7 semitones; the second row repeats the cycle.
  Ticker t(PatternSong({{kC4, 1, 0, 0x0, 0x37}, {0, 0, 0, 0x0, 0x37}}, 1, 3, {Instrument(FlatSample())}));
  constexpr int kFrequencies[] = {8363, 9945, 12530, 8363, 9945, 12530};
  for (int expected : kFrequencies) {
    t.tick();
    EXPECT_EQ(t.voice().frequency, expected);
  }
}

TEST(PatternEngine, TonePortamentoSlidesToItsTargetAndStops) {
  // C-4 (4608), then D-4 (4480) with 308 and a row of 300 that keeps the speed:
  // 8 x 4 = 32 per tick, none on a row's first tick, stopping at the target.
  Ticker t(PatternSong({{kC4, 1, 0, 0, 0},
                        {kC4 + 2, 0, 0, 0x3, 0x08},
                        {0, 0, 0, 0x3, 0x00}},
                       1, 4, {Instrument(FlatSample())}));
  constexpr int kPeriods[] = {4608, 4608, 4608, 4608,   // the note
                              4608, 4576, 4544, 4512,   // 308
                              4512, 4480, 4480, 4480};  // 300: memory, then held at target
  for (int expected : kPeriods) EXPECT_EQ(t.tick().period, expected);
  // The slide never restarted the sample on another voice.
  EXPECT_EQ(t.state.engine.channel(0).voice, 0);
  EXPECT_EQ(t.voice().frequency, PeriodToFrequency(4480, 0, true));
}

TEST(PatternEngine, PortamentoWithVolumeSlideHoldsTheNoteAsTheSlideTarget) {
  // C-4 on instrument 1, then D-4 (4480) on instrument 2 with effect 5: a
  // portamento row, so neither the period, the instrument nor the sample
  // change, while D-4 becomes the target that a later 300 slides to.
  Ticker t(PatternSong({{kC4, 1, 0, 0, 0},
                        {kC4 + 2, 2, 0, 0x5, 0x00},
                        {0, 0, 0, 0x3, 0x08}},
                       1, 4, {Instrument(FlatSample(64)), Instrument(FlatSample(-32, 32))}));
  for (int i = 0; i < 4; ++i) t.tick();
  const Sample* first = t.state.engine.channel(0).sample;
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 4; ++i) {
    const PlayChannel& c = t.tick();
    EXPECT_EQ(c.period, 4608) << "tick " << i;
    EXPECT_EQ(c.target_period, 4480);
    EXPECT_EQ(c.instrument, 0);
    EXPECT_EQ(c.sample, first);
  }
  constexpr int kPeriods[] = {4608, 4576, 4544, 4512};
  for (int expected : kPeriods) EXPECT_EQ(t.tick().period, expected);
}

TEST(PatternEngine, VolumeSlideAndVolumeColumnPerTick) {
  struct Row { const char* what; XmCell cell; int volume[4]; };
  const Row kRows[] = {
      {"note at sample volume 64", {kC4, 1, 0, 0, 0}, {64, 64, 64, 64}},
      {"A02 slides down 2", {0, 0, 0, 0xA, 0x02}, {64, 62, 60, 58}},
      {"A00 reuses the memory", {0, 0, 0, 0xA, 0x00}, {58, 56, 54, 52}},
      {"A20 slides up 2", {0, 0, 0, 0xA, 0x20}, {52, 54, 56, 58}},
      {"A40 stops at 64", {0, 0, 0x4C, 0xA, 0x40}, {60, 64, 64, 64}},
      {"A0F stops at 0", {0, 0, 0x1A, 0xA, 0x0F}, {10, 0, 0, 0}},
      {"0x65 on every tick, the first too", {0, 0, 0x50, 0, 0}, {64, 64, 64, 64}},
      {"", {0, 0, 0x65, 0, 0}, {59, 54, 49, 44}},
      {"0x7F rises to 64 and stops", {0, 0, 0x7F, 0, 0}, {59, 64, 64, 64}},
      {"0x84 fine slide: first tick only", {0, 0, 0x84, 0, 0}, {60, 60, 60, 60}},
      {"0x93 fine slide up", {0, 0, 0x93, 0, 0}, {63, 63, 63, 63}},
      {"0x30 sets 32", {0, 0, 0x30, 0, 0}, {32, 32, 32, 32}},
      {"0x5F does nothing", {0, 0, 0x5F, 0, 0}, {32, 32, 32, 32}},
  };
  std::vector<XmCell> cells;
  for (const Row& r : kRows) cells.push_back(r.cell);
  Ticker t(PatternSong(cells, 1, 4, {Instrument(FlatSample())}));
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.what);
    for (int expected : r.volume) EXPECT_EQ(t.tick().volume, expected);
  }
}

TEST(PatternEngine, VolumeColumnPanning) {
  struct Row { XmCell cell; int pan[3]; };
  const Row kRows[] = {
      {{kC4, 1, 0, 0, 0}, {128, 128, 128}},  // the sample's panning
      {{0, 0, 0xC4, 0, 0}, {64, 64, 64}},    // set 4 x 16
      {{0, 0, 0xD5, 0, 0}, {59, 54, 49}},    // slide left on every tick
      {{0, 0, 0xEF, 0, 0}, {64, 79, 94}},    // slide right
      {{0, 0, 0xC0, 0, 0}, {0, 0, 0}},
      {{0, 0, 0xD3, 0, 0}, {0, 0, 0}},       // not below 0
  };
  std::vector<XmCell> cells;
  for (const Row& r : kRows) cells.push_back(r.cell);
  Ticker t(PatternSong(cells, 1, 3, {Instrument(FlatSample())}));
  for (const Row& r : kRows)
    for (int expected : r.pan) {
      t.tick();
      EXPECT_EQ(t.voice().pan, expected);
    }
}

TEST(PatternEngine, VolumeColumnPortamentoSetsSpeedTimesSixteen) {
  // M2 (0xF2): speed 32, so 128 per tick toward D-4 (4480).
  Ticker t(PatternSong({{kC4, 1, 0, 0, 0}, {kC4 + 2, 0, 0xF2, 0, 0}}, 1, 3, {Instrument(FlatSample())}));
  for (int i = 0; i < 3; ++i) t.tick();
  constexpr int kPeriods[] = {4608, 4480, 4480};
  for (int expected : kPeriods) EXPECT_EQ(t.tick().period, expected);
}

XmInstrument SustainInstrument() {
  XmInstrument in = Instrument(FlatSample());
  in.volume = XmEnvelope{.points = {{0, 64}, {2, 32}, {6, 0}}, .sustain = 1, .type = 1 | 2};
  in.fadeout = 256;  // 512 a tick once doubled
  return in;
}

TEST(PatternEngine, KeyOffReleasesTheSustainAndFadesOut) {
  Ticker t(PatternSong({{kC4, 1, 0, 0, 0}, {kKeyOff, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}, 1, 4,
                       {SustainInstrument()}));
  struct Tick { int envelope, fadeout, volume; };
  constexpr Tick kTicks[] = {
      {64, 65536, 127}, {48, 65536, 95}, {32, 65536, 63}, {32, 65536, 63},  // holds at sustain
      {32, 65024, 63},  {24, 64512, 47}, {16, 64000, 31}, {8, 63488, 15},   // released
      {0, 62976, 0},    {0, 62464, 0},   {0, 61952, 0},   {0, 61440, 0},    // last point: stopped
  };
  for (const Tick& e : kTicks) {
    const PlayChannel& c = t.tick();
    EXPECT_EQ(c.volume_envelope.value, e.envelope);
    EXPECT_EQ(c.fadeout_volume, e.fadeout);
    EXPECT_EQ(t.voice().volume, e.volume);
  }
}

TEST(PatternEngine, KeyOffWithoutEnvelopeCutsAtOnce) {
  // Note 97 and effect K (0x14) both key off.
  for (XmCell off : {XmCell{kKeyOff, 0, 0, 0, 0}, XmCell{0, 0, 0, 0x14, 0}}) {
    Ticker t(PatternSong({{kC4, 1, 0, 0, 0}, off}, 1, 2, {Instrument(FlatSample())}));
    t.tick();
    t.tick();
    EXPECT_EQ(t.voice().volume, 127);
    EXPECT_TRUE(t.tick().key_off);
    EXPECT_EQ(t.voice().volume, 0);
  }
}

TEST(PatternEngine, EnvelopeLoopJumpsBackAtItsEnd) {
  XmInstrument in = Instrument(FlatSample());
  in.volume = XmEnvelope{.points = {{0, 0}, {2, 20}, {4, 40}}, .loop_start = 1, .loop_end = 2, .type = 1 | 4};
  Ticker t(PatternSong({{kC4, 1, 0, 0, 0}}, 1, 31, {in}));
  constexpr int kValues[] = {0, 10, 20, 30, 20, 30, 20, 30};
  for (int expected : kValues) EXPECT_EQ(t.tick().volume_envelope.value, expected);
}

TEST(PatternEngine, PanningEnvelopeMovesAroundTheChannelPan) {
  // Centre pan 128: (128 - 0) / 32 = 4 per envelope step from 32.
  XmInstrument in = Instrument(FlatSample());
  in.panning = XmEnvelope{.points = {{0, 32}, {2, 64}, {4, 0}}, .type = 1};
  Ticker t(PatternSong({{kC4, 1, 0, 0, 0}}, 1, 31, {in}));
  constexpr int kPans[] = {128, 192, 255, 128, 0, 0};  // 128 + 4 x (value - 32), clamped; held at the end
  for (int expected : kPans) {
    t.tick();
    EXPECT_EQ(t.voice().pan, expected);
  }
}

TEST(PatternEngine, AutoVibratoWavesAndSweep) {
  struct Wave { int type, position, value; };
  constexpr Wave kWaves[] = {
      {0, 0, 0}, {0, 64, 63}, {0, 128, 0}, {0, 192, -63},  // sine from 3.141592: just short of 64
      {1, 0, 64}, {1, 127, 64}, {1, 128, -64},              // square
      {2, 0, 0}, {2, 64, -32}, {2, 127, -64}, {2, 128, 64}, // ramp down, halved by a shift
      {3, 0, 0}, {3, 64, 32}, {3, 192, -32},                // ramp up
  };
  for (const Wave& w : kWaves)
    EXPECT_EQ(AutoVibratoWave(w.type, w.position), w.value) << w.type << " at " << w.position;

  // Square, depth 8, rate 64: +-512 / 64 = +-8 on the period delta, a
  // quarter turn a tick; a sweep of 4 scales it in over the first ticks.
  struct Case { int sweep; int delta[6]; };
  constexpr Case kCases[] = {{0, {8, 8, -8, -8, 8, 8}}, {4, {0, 2, -4, -6, 8, 8}}};
  for (const Case& c : kCases) {
    XmInstrument in = Instrument(FlatSample());
    in.vibrato_type = 1;
    in.vibrato_depth = 8;
    in.vibrato_rate = 64;
    in.vibrato_sweep = uint8_t(c.sweep);
    Ticker t(PatternSong({{kC4, 1, 0, 0, 0}}, 1, 31, {in}));
    for (int expected : c.delta) {
      EXPECT_EQ(t.tick().period_delta, expected) << "sweep " << c.sweep;
      EXPECT_EQ(t.voice().frequency, PeriodToFrequency(4608, expected, true));
    }
  }
}

TEST(PatternEngine, ChannelVolumeAndSidesAtFullScale) {
  // Volume 64, full envelope and fade-out, global 64: 127, split 63 / 63 at
  // the centre; hard-panned samples put it all on one side.
  struct Case { uint8_t pan; int left, right; };
  constexpr Case kCases[] = {{128, 63, 63}, {0, 127, 0}, {255, 0, 127}};
  for (const Case& c : kCases) {
    XmSample s = FlatSample();
    s.panning = c.pan;
    Ticker t(PatternSong({{kC4, 1, 0, 0, 0}}, 1, 1, {Instrument(s)}));
    t.tick();
    EXPECT_EQ(t.voice().volume, 127);
    EXPECT_EQ(t.voice().left, c.left) << int(c.pan);
    EXPECT_EQ(t.voice().right, c.right) << int(c.pan);
  }
}

TEST(PatternEngine, NewNoteMovesToThePartnerVoiceAndTheOldOneRampsOut) {
  Ticker t(PatternSong({{kC4, 1, 0, 0, 0}, {kC4, 1, 0, 0, 0}, {kC4, 1, 0, 0, 0}}, 1, 1,
                       {Instrument(FlatSample())}));
  t.tick();
  EXPECT_EQ(t.state.engine.channel(0).voice, 0);
  t.tick();
  EXPECT_EQ(t.state.engine.channel(0).voice, 32);
  EXPECT_TRUE(t.state.mixer.voice(0).releasing);
  EXPECT_EQ(t.state.mixer.voice(0).left + t.state.mixer.voice(0).right, 0);
  EXPECT_EQ(t.voice().left, 63);
  t.tick();
  EXPECT_EQ(t.state.engine.channel(0).voice, 0);  // and back
}

TEST(PatternEngine, OrderTableWrapsToTheRestartPosition) {
  // Orders 0 1 with restart 1; pattern 0 has 3 rows, pattern 1 two; speed 2.
  XmModule m;
  m.channels = 1;
  m.speed = 2;
  m.orders = {0, 1};
  m.restart = 1;
  m.patterns = {XmPattern{.rows = 3, .packed = {}}, XmPattern{.rows = 2, .packed = {}}};
  auto song = test::LoadFixture(m);
  SongState state(*song);
  struct Position { int order, row; bool wrap_pending; };
  constexpr Position kTicks[] = {
      {0, 0, false}, {0, 0, false}, {0, 1, false}, {0, 1, false}, {0, 2, false}, {0, 2, false},
      {1, 0, false}, {1, 0, false}, {1, 1, false}, {1, 1, true},  // the last order ends
      {1, 0, false}, {1, 0, false}, {1, 1, false}, {1, 1, true},  // restart, not order 0
  };
  for (const Position& p : kTicks) {
    state.engine.tick();
    EXPECT_EQ(state.engine.order(), p.order);
    EXPECT_EQ(state.engine.row(), p.row);
    EXPECT_EQ(state.engine.wrap_pending(), p.wrap_pending);
  }
}

TEST(PatternEngine, IgnoredEffectsChangeNothing) {
  // Vibrato, portamento up, set speed and the volume column's vibrato leave
  // period, volume and the row clock as a plain note has them.
  Ticker plain(PatternSong({{kC4, 1, 0, 0, 0}, {0, 0, 0, 0, 0}}, 1, 3, {Instrument(FlatSample())}));
  Ticker ignored(PatternSong({{kC4, 1, 0xA4, 0x4, 0x48}, {0, 0, 0xB3, 0xF, 0x01}}, 1, 3,
                             {Instrument(FlatSample())}));
  for (int i = 0; i < 6; ++i) {
    const PlayChannel& a = plain.tick();
    const PlayChannel& b = ignored.tick();
    EXPECT_EQ(a.period, b.period);
    EXPECT_EQ(a.volume, b.volume);
    EXPECT_EQ(plain.state.engine.row(), ignored.state.engine.row());
  }
}

}  // namespace
}  // namespace mg
