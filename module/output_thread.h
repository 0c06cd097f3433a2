// The output thread: keeps a looping 2-second ring of 16-bit stereo frames
// filled block by block ahead of the audio device, and logs the song
// position of each block so the position heard can be read from the main
// thread. It shares with the main thread only the position log, the heard
// block and three atomic flags; the song state is the thread's alone from
// start() to stop().
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "module/mixer.h"
#include "module/position_log.h"
#include "platform/audio.h"

namespace mg {

// Block and ring geometry at 44100 Hz, 1000 ms of buffer.
inline constexpr int kBlockFrames = (kMixRate * 20 / 1000 + 3) / 4 * 4;  // 884
inline constexpr int kRingFrames = (1000 / 20) * kBlockFrames * 2;       // 88400, 2.0045 s
inline constexpr int kBlockCount = kRingFrames / kBlockFrames;           // 100

class OutputThread {
 public:
  OutputThread(SongState& state, AudioDevice& device);
  ~OutputThread();
  OutputThread(const OutputThread&) = delete;
  OutputThread& operator=(const OutputThread&) = delete;

  // Fills every block, starts the device on the ring and, with run_thread,
  // the thread. False when the device refuses the ring.
  bool start(bool run_thread = true);
  // Stops the thread and the device; harmless when not running.
  void stop();

  // One pass of the thread's loop: refills every block the device has played
  // since the last pass. Tests call it directly, with a virtual device.
  void service();

  // The position logged for the block being heard.
  PositionRecord heard() const;
  int heard_block() const { return heard_.load(std::memory_order_acquire); }

 private:
  void fill_block(int block);
  void run();

  SongState& state_;
  AudioDevice& device_;
  std::vector<int16_t> ring_;
  PositionLog log_;
  int fill_ = 0;  // the next block to fill; output thread only once started
  // Written by the output thread after each refill (release); read by the
  // main thread's position queries (acquire).
  std::atomic<int> heard_{0};
  // Written by the main thread in stop(); read by the thread each pass. A
  // plain flag: stop() joins the thread before it touches anything shared.
  std::atomic<bool> stop_request_{false};
  // Written by the thread around each refill; read by stop(), which waits
  // for it to clear before stopping the device.
  std::atomic<bool> busy_{false};
  // Written by the thread as it exits (release); read by stop() (acquire).
  std::atomic<bool> finished_{true};
  std::thread thread_;
};

}  // namespace mg
