#include "shell/show_clock.h"

#include "platform/clock.h"
#include "platform/message.h"
#include "render/camera_commands.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"

namespace mg {

namespace {
ShowClockState g_clock;
}

ShowClockState& ShowClockStateRef() { return g_clock; }

void ResetShowClock() { g_clock = ShowClockState{}; }

double ElapsedMilliseconds() { return CurrentClock().elapsed_ms(); }

void StartTimer() {
  if (!CurrentClock().start()) ShowMessage("timer fail");
}

void StartRealTimeClock() {
  g_clock.real_time_clock = true;
  StartTimer();
  g_clock.clock_origin_ms = ElapsedMilliseconds();
  g_clock.clock_base_ticks = g_clock.show_clock;
}

void UpdateShowClock() {
  if (g_clock.real_time_clock)
    g_clock.show_clock = CurrentClock().ticks_since(g_clock.clock_origin_ms, g_clock.clock_base_ticks);
  else
    g_clock.show_clock = ReadCell(CurrentRow(), 1);

  // The clock view is taken before a negative clock is clamped, so a
  // negative start cell shifts the view the other way.
  ApplyClockView();

  if (g_clock.show_clock < 0) g_clock.show_clock = 0;
}

}  // namespace mg
