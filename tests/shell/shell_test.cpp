/*
 * Checks the player's timing: where the show counts as over, the random sequence, idle pacing, the
 * show clock and start-up. The clock tests drive time by hand through the fixture's clock_, load
 * small sheets built in memory, then run frames and read the resulting state. The clock comes from
 * a sheet cell until real time starts, and from elapsed ticks afterwards.
 */
#include <gtest/gtest.h>

#include "platform/crt.h"
#include "platform/resources.h"
#include "shell/show_clock.h"
#include "support/engine_fixture.h"

namespace mg::test {
namespace {

TEST(ShowEnd, EndsFromOrder43Row33On) {
  struct Case { int order, row; bool over; };
  // Order and row must each reach their limit: 44/10 lies past 43/33 in play order, yet is not
  // over because row 10 is below 33.
  constexpr Case kCases[] = {{43, 32, false}, {43, 33, true}, {42, 63, false},
                             {44, 33, true},  {0, 0, false},  {44, 10, false}};
  for (const Case& c : kCases) EXPECT_EQ(ShowIsOver(c.order, c.row), c.over) << c.order << "/" << c.row;
}

TEST(Crt, RandIsTheSameSequenceEverywhereAndReseeds) {
  // From state 0 the first step gives 2531011, and 2531011 >> 16 is 38.
  Srand(0);
  // The first values of the generator, worked out by hand from
  // state = state * 214013 + 2531011 and bits 16..30.
  EXPECT_EQ(Rand(), 38);
  EXPECT_EQ(Rand(), 7719);
  EXPECT_EQ(Rand(), 21238);
  Srand(0);
  EXPECT_EQ(Rand(), 38);
  int lowest = kRandMax, highest = 0;
  // The sequence is fixed by the seed, so reaching both ends of the range within these draws is
  // repeatable, not a matter of luck.
  for (int i = 0; i < 100000; ++i) {
    const int r = Rand();
    lowest = std::min(lowest, r);
    highest = std::max(highest, r);
  }
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(highest, kRandMax);
}

class ClockTest : public EngineTest {};

TEST_F(ClockTest, IdlePassRunsAFrameOnlyAfterMoreThanOneTick) {
  SheetBuilder sheet;
  sheet.row(0);
  Load(sheet);
  StartTimer();
  ShowClockStateRef().last_frame_ms = 0;
  clock_.set_ticks(1);  // exactly one tick: not more than one
  EXPECT_EQ(IdlePass(nullptr), IdleOutcome::Waited);
  clock_.set_ticks(2);
  EXPECT_EQ(IdlePass(nullptr), IdleOutcome::FrameRun);
  // The frame just run used up both elapsed ticks, so the same tick count gives no second frame.
  EXPECT_EQ(IdlePass(nullptr), IdleOutcome::Waited);  // no catching up
}

TEST_F(ClockTest, ClockRowTakesTheCellUntilRealTimeThenCountsTicksFromTheBase) {
  SheetBuilder sheet;
  sheet.row(127, {{1, -500}});
  sheet.row(0);
  Load(sheet);
  RunFrame();
  // The view moved by +0.5 (the clock before clamping), then the clock is 0.
  EXPECT_FLOAT_EQ(device_state().view.m[3][0], 0.5f);
  EXPECT_EQ(ShowClock(), 0);
  EXPECT_TRUE(Interpreter().clock_view_valid);

  WriteMasterCell(0, 1, 300);
  RunFrame();
  EXPECT_EQ(ShowClock(), 300);
  clock_.set_ticks(1000);
  StartRealTimeClock();  // base 300, origin at tick 1000
  // Tick 1000 is the origin itself, so the clock continues from 300 without a jump; tick 1060
  // gives 360.
  for (int64_t k : {1000, 1001, 1060, 217000}) {
    clock_.set_ticks(k);
    RunFrame();
    EXPECT_EQ(ShowClock(), double(k - 1000 + 300)) << k;
  }
  EXPECT_FLOAT_EQ(device_state().view.m[3][0], -(217000 - 1000 + 300) / 1000.0f);
}

TEST_F(ClockTest, StartUpRunsBothSheetsAndStartsAtTheLoopStart) {
  SheetBuilder sound;
  sound.row(1);
  sound.row(83);
  sound.row(82);
  sound.row(33);
  SheetBuilder show;
  show.row(1);
  show.row(83);
  show.row(82);
  show.row(127, {{1, 42}});  // the start-up frame reads the clock from the cell
  show.row(33);
  OverrideResource(kSoundSheetResource, sound.bytes());
  OverrideResource(kShowSheetResource, show.bytes());
  ResetProcessState();
  clock_.set_ticks(0);
  ASSERT_TRUE(StartShow(std::make_unique<gpu::Device>()));
  ClearResourceOverrides();
  EXPECT_TRUE(ShowRunning());
  EXPECT_TRUE(ShowClockStateRef().real_time_clock);
  EXPECT_EQ(ShowClockStateRef().clock_base_ticks, 42);
  // Rows count from zero, so this is the row(82) entry, third in the sheet.
  EXPECT_EQ(Interpreter().loop_start_row, 2);
  clock_.set_ticks(60);
  RunFrame();
  // Base 42 from the cell plus 60 elapsed ticks.
  EXPECT_EQ(ShowClock(), 102);
}

TEST_F(ClockTest, MissingDeviceShowsTheInitErrorAndStops) {
  ResetProcessState();
  EXPECT_FALSE(StartShow(nullptr));
  EXPECT_TRUE(sink_.saw("Direct3D9 init error", "MOSSGLADE"));
}

}  // namespace
}  // namespace mg::test
