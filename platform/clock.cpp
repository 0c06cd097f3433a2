/*
 * Times the show from the machine's monotonic clock and holds the process-wide clock pointer,
 * which starts at a built-in SteadyClock.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace mg {

namespace {

int64_t NowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

SteadyClock g_steady;
Clock* g_clock = &g_steady;

}  // namespace

bool SteadyClock::start() {
  start_ns_ = NowNanoseconds();
  return true;
}

double SteadyClock::elapsed_ms() { return double(NowNanoseconds() - start_ns_) / 1.0e6; }

Clock* SetClock(Clock* clock) {
  Clock* previous = g_clock;
  // Null puts the built-in clock back, so g_clock never becomes null and CurrentClock can
  // dereference it.
  g_clock = clock ? clock : &g_steady;
  return previous;
}

Clock& CurrentClock() { return *g_clock; }

void SleepMilliseconds(double ms) {
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

}  // namespace mg
