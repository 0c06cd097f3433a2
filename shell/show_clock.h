// The show clock every animated command reads, and the timer behind it.
#pragma once

namespace mg {

struct ShowClockState {
  double show_clock = 0;       // in ticks of 1/60 s
  bool real_time_clock = false;  // false: the clock row takes the clock from its cell
  bool show_running = false;     // false during the two start-up frames
  double clock_origin_ms = 0;
  double clock_base_ticks = 0;
  double last_frame_ms = 0;
};

ShowClockState& ShowClockStateRef();
inline double ShowClock() { return ShowClockStateRef().show_clock; }
inline bool ShowRunning() { return ShowClockStateRef().show_running; }

// Milliseconds since StartTimer.
double ElapsedMilliseconds();
// Starts the timer; shows "timer fail" when there is no high-resolution
// counter and goes on.
void StartTimer();
// Switches the clock row to real time from now on, keeping the current
// show clock as its base.
void StartRealTimeClock();

void ResetShowClock();

// Command 127.
void UpdateShowClock();

}  // namespace mg
