#include "module/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
// GCC 12 warns inside its own AVX-512 headers (their "undefined" vectors)
// when they are inlined into a function with a target attribute.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#define MG_MIXER_AVX2 1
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

#if defined(MG_MIXER_AVX2)
// Products the compiler may not fuse into a multiply-add (AVX-512 has them,
// and a build for a newer CPU may enable them): the scalar loop rounds the
// product and the sum apart.
__attribute__((target("avx2"))) inline __m256 Product(__m256 x, __m256 y) {
  __m256 p = _mm256_mul_ps(x, y);
  asm("" : "+x"(p));
  return p;
}
__attribute__((target("avx512f,avx512bw"))) inline __m512 Product(__m512 x, __m512 y) {
  __m512 p = _mm512_mul_ps(x, y);
  asm("" : "+v"(p));
  return p;
}

// Eight frames at a time of a voice at constant gain, on CPUs with AVX2:
// the same operations in the same order as the scalar loop, lane by lane,
// so the sums are bit-identical. Returns the frames
// done; the caller finishes the rest.
__attribute__((target("avx2"))) int MixEightsAvx2(int64_t* position_io, int64_t dir_step,
                                                  const int16_t* d, float* out, int frames,
                                                  float gl, float gr) {
  int64_t position = *position_io;
  // Positions of frames 0..3 and 4..7 of a group, 64 bits each.
  __m256i p_low = _mm256_setr_epi64x(position, position + dir_step, position + 2 * dir_step,
                                     position + 3 * dir_step);
  __m256i p_high = _mm256_add_epi64(p_low, _mm256_set1_epi64x(4 * dir_step));
  const __m256i advance = _mm256_set1_epi64x(8 * dir_step);
  // Low halves to lanes 0..3, high halves to lanes 4..7 of each 128-bit side.
  const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const __m256 scale = _mm256_set1_ps(kFractionScale);
  const __m256 gains = _mm256_setr_ps(gl, gr, gl, gr, gl, gr, gl, gr);
  int k = 0;
  for (; k + 8 <= frames; k += 8) {
    const __m256i a_halves = _mm256_permutevar8x32_epi32(p_low, split);
    const __m256i b_halves = _mm256_permutevar8x32_epi32(p_high, split);
    const __m256i fraction = _mm256_permute2x128_si256(a_halves, b_halves, 0x20);
    const __m256i index = _mm256_permute2x128_si256(a_halves, b_halves, 0x31);
    p_low = _mm256_add_epi64(p_low, advance);
    p_high = _mm256_add_epi64(p_high, advance);
    // Each point and the next in one 32-bit load: low half a, high half b.
    const __m256i pairs = _mm256_i32gather_epi32(reinterpret_cast<const int*>(d), index, 2);
    const __m256 a = _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 16));
    const __m256 b = _mm256_cvtepi32_ps(_mm256_srai_epi32(pairs, 16));
    const __m256 f = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(fraction, 1)), scale);
    const __m256 s = _mm256_add_ps(a, Product(f, _mm256_sub_ps(b, a)));
    // s0 s0 s1 s1 | s4 s4 s5 s5 and s2 s2 s3 s3 | s6 s6 s7 s7, into frame order.
    const __m256 lo = _mm256_unpacklo_ps(s, s), hi = _mm256_unpackhi_ps(s, s);
    const __m256 first = _mm256_permute2f128_ps(lo, hi, 0x20);
    const __m256 second = _mm256_permute2f128_ps(lo, hi, 0x31);
    float* o = out + 2 * k;
    _mm256_storeu_ps(o, _mm256_add_ps(_mm256_loadu_ps(o), Product(first, gains)));
    _mm256_storeu_ps(o + 8, _mm256_add_ps(_mm256_loadu_ps(o + 8), Product(second, gains)));
  }
  *position_io = position + int64_t(k) * dir_step;
  return k;
}

