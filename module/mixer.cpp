#include "module/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "module/periods.h"

namespace mg {
namespace {

constexpr float kRampStep = 1.0f / float(kRampLength);
constexpr float kFractionScale = 1.0f / 2147483648.0f;

#if defined(__SSE2__)
inline int32_t Pair(const int16_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);  // little-endian: p[0] low, p[1] high
  return v;
}
#endif

// The inner loop, one instantiation per (ramp, direction) so neither test
// sits in the body. Index: bit 0 ramp running, bit 1 backward.
template <bool kRamp, bool kBackward>
void MixSpan(MixerVoice& v, const int16_t* d, float* out, int frames) {
  int64_t position = v.position;
  const int64_t step = int64_t(v.speed);
  float gl = v.gain_left, gr = v.gain_right;
  const float dl = v.delta_left, dr = v.delta_right;
  int k = 0;
#if defined(__SSE2__)
  if constexpr (!kRamp) {
    // Four frames at a time: one scalar load per point pair, the arithmetic
    // four wide, in the scalar loop's order so the sums are bit-identical.
    const int64_t dir_step = kBackward ? -step : step;
    const __m128 scale = _mm_set1_ps(kFractionScale);
    const __m128 gains = _mm_setr_ps(gl, gr, gl, gr);
    for (; k + 4 <= frames; k += 4) {
      const int64_t p0 = position, p1 = p0 + dir_step, p2 = p1 + dir_step, p3 = p2 + dir_step;
      position = p3 + dir_step;
      // Each point and the next in one 32-bit load: low half a, high half b.
      const __m128i pairs = _mm_setr_epi32(Pair(d + (p0 >> 32)), Pair(d + (p1 >> 32)),
                                           Pair(d + (p2 >> 32)), Pair(d + (p3 >> 32)));
      const __m128 a = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16));
      const __m128 b = _mm_cvtepi32_ps(_mm_srai_epi32(pairs, 16));
      const __m128i fi = _mm_setr_epi32(int32_t(uint32_t(p0) >> 1), int32_t(uint32_t(p1) >> 1),
                                        int32_t(uint32_t(p2) >> 1), int32_t(uint32_t(p3) >> 1));
      const __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(fi), scale);
      const __m128 s = _mm_add_ps(a, _mm_mul_ps(f, _mm_sub_ps(b, a)));
      float* o = out + 2 * k;
      _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_mul_ps(_mm_unpacklo_ps(s, s), gains)));
      _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_mul_ps(_mm_unpackhi_ps(s, s), gains)));
    }
  }
#endif
  for (; k < frames; ++k) {
    const int64_t i = position >> 32;
    // The fraction's top 31 bits as a signed value: one conversion instruction.
    const float f = float(int32_t(uint32_t(position) >> 1)) * kFractionScale;
    const float a = d[i];
    const float s = a + f * (float(d[i + 1]) - a);
    out[2 * k] += s * gl;
    out[2 * k + 1] += s * gr;
    if constexpr (kRamp) {
      gl += dl;
      gr += dr;
    }
    if constexpr (kBackward)
      position -= step;
    else
      position += step;
  }
  v.position = position;
  if constexpr (kRamp) {
    v.gain_left = gl;
    v.gain_right = gr;
  }
}

using SpanMixer = void (*)(MixerVoice&, const int16_t*, float*, int);
constexpr std::array<SpanMixer, 4> kSpanMixers = {
    MixSpan<false, false>, MixSpan<true, false>, MixSpan<false, true>, MixSpan<true, true>};

void StopVoice(MixerVoice& v) {
  v.sample = nullptr;
  v.position = 0;
}

// Starts a ramp toward the side volumes unless one toward them is running.
void UpdateRamp(MixerVoice& v) {
  if (v.ramp_left > 0 && v.ramp_target_left == v.left && v.ramp_target_right == v.right) return;
  const float target_left = float(v.left) / 255.0f, target_right = float(v.right) / 255.0f;
  v.ramp_target_left = v.left;
  v.ramp_target_right = v.right;
  if (target_left == v.gain_left && target_right == v.gain_right) {
    v.ramp_left = 0;
    v.delta_left = v.delta_right = 0;
    return;
  }
  v.delta_left = (target_left - v.gain_left) * kRampStep;
  v.delta_right = (target_right - v.gain_right) * kRampStep;
  v.ramp_left = kRampLength;
}

void LoopEvent(MixerVoice& v, const Sample& s) {
  const int64_t start = int64_t(s.loop_start) << 32;
  const int64_t end = int64_t(s.loop_start + s.loop_length) << 32;
  const int64_t length = end - start;
  switch (s.loop) {
    case LoopMode::kNone:
      StopVoice(v);
      return;
    case LoopMode::kForward:
      if (v.position >= end) v.position = start + (v.position - start) % length;
      return;
    case LoopMode::kPingPong:
      if (!v.backward) {
        v.position = 2 * end - v.position - 1;
        v.backward = true;
      } else {
        v.position = 2 * start - v.position;
        v.backward = false;
      }
      // A step longer than the loop overshoots the reflection too.
      v.position = std::clamp(v.position, start, end - 1);
      return;
  }
}

