/*
 * Plays a ring of interleaved 16-bit stereo frames through one of three outputs, and writes
 * samples to WAV files. The SDL device copies from the ring in its callback, the silent one
 * derives its position from the steady clock, and the virtual one moves only when told, recording
 * what it passes. Positions count on from start() without wrapping at the ring's end; ReadRing
 * does the wrapping. The SDL and virtual devices keep a view of the ring, not a copy, so it must
 * stay alive until stop().
 */
#include "platform/audio.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>

namespace mg {

static_assert(std::atomic<uint64_t>::is_always_lock_free, "the callback path must not lock");
static_assert(std::atomic<int64_t>::is_always_lock_free);

namespace {

// At 44100 Hz this is about 23 ms of sound per callback, the step in which the SDL position
// advances.
constexpr int kSdlBufferFrames = 1024;

// Two values make a frame, so an odd count would leave half a frame at the wrap; an empty ring
// would make ReadRing divide by zero.
bool IsPlayableRing(std::span<const int16_t> ring) {
  return !ring.empty() && ring.size() % 2 == 0;
}

// Copies frames of the ring from frame `from` on, wrapping as often as needed.
// On the callback path: no allocation.
void ReadRing(const int16_t* ring, uint64_t ring_frames, uint64_t from, int16_t* out,
              uint64_t frames) {
  // With a ring of 1000 frames, reading 300 from position 2900 copies 100 frames from ring frame
  // 900, then 200 from frame 0.
  uint64_t at = from % ring_frames;
  while (frames > 0) {
    const uint64_t n = std::min(frames, ring_frames - at);
    std::memcpy(out, ring + at * 2, size_t(n) * kAudioFrameBytes);
    out += n * 2;
    frames -= n;
    at = 0;
  }
}

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Exact frames in ns nanoseconds, without overflowing the product.
uint64_t FramesInNanoseconds(int64_t ns) {
  // The cast below would turn a negative span into a huge count.
  if (ns <= 0) return 0;
  constexpr uint64_t kSecond = 1'000'000'000;
  const uint64_t u = uint64_t(ns);
  // The remainder is below one second, so its product with the rate fits in 64 bits. For 1.5 s at
  // 44100 Hz: 44100 + 22050 = 66150 frames.
  return u / kSecond * kAudioRate + u % kSecond * kAudioRate / kSecond;
}

std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace

bool IsSupportedAudioFormat(const AudioFormat& format) {
  return format.rate == kAudioRate && format.channels == 2 && format.bits == 16;
}

// --- SDL ---

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::Open(const AudioFormat& format,
                                                     std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = OneLine(why);
    return nullptr;
  };
  if (!IsSupportedAudioFormat(format)) return fail("unsupported audio format");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail(SDL_GetError());