// Sixteen frames at a time on CPUs with AVX-512, as MixEightsAvx2.
//
// Where the sixteen frames' points lie within 32 samples of the data (a step
// below 29/15 of a sample, and the data long enough), one load and a word
// permute fetch them; otherwise a gather.
__attribute__((target("avx512f,avx512bw"))) int MixSixteensAvx512(
    int64_t* position_io, int64_t dir_step, const int16_t* d, size_t d_size, float* out,
    int frames, float gl, float gr) {
  int64_t position = *position_io;
  const bool near_steps = (dir_step < 0 ? -dir_step : dir_step) <= (int64_t(29) << 32) / 15;
  // The lowest point of a group: its first frame's going forward, its last
  // going backward.
  const int64_t lowest_frame = dir_step < 0 ? 15 : 0;
  const __m512i word_pair = _mm512_set1_epi32(0x10000);
  __m512i p_low = _mm512_setr_epi64(position, position + dir_step, position + 2 * dir_step,
                                    position + 3 * dir_step, position + 4 * dir_step,
                                    position + 5 * dir_step, position + 6 * dir_step,
                                    position + 7 * dir_step);
  __m512i p_high = _mm512_add_epi64(p_low, _mm512_set1_epi64(8 * dir_step));
  const __m512i advance = _mm512_set1_epi64(16 * dir_step);
  const __m512 scale = _mm512_set1_ps(kFractionScale);
  const __m512 gains =
      _mm512_setr_ps(gl, gr, gl, gr, gl, gr, gl, gr, gl, gr, gl, gr, gl, gr, gl, gr);
  // From s0 s0 s1 s1 | s4 s4 s5 s5 | s8 .. | s12 .. (lo) and s2 s2 s3 s3 | ..
  // (hi) the frames in order.
  const __m512i first_order =
      _mm512_setr_epi32(0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21, 22, 23);
  const __m512i second_order =
      _mm512_setr_epi32(8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15, 28, 29, 30, 31);
  int k = 0;
  for (; k + 16 <= frames; k += 16) {
    const __m512i fraction = _mm512_inserti64x4(
        _mm512_castsi256_si512(_mm512_cvtepi64_epi32(p_low)), _mm512_cvtepi64_epi32(p_high), 1);
    const __m512i index = _mm512_inserti64x4(
        _mm512_castsi256_si512(_mm512_cvtepi64_epi32(_mm512_srai_epi64(p_low, 32))),
        _mm512_cvtepi64_epi32(_mm512_srai_epi64(p_high, 32)), 1);
    p_low = _mm512_add_epi64(p_low, advance);
    p_high = _mm512_add_epi64(p_high, advance);
    const int64_t base = (position + (int64_t(k) + lowest_frame) * dir_step) >> 32;
    __m512i pairs;
    if (near_steps && base >= 0 && uint64_t(base) + 32 <= d_size) {
      // Offsets 0..30 from the base: word 2j of the index is the offset,
      // word 2j + 1 the offset + 1, so each 32-bit lane gets its pair.
      const __m512i offset = _mm512_sub_epi32(index, _mm512_set1_epi32(int32_t(base)));
      const __m512i words =
          _mm512_add_epi32(_mm512_or_si512(offset, _mm512_slli_epi32(offset, 16)), word_pair);
      pairs = _mm512_permutexvar_epi16(words, _mm512_loadu_si512(d + base));
    } else {
      pairs = _mm512_i32gather_epi32(index, reinterpret_cast<const int*>(d), 2);
    }
    const __m512 a = _mm512_cvtepi32_ps(_mm512_srai_epi32(_mm512_slli_epi32(pairs, 16), 16));
    const __m512 b = _mm512_cvtepi32_ps(_mm512_srai_epi32(pairs, 16));
    const __m512 f = _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_srli_epi32(fraction, 1)), scale);
    const __m512 s = _mm512_add_ps(a, Product(f, _mm512_sub_ps(b, a)));
    const __m512 lo = _mm512_unpacklo_ps(s, s), hi = _mm512_unpackhi_ps(s, s);
    const __m512 first = _mm512_permutex2var_ps(lo, first_order, hi);
    const __m512 second = _mm512_permutex2var_ps(lo, second_order, hi);
    float* o = out + 2 * k;
    _mm512_storeu_ps(o, _mm512_add_ps(_mm512_loadu_ps(o), Product(first, gains)));
    _mm512_storeu_ps(o + 16, _mm512_add_ps(_mm512_loadu_ps(o + 16), Product(second, gains)));
  }
  *position_io = position + int64_t(k) * dir_step;
  return k;
}

