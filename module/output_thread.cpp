/*
 * Keeps a looping ring of mixed blocks filled behind the device's play position. start() primes
 * the whole ring before the device runs; after that service(), called by the thread or by the
 * owner, refills what has been played and moves the heard block along. stop() ends the thread
 * first and the device second, and may be repeated.
 */
#include "module/output_thread.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <span>

namespace mg {

OutputThread::OutputThread(SongState& state, AudioDevice& device)
    : state_(state), device_(device), ring_(size_t(kRingFrames) * 2, 0), log_(kBlockCount) {}

// Needed before the members go: destroying a std::thread that is still joinable terminates the
// process.
OutputThread::~OutputThread() { stop(); }

void OutputThread::fill_block(int block) {
  render(state_, std::span<int16_t>(ring_).subspan(size_t(block) * kBlockFrames * 2,
                                                     size_t(kBlockFrames) * 2));
  // Logged after the mix, so the record holds the position reached at the block's end, about 20 ms
  // after its first frame.
  log_.record(block, {state_.engine.order(), state_.engine.row(), uint32_t(state_.playing_ms())});
}

bool OutputThread::start(bool run_thread) {
  stop();
  for (int b = 0; b < kBlockCount; ++b) fill_block(b);
  fill_ = 0;
  heard_.store(0, std::memory_order_release);
  if (!device_.start(ring_)) return false;
  if (run_thread) {
    // stop() above left this flag set; unless it is cleared before the thread is created, run()
    // would leave at once.
    stop_request_.store(false);
    finished_.store(false);
    thread_ = std::thread([this] { run(); });
  }
  return true;
}

void OutputThread::service() {
  const uint64_t frames = device_.position_bytes() / kAudioFrameBytes;
  const int playing = int((frames % uint64_t(kRingFrames)) / uint64_t(kBlockFrames));
  // Refills up to, but not including, the block being played: with fill_ at 98 and the device in
  // block 1, blocks 98, 99 and 0 are renewed. Only the position within the ring is compared, so
  // passes must come less than one ring apart.
  while (playing != fill_) {
    busy_.store(true);
    fill_block(fill_);
    fill_ = (fill_ + 1) % kBlockCount;
    device_.published();
    heard_.store(fill_, std::memory_order_release);
    busy_.store(false);
  }
}

void OutputThread::run() {
  // The lowest real-time priority when the process may have it; refused
  // without the right, and the thread then runs at the default.
  sched_param priority{};
  priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
  while (!stop_request_.load()) {
    service();
    // Well under the 20 ms a block lasts, so a pass normally finds at most one block to refill.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  finished_.store(true, std::memory_order_release);
}

void OutputThread::stop() {
  stop_request_.store(true);
  while (busy_.load()) std::this_thread::yield();
  if (thread_.joinable()) {
    while (!finished_.load(std::memory_order_acquire)) std::this_thread::yield();
    thread_.join();
  }
  // Comes after the join because service() uses the device.
  device_.stop();
  fill_ = 0;
  heard_.store(0, std::memory_order_release);
}

PositionRecord OutputThread::heard() const { return log_.read(heard_block()); }

}  // namespace mg
