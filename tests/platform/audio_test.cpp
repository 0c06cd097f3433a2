// The audio devices: play position, what they read from the ring, refusals,
// and the WAV writer.

#include "platform/audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <unistd.h>

namespace mg {
namespace {

using std::chrono::steady_clock;

// A distinct value for each sample: generation, frame and side.
int16_t Sample(int generation, uint64_t frame, int side) {
  // With generation 1 the values run from 1000 up, so no sample is 0, and the disk driver test
  // relies on that to tell the ring from silence. Two generations stay apart only up to 500
  // frames: frame 499 of generation 1 ends at 1999 and generation 2 starts at 2000.
  return int16_t(generation * 1000 + int(frame) * 2 + side);
}

std::vector<int16_t> MakeRing(uint64_t frames, int generation = 1) {
  // Interleaved stereo: frame f takes elements f * 2 and f * 2 + 1, so the vector holds twice as
  // many samples as frames.
  std::vector<int16_t> ring(frames * 2);
  for (uint64_t f = 0; f < frames; ++f) {
    ring[f * 2] = Sample(generation, f, 0);
    ring[f * 2 + 1] = Sample(generation, f, 1);
  }
  return ring;
}

std::filesystem::path TempPath(const std::string& name) {
  // The process id keeps test processes that run at the same time from sharing a file.
  return std::filesystem::path(::testing::TempDir()) /
         (std::to_string(::getpid()) + "_" + name);
}

// Polls until pred holds; the bound only keeps a broken device from hanging.
template <typename Pred>
bool Eventually(Pred pred, std::chrono::seconds bound = std::chrono::seconds(10)) {
  const auto until = steady_clock::now() + bound;
  // The predicate runs before the deadline is looked at, so it is tried at least once. Callers may
  // also use it to inspect every reading, not only the last.
  while (!pred()) {
    if (steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(VirtualAudioDevice, RecordsTheRingInPlayOrderAcrossWrapsAndSeesLaterWrites) {
  constexpr uint64_t kRingFrames = 8;
  std::vector<int16_t> ring = MakeRing(kRingFrames, 1);
  VirtualAudioDevice device;
  EXPECT_EQ(device.position_bytes(), 0u);
  device.set_position_frames(5);  // not started: no effect
  EXPECT_EQ(device.position_bytes(), 0u);
  ASSERT_TRUE(device.start(ring));

  // Uneven steps: within the ring, onto its end, across it, a standstill and
  // more than a whole ring at once.
  const uint64_t kFirstSteps[] = {3, 5, 0, 6, 1, 19};
  uint64_t at = 0;
  // The targets are 3, 8, 8, 14, 15 and 34. The last step starts at ring index 15 % 8 = 7 and
  // takes 19 frames, passing the ring's end three times.
  for (uint64_t step : kFirstSteps) {
    at += step;
    device.set_position_frames(at);
    // A frame is two 16-bit samples, hence 4 bytes.
    EXPECT_EQ(device.position_bytes(), at * 4) << at;
  }
  // An ASSERT, because the loop below indexes up to this size.
  ASSERT_EQ(device.recorded().size(), at * 2);
  for (uint64_t f = 0; f < at; ++f) {
    ASSERT_EQ(device.recorded()[f * 2], Sample(1, f % kRingFrames, 0)) << f;
    ASSERT_EQ(device.recorded()[f * 2 + 1], Sample(1, f % kRingFrames, 1)) << f;
  }

  // The caller refills the ring; what is played from now on is the new data,
  // what was played before stays as it was.
  const uint64_t refill_at = at;
  std::vector<int16_t> next = MakeRing(kRingFrames, 2);
  // The new samples go into the storage the device was started on. Replacing the vector's buffer
  // instead would not show whether the device sees later writes.
  std::copy(next.begin(), next.end(), ring.begin());
  const uint64_t kLaterSteps[] = {2, 7, 4};
  // Playing resumes at frame 34, ring index 34 % 8 = 2, so the first refilled sample recorded is
  // 2004. The targets are 36, 43 and 47, which cross the ring's end again.
  for (uint64_t step : kLaterSteps) device.set_position_frames(at += step);
  ASSERT_EQ(device.recorded().size(), at * 2);
  for (uint64_t f = 0; f < at; ++f) {
    const int generation = f < refill_at ? 1 : 2;
    ASSERT_EQ(device.recorded()[f * 2], Sample(generation, f % kRingFrames, 0)) << f;
    ASSERT_EQ(device.recorded()[f * 2 + 1], Sample(generation, f % kRingFrames, 1)) << f;
  }
}

TEST(VirtualAudioDevice, NeverMovesBackAndRestartsFromTheTop) {
  std::vector<int16_t> ring = MakeRing(4);
  VirtualAudioDevice device;
  ASSERT_TRUE(device.start(ring));
  device.set_position_frames(6);
  // A target behind the position is ignored: the position stays at 6 and the record at 6 frames,
  // 12 samples, with nothing dropped or recorded twice.
  device.set_position_frames(2);
  EXPECT_EQ(device.position_frames(), 6u);
  EXPECT_EQ(device.recorded().size(), 12u);

  device.stop();
  device.set_position_frames(9);
  EXPECT_EQ(device.position_frames(), 6u) << "stopped devices stand still";

  // Stopping keeps the position and it is start() that resets it, together with the record.
  ASSERT_TRUE(device.start(ring));
  EXPECT_EQ(device.position_bytes(), 0u);
  EXPECT_TRUE(device.recorded().empty());
  device.set_position_frames(1);
  EXPECT_EQ(device.recorded(), (std::vector<int16_t>{Sample(1, 0, 0), Sample(1, 0, 1)}));
}

TEST(SilentAudioDevice, FollowsTheRealClockAtTheOutputRateAndStopsAtStop) {
  std::vector<int16_t> ring = MakeRing(16);
  SilentAudioDevice device;
  EXPECT_EQ(device.position_bytes(), 0u);

  const auto before_start = steady_clock::now();
  ASSERT_TRUE(device.start(ring));
  const auto after_start = steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const auto before_read = steady_clock::now();
  const uint64_t bytes = device.position_bytes();
  const auto after_read = steady_clock::now();

  // Bracketed by readings of the same clock taken around the calls, so a
  // slow machine widens the window instead of failing the test.
  auto frames_in = [](steady_clock::duration d) {
    return std::chrono::duration<double>(d).count() * kAudioRate;
  };
  EXPECT_EQ(bytes % 4, 0u);
  // The device took its start time somewhere inside start() and its reading somewhere inside
  // position_bytes(). The shortest possible play time therefore runs from after_start to
  // before_read, the longest from before_start to after_read. One frame of slack on each side
  // covers rounding to whole frames.
  EXPECT_GE(double(bytes / 4), frames_in(before_read - after_start) - 1);
  EXPECT_LE(double(bytes / 4), frames_in(after_read - before_start) + 1);

  device.stop();
  const uint64_t stopped = device.position_bytes();
  // The clock runs on between the reading above and stop(), so the frozen position may be later
  // than that reading but not earlier.
  EXPECT_GE(stopped, bytes);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(device.position_bytes(), stopped);
}

TEST(OpenAudioOutput, OpensADeviceWhosePositionRisesAndFreezesAtStop) {
  std::string note;
  std::unique_ptr<AudioDevice> device = OpenAudioOutput(&note);
  ASSERT_NE(device, nullptr) << note;
  ASSERT_NE(device->name(), nullptr);
  EXPECT_STRNE(device->name(), "");
  EXPECT_EQ(note.find('\n'), std::string::npos);

  std::vector<int16_t> ring = MakeRing(1000);
  ASSERT_TRUE(device->start(ring)) << device->name();
  uint64_t last = 0;
  bool monotonic = true;
  const bool moved = Eventually([&] {
    const uint64_t now = device->position_bytes();
    // Each poll is checked against the one before, so a single step back or a position inside a
    // frame is remembered even if later readings look right.
    monotonic = monotonic && now >= last && now % 4 == 0;
    last = now;
    return now >= 3 * 1000 * 4;  // past the ring's end, more than once
  });
  // EXPECT rather than ASSERT, so that a failure still reaches stop(). The ring is declared after
  // the device and is destroyed before it.
  EXPECT_TRUE(moved) << device->name() << " stood at " << last;
  EXPECT_TRUE(monotonic) << device->name();

  device->stop();
  const uint64_t stopped = device->position_bytes();
  EXPECT_GE(stopped, last);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(device->position_bytes(), stopped) << device->name();
}

// Sets environment variables for the scope and restores them after.
class ScopedEnv {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    // The old value is copied before setenv(), which may invalidate the pointer from getenv(). The
    // flag tells an unset variable from one set to an empty string.
    saved_.push_back({name, old != nullptr, old ? old : ""});
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    // Newest first, so a name set twice ends at its first value: with x replaced by y and then z,
    // the saved values are x and y, and undoing y before x leaves x.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had) ::setenv(it->name.c_str(), it->value.c_str(), 1);
      else ::unsetenv(it->name.c_str());
    }
  }

 private:
  struct Saved {
    std::string name;
    bool had;
    std::string value;
  };
  std::vector<Saved> saved_;
};

// SDL's disk driver writes what the callback hands over to a file, so the
// callback's reading of the ring (offsets, wrapping, byte counts) shows.
TEST(SdlAudioDevice, HandsTheRingToSdlInPlayOrder) {
  ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the driver is chosen at audio init";
  // Rings shorter than one SDL buffer and ones that do not divide it.
  for (uint64_t ring_frames : {7u, 1500u}) {
    // With 1024-frame buffers and a ring of 7, the second buffer starts at ring frame 1024 % 7 =
    // 2. With 1500, it takes the last 476 frames and then 548 from the top.
    SCOPED_TRACE(ring_frames);
    const std::filesystem::path out = TempPath("disk_audio_" + std::to_string(ring_frames));
    std::filesystem::remove(out);
    uint64_t played = 0;
    {
      // Declared before the device, so the variables are restored only after the device has
      // closed. The skip below also restores them on its way out.
      ScopedEnv env;
      env.set("SDL_AUDIODRIVER", "disk");
      env.set("SDL_DISKAUDIOFILE", out.c_str());
      // A delay of 1 ms per buffer lets the driver run faster than real time.
      env.set("SDL_DISKAUDIODELAY", "1");
      std::string error;
      std::unique_ptr<SdlAudioDevice> device = SdlAudioDevice::Open(AudioFormat{}, &error);
      if (!device) GTEST_SKIP() << "no disk audio driver: " << error;
      std::vector<int16_t> ring = MakeRing(ring_frames);
      ASSERT_TRUE(device->start(ring));
      EXPECT_TRUE(Eventually([&] { return device->position_bytes() >= 3 * 1024 * 4; }));
      device->stop();
      // Read after stop(), when the position no longer moves, so it is the full count of ring
      // frames to look for in the file.
      played = device->position_bytes() / 4;
    }  // closing the device closes the file

    std::ifstream in(out, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto* file = reinterpret_cast<const int16_t*>(bytes.data());
    const uint64_t file_frames = bytes.size() / 4;
    // SDL writes silence while the device is paused, before start() too; no
    // sample of the ring is 0, so the ring begins at the first non-zero frame.
    uint64_t lead = 0;
    while (lead < file_frames && file[lead * 2] == 0 && file[lead * 2 + 1] == 0) ++lead;
    EXPECT_EQ(lead % 1024, 0u) << "the ring starts on an SDL buffer";
    // The file may be longer than this, but not shorter, or the loop below would read past its
    // end.
    ASSERT_GE(file_frames, lead + played);
    const int16_t* samples = file + lead * 2;
    for (uint64_t f = 0; f < played; ++f) {
      ASSERT_EQ(samples[f * 2], Sample(1, f % ring_frames, 0)) << f;
      ASSERT_EQ(samples[f * 2 + 1], Sample(1, f % ring_frames, 1)) << f;
    }
    std::filesystem::remove(out);
  }
}

TEST(AudioDevices, RefuseOtherFormatsAndUnplayableRings) {
  // Each entry differs from 44100 Hz, 2 channels, 16 bits in one field only, so a check that
  // overlooked that field would let it through.
  const AudioFormat kBadFormats[] = {{44100, 1, 16}, {44100, 2, 8}, {44100, 2, 24}, {22050, 2, 16}};
  std::vector<int16_t> ring = MakeRing(8);
  for (const AudioFormat& format : kBadFormats) {
    SCOPED_TRACE(::testing::Message() << format.rate << " Hz " << format.channels << " ch "
                                      << format.bits << " bit");
    EXPECT_FALSE(IsSupportedAudioFormat(format));
    std::string note;
    EXPECT_EQ(OpenAudioOutput(&note, format), nullptr);
    EXPECT_FALSE(note.empty());
    std::string error;
    EXPECT_EQ(SdlAudioDevice::Open(format, &error), nullptr);
    EXPECT_FALSE(error.empty());
    // These two are built by a constructor, which returns nothing to signal a refusal, so a bad
    // format shows up at start() instead.
    SilentAudioDevice silent(format);
    EXPECT_FALSE(silent.start(ring));
    VirtualAudioDevice virtual_device(format);
    EXPECT_FALSE(virtual_device.start(ring));
    // A refused start() leaves the device as if never started, so moving it has no effect.
    virtual_device.set_position_frames(4);
    EXPECT_EQ(virtual_device.position_bytes(), 0u);
  }

  std::string note;
  std::unique_ptr<AudioDevice> opened = OpenAudioOutput(&note);
  ASSERT_NE(opened, nullptr) << note;
  SilentAudioDevice silent;
  VirtualAudioDevice virtual_device;
  // Five samples are two and a half stereo frames.
  std::vector<int16_t> empty, odd(5);
  for (AudioDevice* device : {opened.get(), static_cast<AudioDevice*>(&silent),
                              static_cast<AudioDevice*>(&virtual_device)}) {
    SCOPED_TRACE(device->name());
    EXPECT_FALSE(device->start(empty));
    EXPECT_FALSE(device->start(odd));
    // The same device has just refused two rings, so this also shows that a refusal does not block
    // a later valid start().
    EXPECT_TRUE(device->start(ring)) << "the supported format and a whole ring play";
    device->stop();
  }
}

struct WavFile {
  std::vector<uint8_t> bytes;
  uint32_t u32(size_t at) const {
    // WAV numbers are little-endian. The top byte is widened to unsigned first, since a byte of
    // 0x80 or more shifted by 24 would overflow int.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
  }
  uint16_t u16(size_t at) const { return uint16_t(bytes[at] | bytes[at + 1] << 8); }
  std::string tag(size_t at) const { return std::string(bytes.begin() + at, bytes.begin() + at + 4); }
};

WavFile ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, which the size check in the caller then
  // reports.
  return {std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})};
}

TEST(WriteWav, HeaderAndSamplesReadBack) {
  struct Case {
    std::vector<int16_t> samples;
    int rate;
    int channels = 2;
  };
  // The first case covers both ends of the sample range, and 0x1234 must be stored as 0x34, 0x12,
  // which exposes swapped bytes. Three samples are whole frames only because the last case is
  // mono.
  const Case kCases[] = {
      {{0, 1, -1, 32767, -32768, 0x1234}, 44100},
      {{}, 22050},
      // More than one write chunk.
      {MakeRing(5000), 48000},
      {{5, -7, 9}, 44100, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.samples.size() << " samples at " << c.rate << ", "
                                      << c.channels << " channels");
    const auto path = TempPath("write_wav.wav");
    ASSERT_TRUE(WriteWav(path.string(), c.samples, c.rate, c.channels));
    const WavFile wav = ReadFile(path);
    const uint32_t data_bytes = uint32_t(c.samples.size() * 2);
    // Six samples give 12 data bytes and a file of 56. This must hold before the fixed offsets
    // below are read, as the accessors do no bounds check.
    ASSERT_EQ(wav.bytes.size(), 44u + data_bytes);
    EXPECT_EQ(wav.tag(0), "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes.
    EXPECT_EQ(wav.u32(4), 36u + data_bytes);
    EXPECT_EQ(wav.tag(8), "WAVE");
    EXPECT_EQ(wav.tag(12), "fmt ");
    EXPECT_EQ(wav.u32(16), 16u);
    EXPECT_EQ(wav.u16(20), 1u);  // PCM
    EXPECT_EQ(wav.u16(22), uint32_t(c.channels));
    EXPECT_EQ(wav.u32(24), uint32_t(c.rate));
    // Bytes per second: 176400 for 44100 Hz stereo, 88200 for mono.
    EXPECT_EQ(wav.u32(28), uint32_t(c.rate) * 2 * c.channels);
    EXPECT_EQ(wav.u16(32), 2u * c.channels);  // block align
    EXPECT_EQ(wav.u16(34), 16u);
    EXPECT_EQ(wav.tag(36), "data");
    EXPECT_EQ(wav.u32(40), data_bytes);
    for (size_t i = 0; i < c.samples.size(); ++i) {
      ASSERT_EQ(int16_t(wav.u16(44 + i * 2)), c.samples[i]) << i;
    }
    std::filesystem::remove(path);
  }
}

TEST(WriteWav, RefusesHalfFramesBadRatesAndUnwritablePaths) {
  const auto path = TempPath("refused.wav");
  // A leftover file would make the existence check below fail for the wrong reason.
  std::filesystem::remove(path);
  const std::vector<int16_t> odd = {1, 2, 3}, even = {1, 2};
  // With the default channel count, three samples end in half a frame.
  EXPECT_FALSE(WriteWav(path.string(), odd));
  EXPECT_FALSE(WriteWav(path.string(), even, 0));
  EXPECT_FALSE(WriteWav(path.string(), even, -44100));
  EXPECT_FALSE(WriteWav(path.string(), even, 44100, 3));
  EXPECT_FALSE(std::filesystem::exists(path)) << "a refused write leaves no file";
  // The parent directory does not exist, so WriteWav() must report the failed open and not create
  // the directory.
  EXPECT_FALSE(WriteWav((TempPath("no_such_dir") / "x.wav").string(), even));
}

}  // namespace
}  // namespace mg