const bool kHasAvx512 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}();

const bool kHasAvx2 = [] {
  __builtin_cpu_init();  // may run before the library's own initialiser
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// The inner loop, one instantiation per (ramp, direction) so neither test
// sits in the body. Index: bit 0 ramp running, bit 1 backward.
template <bool kRamp, bool kBackward>
void MixSpan(MixerVoice& v, const int16_t* d, [[maybe_unused]] size_t d_size, float* out,
             int frames) {
  int64_t position = v.position;
  const int64_t step = int64_t(v.speed);
  float gl = v.gain_left, gr = v.gain_right;
  const float dl = v.delta_left, dr = v.delta_right;
  int k = 0;
#if defined(MG_MIXER_AVX2)
  if constexpr (!kRamp) {
    const int64_t dir_step = kBackward ? -step : step;
    if (kHasAvx512 && frames >= 16)
      k = MixSixteensAvx512(&position, dir_step, d, d_size, out, frames, gl, gr);
    if (kHasAvx2 && frames - k >= 8)
      k += MixEightsAvx2(&position, dir_step, d, out + 2 * k, frames - k, gl, gr);
  }
#endif
#if defined(__SSE2__)
  {
    // Four frames at a time: one scalar load per point pair, the arithmetic
    // four wide, in the scalar loop's order so the sums are bit-identical.
    // A ramp's gains still step frame by frame, added up one at a time.
    const int64_t dir_step = kBackward ? -step : step;
    const __m128 scale = _mm_set1_ps(kFractionScale);
    __m128 gains = _mm_setr_ps(gl, gr, gl, gr);
    __m128 gains_later = gains;
    for (; k + 4 <= frames; k += 4) {
      if constexpr (kRamp) {
        const float gl1 = gl + dl, gr1 = gr + dr, gl2 = gl1 + dl, gr2 = gr1 + dr;
        const float gl3 = gl2 + dl, gr3 = gr2 + dr;
        gains = _mm_setr_ps(gl, gr, gl1, gr1);
        gains_later = _mm_setr_ps(gl2, gr2, gl3, gr3);
        gl = gl3 + dl;
        gr = gr3 + dr;
      }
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
      _mm_storeu_ps(o + 4,
                    _mm_add_ps(_mm_loadu_ps(o + 4), _mm_mul_ps(_mm_unpackhi_ps(s, s), gains_later)));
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

using SpanMixer = void (*)(MixerVoice&, const int16_t*, size_t, float*, int);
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
    if (!ramp && v.gain_left == 0 && v.gain_right == 0) {
      // Silent: adding s x 0 changes no sum (a sum never holds -0), so only
      // the position moves, by the same steps.
      const int64_t travel = int64_t(n) * int64_t(v.speed);
      v.position += v.backward ? -travel : travel;
    } else {
      kSpanMixers[size_t(ramp) | size_t(v.backward) << 1](v, s.data.data(), s.data.size(),
                                                          out + 2 * done, n);
    }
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
  size_t i = 0;
#if defined(__SSE2__)
  // Eight at a time, the same steps: max(x, -32768) gives -32768 for NaN as
  // the scalar test does; the rounded values are integers in range, so the
  // truncating conversion and the saturating pack change nothing.
  const __m128 low = _mm_set1_ps(-32768.0f), high = _mm_set1_ps(32767.0f);
  const __m128 magic = _mm_set1_ps(12582912.0f);
  for (; i + 8 <= n; i += 8) {
    __m128 a = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(&in[i]), low), high);
    __m128 b = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(&in[i + 4]), low), high);
    a = _mm_sub_ps(_mm_add_ps(a, magic), magic);
    b = _mm_sub_ps(_mm_add_ps(b, magic), magic);
    const __m128i packed = _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&out[i]), packed);
  }
#endif
  for (; i < n; ++i) out[i] = RoundToInt16(in[i]);
}

}  // namespace mg
