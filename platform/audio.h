// Audio output in the shape the module player drives: the caller owns a ring
// of interleaved 16-bit stereo frames, the device plays it in an endless loop
// from its start, and the caller refills the part already played, steered by
// the play position. Backends: SDL2 audio, a silent device on the real clock
// (no sound device, but the song still advances and ends) and a virtual
// device on a clock the caller moves, which records what it plays.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace mg {

struct AudioFormat {
  int rate = 44100;
  int channels = 2;
  int bits = 16;
};

// The only format the devices accept.
bool IsSupportedAudioFormat(const AudioFormat& format);

constexpr int kAudioRate = 44100;
constexpr int kAudioFrameBytes = 4;  // one stereo frame of two 16-bit samples

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Plays ring (left, right, left, right, ...) in a loop from its first frame,
  // with the position back at 0; a playing device is stopped first. The ring
  // must outlive stop(). False for an empty ring, an odd sample count or a
  // format other than the supported one.
  virtual bool start(std::span<int16_t> ring) = 0;
  // Bytes played since start(), never wrapped: frames x 4. Frozen by stop();
  // 0 before the first start. Safe from any thread.
  virtual uint64_t position_bytes() const = 0;
  // Stops playing; the ring is no longer read once this returns.
  virtual void stop() = 0;
  virtual const char* name() const = 0;
  // Called by the writer after it refilled part of the ring, so the reader
  // that plays it later sees the new samples (a device that reads on
  // another thread orders its reads after this).
  virtual void published() {}
};

// The default SDL2 output. A device that discards (SDL's dummy driver) counts
// as a real one: it consumes the ring at its own pace.
class SdlAudioDevice final : public AudioDevice {
 public:
  // Opens the output paused; nullptr with *error set when it cannot.
  static std::unique_ptr<SdlAudioDevice> Open(const AudioFormat& format, std::string* error);
  ~SdlAudioDevice() override;
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

  bool start(std::span<int16_t> ring) override;
  uint64_t position_bytes() const override;
  void stop() override;
  const char* name() const override { return name_.c_str(); }
  void published() override;

 private:
  SdlAudioDevice() = default;
  static void Callback(void* self, uint8_t* stream, int length);

  uint32_t device_ = 0;
  std::string name_;
  // Set by start() while the device is paused; SDL's pause/unpause takes the
  // lock its audio thread holds around the callback, which publishes them.
  const int16_t* ring_ = nullptr;
  uint64_t ring_frames_ = 0;
  // Frames handed to SDL. Written by the callback (release, after its reads
  // of the ring) and reset by start() while paused; read by position_bytes()
  // on any thread (acquire), so a caller that refills what the position has
  // passed never writes under the callback's reads. published() adds 0 to it
  // with release and the callback loads it with acquire, so a block refilled
  // one ring ago is seen whole when the callback reads it again.
  std::atomic<uint64_t> frames_{0};
};

// Plays nothing; the position follows std::chrono::steady_clock from start()
// at 44100 frames a second.
class SilentAudioDevice final : public AudioDevice {
 public:
  explicit SilentAudioDevice(const AudioFormat& format = {}) : format_(format) {}

  bool start(std::span<int16_t> ring) override;
  uint64_t position_bytes() const override;
  void stop() override;
  const char* name() const override { return "silent"; }

 private:
  AudioFormat format_;
  // Written by start()/stop() on the controlling thread; read by
  // position_bytes() on any thread. running_ is stored last (release) and
  // loaded first (acquire), so the start time or the frozen count it guards
  // is the one that goes with it.
  std::atomic<int64_t> start_ns_{0};
  std::atomic<uint64_t> stopped_frames_{0};
  std::atomic<bool> running_{false};
};

// A device whose position is whatever the caller last set, and which records
// every frame it passes over, read from the ring as it stands at that moment.
class VirtualAudioDevice final : public AudioDevice {
 public:
  explicit VirtualAudioDevice(const AudioFormat& format = {}) : format_(format) {}

  // Also clears the recording.
  bool start(std::span<int16_t> ring) override;
  uint64_t position_bytes() const override;
  void stop() override;
  const char* name() const override { return "virtual"; }

  // Moves the play position to frames since start, recording the frames in
  // between on the calling thread. Ignored while stopped and for moves
  // backwards. A move of more than the ring reads parts the caller has not
  // refilled yet, as a real device running that far ahead would.
  void set_position_frames(uint64_t frames);
  uint64_t position_frames() const { return position_bytes() / kAudioFrameBytes; }

  // Interleaved stereo samples played since start(). Controlling thread only.
  const std::vector<int16_t>& recorded() const { return recorded_; }

 private:
  AudioFormat format_;
  std::span<const int16_t> ring_;
  std::vector<int16_t> recorded_;
  // Written by set_position_frames() and start() (release, after the
  // recording's reads of the ring); read by position_bytes() on any thread
  // (acquire), as for the SDL device.
  std::atomic<uint64_t> frames_{0};
};

// SDL audio when it opens, else the silent device with *note set to a
// one-line reason for stderr. nullptr (and *note set) only for a format no
// device accepts.
std::unique_ptr<AudioDevice> OpenAudioOutput(std::string* note, const AudioFormat& format = {});

// 16-bit PCM WAV of interleaved samples (stereo unless told). False for a
// sample count that is not whole frames, a rate <= 0, 1 or 2 channels not
// given, data too large for the header, or a write that fails.
bool WriteWav(const std::string& path, std::span<const int16_t> samples, int rate = kAudioRate,
              int channels = 2);

}  // namespace mg