  std::unique_ptr<SdlAudioDevice> device(new SdlAudioDevice());
  SDL_AudioSpec want{};
  want.freq = format.rate;
  want.format = AUDIO_S16SYS;
  want.channels = Uint8(format.channels);
  want.samples = kSdlBufferFrames;
  want.callback = &SdlAudioDevice::Callback;
  // The callback keeps this raw address, so the object must stay where it is; moving the
  // unique_ptr does not move it.
  want.userdata = device.get();
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the hardware takes.
  device->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device->device_ == 0) {
    // Copied before the subsystem shuts down, since later SDL calls may replace the error text.
    std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return fail(why);
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  device->name_ = std::string("sdl:") + (driver ? driver : "?");
  return device;
}

SdlAudioDevice::~SdlAudioDevice() {
  // After a failed open the subsystem has already been released, and a second quit would unbalance
  // SDL's count.
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioDevice::start(std::span<int16_t> ring) {
  // Pausing first keeps the callback away from the ring pointer and count while they are replaced.
  // A rejected ring therefore leaves the device stopped.
  stop();
  if (!IsPlayableRing(ring)) return false;
  ring_ = ring.data();
  ring_frames_ = ring.size() / 2;
  frames_.store(0, std::memory_order_relaxed);
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

// Counts frames handed to SDL, which run ahead of what is heard by whatever is still buffered.
uint64_t SdlAudioDevice::position_bytes() const {
  return frames_.load(std::memory_order_acquire) * kAudioFrameBytes;
}

void SdlAudioDevice::stop() {
  // Returns only once the callback is out and will not be called again.
  SDL_PauseAudioDevice(device_, 1);
}

// Adding 0 leaves the count alone but releases the writer's earlier ring writes to the callback's
// acquire load.
void SdlAudioDevice::published() { frames_.fetch_add(0, std::memory_order_release); }

void SdlAudioDevice::Callback(void* self, uint8_t* stream, int length) {
  auto* device = static_cast<SdlAudioDevice*>(self);
  const uint64_t frames = uint64_t(length) / kAudioFrameBytes;
  // Called only between start() and stop(), so the ring is set; and only
  // here does the count move while playing.
  const uint64_t at = device->frames_.load(std::memory_order_acquire);
  ReadRing(device->ring_, device->ring_frames_, at, reinterpret_cast<int16_t*>(stream), frames);
  // Silences a trailing partial frame; a length that is a multiple of the frame size clears
  // nothing.
  std::memset(stream + frames * kAudioFrameBytes, 0, size_t(length) - frames * kAudioFrameBytes);
  // An add rather than a store keeps the writer's published() in the chain
  // of modifications the next callback's acquire load synchronises with.
  device->frames_.fetch_add(frames, std::memory_order_release);
}

// --- silent ---

bool SilentAudioDevice::start(std::span<int16_t> ring) {
  stop();
  if (!IsSupportedAudioFormat(format_) || !IsPlayableRing(ring)) return false;
  // Stored before the release of running_, so a reader that sees the device running also sees this
  // start time.
  start_ns_.store(SteadyNanoseconds(), std::memory_order_relaxed);
  running_.store(true, std::memory_order_release);
  return true;
}

uint64_t SilentAudioDevice::position_bytes() const {
  if (!running_.load(std::memory_order_acquire)) {
    return stopped_frames_.load(std::memory_order_relaxed) * kAudioFrameBytes;
  }
  const int64_t since = SteadyNanoseconds() - start_ns_.load(std::memory_order_relaxed);
  return FramesInNanoseconds(since) * kAudioFrameBytes;
}

void SilentAudioDevice::stop() {
  if (!running_.load(std::memory_order_relaxed)) return;
  // Measured while running_ is still true, so the value comes from the clock. It must be stored
  // before the flag clears, or a reader could find the device stopped with an old count.
  stopped_frames_.store(position_bytes() / kAudioFrameBytes, std::memory_order_relaxed);
  running_.store(false, std::memory_order_release);
}

// --- virtual ---

bool VirtualAudioDevice::start(std::span<int16_t> ring) {
  stop();
  if (!IsSupportedAudioFormat(format_) || !IsPlayableRing(ring)) return false;
  ring_ = ring;
  // Cleared together with the count, so frame n of the recording is the frame played at position
  // n.
  recorded_.clear();
  frames_.store(0, std::memory_order_release);
  return true;
}

uint64_t VirtualAudioDevice::position_bytes() const {
  return frames_.load(std::memory_order_acquire) * kAudioFrameBytes;
}

// Without a ring set_position_frames does nothing, while the last position and the recording stay
// readable.
void VirtualAudioDevice::stop() { ring_ = {}; }

void VirtualAudioDevice::set_position_frames(uint64_t frames) {
  const uint64_t at = frames_.load(std::memory_order_relaxed);
  // Time never runs backwards. Going from 100 to 350 appends 250 frames, or 500 values, as the
  // ring holds them at this moment.
  if (ring_.empty() || frames <= at) return;
  const uint64_t count = frames - at;
  const size_t old_size = recorded_.size();
  recorded_.resize(old_size + size_t(count) * 2);
  ReadRing(ring_.data(), ring_.size() / 2, at, recorded_.data() + old_size, count);
  frames_.store(frames, std::memory_order_release);
}

// --- selection ---

std::unique_ptr<AudioDevice> OpenAudioOutput(std::string* note, const AudioFormat& format) {
  if (!IsSupportedAudioFormat(format)) {
    if (note) *note = "audio: unsupported format (only 44100 Hz, 16-bit, stereo)";
    return nullptr;
  }
  std::string error;
  // A failure here ends in the silent device, so only an unsupported format yields null.
  if (auto sdl = SdlAudioDevice::Open(format, &error)) return sdl;
  if (note) *note = "audio: no sound device (" + error + "), playing silently";
  return std::make_unique<SilentAudioDevice>(format);
}

// --- WAV ---

namespace {

void Put16(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
  Put16(at, value & 0xFFFF);
  Put16(at + 2, value >> 16);
}

}  // namespace

// Arguments are checked before the file is opened, so a refused call leaves an existing file
// untouched; a failed write can leave a partial one.
bool WriteWav(const std::string& path, std::span<const int16_t> samples, int rate, int channels) {
  constexpr uint32_t kHeaderBytes = 44;
  if ((channels != 1 && channels != 2) || samples.size() % size_t(channels) != 0 || rate <= 0)
    return false;
  const uint32_t frame_bytes = 2 * uint32_t(channels);
  const uint64_t data_bytes = uint64_t(samples.size()) * 2;
  // The RIFF size field holds 36 + data_bytes in 32 bits, so the data may take at most 4294967259
  // bytes.
  if (data_bytes > std::numeric_limits<uint32_t>::max() - (kHeaderBytes - 8)) return false;
  if (uint64_t(rate) * frame_bytes > std::numeric_limits<uint32_t>::max()) return false;

  std::array<uint8_t, kHeaderBytes> header{};
  std::memcpy(&header[0], "RIFF", 4);
  Put32(&header[4], uint32_t(kHeaderBytes - 8 + data_bytes));
  std::memcpy(&header[8], "WAVEfmt ", 8);
  Put32(&header[16], 16);  // fmt chunk size
  Put16(&header[20], 1);   // PCM
  Put16(&header[22], uint16_t(channels));
  Put32(&header[24], uint32_t(rate));
  Put32(&header[28], uint32_t(rate) * frame_bytes);  // bytes per second
  Put16(&header[32], uint16_t(frame_bytes));         // block align
  Put16(&header[34], 16);                                 // bits per sample
  std::memcpy(&header[36], "data", 4);
  Put32(&header[40], uint32_t(data_bytes));

  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
  // Little-endian whatever the host order, a chunk at a time.
  std::array<uint8_t, 8192> chunk;
  for (size_t i = 0; ok && i < samples.size();) {
    const size_t n = std::min(samples.size() - i, chunk.size() / 2);
    for (size_t k = 0; k < n; ++k) Put16(&chunk[k * 2], uint16_t(samples[i + k]));
    ok = std::fwrite(chunk.data(), 2, n, file) == n;
    i += n;
  }
  // The close comes first in the expression so that it happens even after a failed write, and an
  // error while flushing also gives false.
  return std::fclose(file) == 0 && ok;
}

}  // namespace mg
