// The high-resolution timer the show times itself by, and a virtual one that
// captures and tests move by hand.
#pragma once

#include <cstdint>

namespace mg {

// One show tick: 1/60 s.
constexpr double kTickMilliseconds = 16.666666666666668;

class Clock {
 public:
  virtual ~Clock() = default;
  // Takes the start reading. False when there is no high-resolution counter
  // (the timer then runs on whatever the counter reports).
  virtual bool start() = 0;
  // Milliseconds since start().
  virtual double elapsed_ms() = 0;
  // Show ticks from a reading of elapsed_ms() taken earlier, plus base.
  virtual double ticks_since(double origin_ms, double base_ticks) {
    return (elapsed_ms() - origin_ms) / kTickMilliseconds + base_ticks;
  }
};

// The machine's monotonic clock.
class SteadyClock final : public Clock {
 public:
  bool start() override;
  double elapsed_ms() override;

 private:
  int64_t start_ns_ = 0;
};

// A clock that stands at a whole number of show ticks until moved. Its show
// time is exact (tick k reads k, not k give or take a rounding step), so a
// capture's frame k sees the same clock on every run.
class VirtualClock final : public Clock {
 public:
  bool start() override { return true; }
  double elapsed_ms() override { return double(ticks_) * kTickMilliseconds; }
  double ticks_since(double origin_ms, double base_ticks) override {
    return double(ticks_) - origin_ms / kTickMilliseconds + base_ticks;
  }
  void set_ticks(int64_t ticks) { ticks_ = ticks; }
  int64_t ticks() const { return ticks_; }

 private:
  int64_t ticks_ = 0;
};

// The process-wide clock (a SteadyClock until replaced); returns the old one.
Clock* SetClock(Clock* clock);
Clock& CurrentClock();

void SleepMilliseconds(double ms);

}  // namespace mg