void MixVoice(MixerVoice& v, float* out, int frames) {
  int done = 0;
  while (done < frames && v.sample) {
    const Sample& s = *v.sample;
    if (s.length <= 0 || s.data.size() < size_t(s.length) + 1 || s.loop_length <= 0) {
      StopVoice(v);
      return;
    }
    int n = frames - done;
    const int64_t start = int64_t(s.loop_start) << 32;
    const int64_t end = int64_t(s.loop_start + s.loop_length) << 32;
    const int64_t distance = v.backward ? v.position - start : end - v.position;
    int64_t need = INT64_MAX;
    if (distance < (int64_t(1) << 56)) {  // below 2^24 samples
      const int64_t step = std::max<int64_t>(int64_t(v.speed), 1);
      need = distance <= 0 ? 0 : (distance + step - 1) / step;
      if (need < n) n = int(need);
    }
    UpdateRamp(v);
    const bool ramp = v.ramp_left > 0;
    if (ramp) n = std::min(n, v.ramp_left);
    kSpanMixers[size_t(ramp) | size_t(v.backward) << 1](v, s.data.data(), out + 2 * done, n);
    if (ramp) {
      v.ramp_left -= n;
      if (v.ramp_left == 0) {
        v.gain_left = float(v.ramp_target_left) / 255.0f;
        v.gain_right = float(v.ramp_target_right) / 255.0f;
        v.delta_left = v.delta_right = 0;
        if (v.releasing && v.left == 0 && v.right == 0) {
          StopVoice(v);
          return;
        }
      }
    }
    done += n;
    if (need == n) LoopEvent(v, s);
  }
}

}  // namespace

int LeftVolume(int volume, int pan) { return (255 - pan) * volume / 255; }
int RightVolume(int volume, int pan) { return pan * volume / 255; }

Mixer::Mixer() { reset(); }

void Mixer::reset() {
  for (int i = 0; i < kVoiceCount; ++i) {
    voices_[size_t(i)] = MixerVoice{};
    voices_[size_t(i)].index = i;
  }
}

void Mixer::trigger(int index, const Sample* sample) {
  MixerVoice& v = voices_[size_t(index)];
  v.sample = sample;
  const int end = sample ? sample->loop_start + sample->loop_length : 0;
  if (v.start_offset >= end) v.start_offset = 0;
  v.position = int64_t(v.start_offset) << 32;
  v.backward = false;
  // The note ramps in from silence.
  v.gain_left = v.gain_right = 0;
  v.delta_left = v.delta_right = 0;
  v.ramp_left = 0;
  v.releasing = false;
}

void Mixer::release(int index) {
  MixerVoice& v = voices_[size_t(index)];
  v.left = v.right = 0;
  v.releasing = true;
}

void Mixer::set_volume(int index, int volume) {
  MixerVoice& v = voices_[size_t(index)];
  v.volume = std::clamp(volume, 0, 255);
  v.left = LeftVolume(v.volume, v.pan);
  v.right = RightVolume(v.volume, v.pan);
}

void Mixer::set_pan(int index, int pan) {
  MixerVoice& v = voices_[size_t(index)];
  v.pan = std::clamp(pan, 0, 255);
  v.left = LeftVolume(v.volume, v.pan);
  v.right = RightVolume(v.volume, v.pan);
}

void Mixer::set_frequency(int index, int frequency, int rate) {
  MixerVoice& v = voices_[size_t(index)];
  v.frequency = frequency;
  v.speed = FrequencyToStep(frequency, rate);
}

void Mixer::mix(std::span<float> out) {
  const int frames = int(out.size() / 2);
  for (int i = 0; i < kMixedVoices; ++i)
    if (voices_[size_t(i)].sample) MixVoice(voices_[size_t(i)], out.data(), frames);
}

namespace {
constexpr size_t kBlockFrames = 1024;
}

SongState::SongState(const Song& s, int r)
    : song(s), rate(r), mixer(), engine(s, mixer, r), block(kBlockFrames * 2) {}

size_t render(SongState& st, std::span<int16_t> out) {
  const size_t frames = out.size() / 2;
  size_t mixed = 0;
  while (mixed < frames && !st.wrapped) {
    const size_t chunk = std::min(frames - mixed, kBlockFrames);
    std::fill_n(st.block.begin(), chunk * 2, 0.0f);
    size_t done = 0;
    while (done < chunk) {
      if (st.samples_left == 0) {
        if (st.stop_at_wrap && st.engine.wrap_pending()) {
          st.wrapped = true;
          break;
        }
        const bool row_start = st.engine.tick_counter() == 0;
        st.engine.tick();
        if (row_start && st.on_row)
          st.on_row(st.on_row_user, st.samples_played, st.engine.order(), st.engine.row());
        st.samples_left = st.engine.samples_per_tick();
      }
      const size_t n = std::min(size_t(st.samples_left), chunk - done);
      st.mixer.mix(std::span<float>(st.block.data() + 2 * done, 2 * n));
      st.samples_played += int64_t(n);
      st.samples_left -= int(n);
      done += n;
    }
    ConvertToInt16(std::span<const float>(st.block.data(), 2 * done), out.subspan(2 * mixed, 2 * done));
    mixed += done;
  }
  std::fill(out.begin() + std::ptrdiff_t(2 * mixed), out.end(), int16_t(0));
  return mixed;
}

namespace {
// Clip, then round half to even with the 1.5 x 2^23 trick: what nearbyint
// gives in the default rounding mode, without its library call, and
// vectorisable. NaN reads as -32768.
inline int16_t RoundToInt16(float x) {
  const float clipped = x > 32767.0f ? 32767.0f : x > -32768.0f ? x : -32768.0f;
  return int16_t((clipped + 12582912.0f) - 12582912.0f);
}
}  // namespace

void ConvertToInt16(std::span<const float> in, std::span<int16_t> out) {
  const size_t n = std::min(in.size(), out.size());
  for (size_t i = 0; i < n; ++i)
    out[i] = RoundToInt16(in[i]);
}

}  // namespace mg
