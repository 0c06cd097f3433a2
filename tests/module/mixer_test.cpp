#include "module/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "song_fixture.h"

namespace mg {
namespace {

using test::Instrument;
using test::kC4;
using test::PatternSong;

// A sample as the loader leaves it: data, then the guard samples.
Sample MakeSample(std::vector<int16_t> values, LoopMode loop) {
  Sample s;
  s.length = int(values.size());
  s.loop_start = 0;
  s.loop_length = s.length;
  s.loop = loop;
  s.data = std::move(values);
  s.data.resize(size_t(s.length) + kSampleGuard, 0);
  if (loop == LoopMode::kForward) s.data[size_t(s.length)] = s.data[0];
  if (loop == LoopMode::kPingPong) s.data[size_t(s.length)] = s.data[size_t(s.length) - 1];
  return s;
}

Sample Sine(int length, double amplitude = 16000) {
  std::vector<int16_t> v;
  for (int i = 0; i < length; ++i) v.push_back(int16_t(std::lround(amplitude * std::sin(2 * M_PI * i / length))));
  return MakeSample(std::move(v), LoopMode::kForward);
}

// Mixes voice 0 alone for `frames` frames at full volume and centre pan.
std::vector<float> Play(Mixer& mixer, const Sample& s, int frequency, int frames, int voice = 0) {
  mixer.trigger(voice, &s);
  mixer.set_pan(voice, 128);
  mixer.set_volume(voice, 255);
  mixer.set_frequency(voice, frequency, kMixRate);
  std::vector<float> out(size_t(frames) * 2, 0.0f);
  mixer.mix(out);
  return out;
}

int UpwardCrossings(const std::vector<float>& stereo) {
  int count = 0;
  for (size_t i = 2; i < stereo.size(); i += 2)
    if (stereo[i - 2] < 0 && stereo[i] >= 0) ++count;
  return count;
}

TEST(Mixer, ConstantPeriodVoicePlaysItsFrequency) {
  // A 64-sample cycle at 28224 Hz is 441 cycles a second; a ping-pong ramp of
  // 32 samples is a triangle of 64 steps, so the same rate gives 441 too.
  std::vector<int16_t> ramp;
  for (int i = 0; i < 32; ++i) ramp.push_back(int16_t(-15500 + i * 1000));
  const Sample pingpong = MakeSample(ramp, LoopMode::kPingPong);
  struct Case { const char* what; Sample sample; int frequency, cycles; };
  const Case kCases[] = {
      {"forward loop", Sine(64), 441 * 64, 441},
      {"forward loop, non-integer step", Sine(64), 8363, 130},  // 8363 / 64 = 130.7 a second
      {"ping-pong loop", pingpong, 441 * 64, 441},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Mixer mixer;
    const std::vector<float> out = Play(mixer, c.sample, c.frequency, kMixRate);
    EXPECT_NEAR(UpwardCrossings(out), c.cycles, 1);
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::abs(v));
    EXPECT_LT(peak, 16001.0f * 128 / 255);  // the loop never reads outside the sample
    EXPECT_NE(mixer.voice(0).sample, nullptr);
  }
}

TEST(Mixer, InterpolatesBetweenSamples) {
  // Half speed over 0, 1000, 2000, ...: every other output is a midpoint.
  const Sample s = MakeSample({0, 1000, 2000, 3000, 4000, 5000, 6000, 7000}, LoopMode::kNone);
  Mixer mixer;
  mixer.set_volume(0, 255);
  mixer.set_pan(0, 0);  // all left: left gain 1
  mixer.trigger(0, &s);
  mixer.set_frequency(0, kMixRate / 2, kMixRate);
  mixer.voice(0).gain_left = 1;  // skip the ramp-in
  mixer.voice(0).ramp_target_left = 255;
  std::vector<float> out(2 * 8, 0.0f);
  mixer.mix(out);
  for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(out[2 * size_t(k)], 500.0f * float(k)) << k;
  for (int k = 0; k < 8; ++k) EXPECT_EQ(out[2 * size_t(k) + 1], 0.0f);
}

TEST(Mixer, OneShotSampleStopsAtItsEnd) {
  const Sample s = MakeSample(std::vector<int16_t>(100, 8000), LoopMode::kNone);
  Mixer mixer;
  const std::vector<float> out = Play(mixer, s, kMixRate, 300);  // one sample per frame
  EXPECT_EQ(mixer.voice(0).sample, nullptr);
  EXPECT_NE(out[2 * 99], 0.0f);
  for (size_t k = 100; k < 300; ++k) EXPECT_EQ(out[2 * k], 0.0f) << k;
}

TEST(Mixer, VolumeChangesRampWithoutClicks) {
  // A constant sample: any step between neighbouring outputs is the volume
  // moving. A ramp of 128 samples bounds it at 16000 x (127 / 255) / 128.
  const Sample s = MakeSample(std::vector<int16_t>(64, 16000), LoopMode::kForward);
  Mixer mixer;
  std::vector<float> all = Play(mixer, s, 8363, 200);  // ramps in from silence
  auto more = [&](int frames) {
    std::vector<float> out(size_t(frames) * 2, 0.0f);
    mixer.mix(out);
    all.insert(all.end(), out.begin(), out.end());
  };
  mixer.set_volume(0, 0);  // full to silence
  more(200);
  mixer.set_volume(0, 255);
  more(50);
  mixer.set_volume(0, 40);  // a new target mid-ramp
  more(200);
  mixer.set_pan(0, 0);      // a pan jump moves both sides
  more(200);
  const float bound = 16000.0f * 128 / 255 / kRampLength + 1;
  float largest = 0;
  for (size_t i = 2; i < all.size(); ++i) largest = std::max(largest, std::abs(all[i] - all[i - 2]));
  EXPECT_LE(largest, bound);
  // And the ramps arrive: the final left level is the full-left target.
  EXPECT_NEAR(all[all.size() - 2], 16000.0f * float(LeftVolume(40, 0)) / 255, 0.5f);
  EXPECT_EQ(all.back(), 0.0f);
}

TEST(Mixer, OnlyTheFirst64VoicesAreMixed) {
  const Sample s = Sine(64);
  Mixer mixer;
  std::vector<float> out = Play(mixer, s, 8363, 500, 63);
  EXPECT_GT(std::abs(out[2 * 400]), 0.0f);
  Mixer above;
  out = Play(above, s, 8363, 500, 64);
  for (float v : out) EXPECT_EQ(v, 0.0f);
}

TEST(Mixer, ConversionRoundsAndClips) {
  const std::vector<float> in = {0.4f, 1.6f, -1.6f, 32766.6f, 40000.0f, -32768.4f, -1e9f};
  std::vector<int16_t> out(in.size());
  ConvertToInt16(in, out);
  EXPECT_EQ(out, (std::vector<int16_t>{0, 2, -2, 32767, 32767, -32768, -32768}));
  // Halves go to the even neighbour, as nearbyint does.
  const std::vector<float> halves = {0.5f, 1.5f, 2.5f, -2.5f, -0.5f, 32767.5f, -32768.5f};
  out.resize(halves.size());
  ConvertToInt16(halves, out);
  EXPECT_EQ(out, (std::vector<int16_t>{0, 2, 2, -2, 0, 32767, -32768}));
}

// Renders a one-channel song of one held note through the whole chain.
std::vector<int16_t> RenderNote(XmSample sample, int frames) {
  auto song = test::LoadFixture(PatternSong({{kC4, 1, 0, 0, 0}}, 1, 6, {Instrument(std::move(sample))}));
  SongState state(*song);
  std::vector<int16_t> out(size_t(frames) * 2);
  EXPECT_EQ(render(state, out), size_t(frames));
  return out;
}

TEST(Mixer, FullScaleNoteIsAQuarterOnEachSideAndPanFollowsTheFormat) {
  // 16-bit full scale at volume 64: voice volume 127, sides 63 at the centre,
  // so 32767 x 63 / 255 = 8095 once the ramp is done. Pan 0 is full left in
  // the format: 127 on the first sample of each frame, nothing on the second.
  struct Case { uint8_t pan; int left, right; };
  constexpr Case kCases[] = {{128, 8095, 8095}, {0, 16319, 0}, {255, 0, 16319}};
  for (const Case& c : kCases) {
    XmSample s;
    s.data = Delta16(std::vector<int16_t>(64, 32767));
    s.loop_length = uint32_t(s.data.size());
    s.type = 1 | 16;
    s.panning = c.pan;
    const std::vector<int16_t> out = RenderNote(s, 1000);
    EXPECT_EQ(out[2 * 999], c.left) << int(c.pan);
    EXPECT_EQ(out[2 * 999 + 1], c.right) << int(c.pan);
  }
}

TEST(Mixer, RenderStopsWhereTheSongWraps) {
  // 2 rows at speed 6, 125 BPM: 2 x 6 x 882 frames, then silence.
  auto song = test::LoadFixture(PatternSong({{kC4, 1, 0, 0, 0}, {0, 0, 0, 0, 0}}, 1, 6,
                                            {Instrument(test::FlatSample())}));
  SongState state(*song);
  state.stop_at_wrap = true;
  std::vector<int16_t> out(2 * 20000, 1);
  EXPECT_EQ(render(state, out), size_t(2 * 6 * 882));
  EXPECT_TRUE(state.wrapped);
  EXPECT_NE(out[2 * 10583], 0);
  EXPECT_EQ(out[2 * 10584], 0);
  EXPECT_EQ(render(state, out), size_t(0));
}

}  // namespace
}  // namespace mg
