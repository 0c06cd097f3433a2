#include <gtest/gtest.h>

#include <cmath>

#include "sheet/animation.h"
#include "support/engine_fixture.h"

namespace mg::test {
namespace {

class AnimationTest : public EngineTest {
 protected:
  // Animates row 0 (a Primary with base cells) at show time t and returns
  // the working value of `cell`.
  int Animate(double t, int cell = 1) {
    ShowClockStateRef().show_clock = t;
    BeginSheetFrame();
    SetCurrentRow(0);
    AnimateRow();
    const int value = ReadCell(0, cell);
    EndSheetFrame();
    return value;
  }
  void Base(int cell, int value) { WriteMasterCell(0, cell, value); }
  AnimationState& a = Animation();

  void SetUp() override {
    EngineTest::SetUp();
    WriteMasterCell(0, 0, 4);  // a Primary row
    ResetAnimationSettings();
  }
};

TEST_F(AnimationTest, SawClimbsOverItsPeriodAndFallsBack) {
  a.mode = int(AnimationMode::Saw);
  a.rate[1] = 1;
  a.amplitude[1] = 100;
  Base(1, 10);
  struct Case { double t; int value; };
  // Period 10000 / rate ticks; the value climbs from base to base + 99.
  constexpr Case kCases[] = {{0, 10}, {2500, 35}, {9999, 109}, {10000, 10}, {12500, 35}};
  for (const Case& c : kCases) EXPECT_EQ(Animate(c.t), c.value) << "t = " << c.t;
}

TEST_F(AnimationTest, RampShapesFollowTheirFormula) {
  // At t = 5000 with rate 1, amplitude 100 the ramp phase u is 0.5.
  struct Case { AnimationMode mode; int expected; };
  const Case kCases[] = {
      {AnimationMode::SquareRamp, 10 + 25},
      {AnimationMode::CubeRamp, 10 + 12},  // 12.5 truncated
      {AnimationMode::FourthRootRamp, 10 + int(std::sqrt(std::sqrt(0.5)) * 100)},
      {AnimationMode::SquareRootRamp, 10 + int(std::sqrt(0.5) * 100)},
  };
  a.rate[1] = 1;
  a.amplitude[1] = 100;
  Base(1, 10);
  for (const Case& c : kCases) {
    a.mode = int(c.mode);
    EXPECT_EQ(Animate(5000), c.expected) << int(c.mode);
  }
}

TEST_F(AnimationTest, SineUsesAmplitudeAsSpeedAndPhaseInDegrees) {
  a.mode = int(AnimationMode::Sine);
  a.rate[2] = 10;
  a.amplitude[2] = 200;
  a.phase[2] = 90;  // sin starts at its top
  Base(2, -50);
  EXPECT_EQ(Animate(0, 2), 150);
  // x = R T B / 1e6 + pi/2; at t = (pi/6) 1e6 / (10 x 200): sin(2 pi / 3).
  const double t = 3.141592653589793 / 6 * 1e6 / 2000;
  EXPECT_EQ(Animate(t, 2), 123);  // -50 + 173.2, truncated
  a.mode = int(AnimationMode::AbsSine);
  a.phase[2] = -90;
  EXPECT_EQ(Animate(0, 2), 150);
}

TEST_F(AnimationTest, SineTouchesEveryCellRampsOnlyThoseWithARate) {
  Base(5, 40);
  WriteMasterCell(0, 6, 41);
  a.mode = int(AnimationMode::Saw);
  BeginSheetFrame();
  WriteCell(0, 5, 999);  // a frame's earlier write
  SetCurrentRow(0);
  AnimateRow();
  EXPECT_EQ(ReadCell(0, 5), 999);  // no rate: untouched
  a.mode = int(AnimationMode::Sine);
  AnimateRow();
  EXPECT_EQ(ReadCell(0, 5), 40);   // amplitude 0 keeps the base, rewritten
  EndSheetFrame();
}

TEST_F(AnimationTest, ClampTestsMaxFirstAndAppliesEvenWithoutMotion) {
  a.mode = int(AnimationMode::Sine);
  a.clamp = 1;
  a.max[2] = 50;
  a.min[2] = 60;  // both violated: Max wins because it is tested first
  Base(2, 80);
  EXPECT_EQ(Animate(0, 2), 50);
  Base(2, 40);
  EXPECT_EQ(Animate(0, 2), 60);
  a.clamp = 0;
  EXPECT_EQ(Animate(0, 2), 40);
}

TEST_F(AnimationTest, RandomReplacesTheCellWithNoiseOfTheAmplitude) {
  a.mode = int(AnimationMode::Random);
  a.rate[1] = 1;
  a.amplitude[1] = 1000;
  Base(1, 30000);
  int lowest = 1000, highest = -1000;
  for (int i = 0; i < 500; ++i) {
    const int v = Animate(i);
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  }
  EXPECT_GE(lowest, -1000);
  EXPECT_LE(highest, 1000);
  EXPECT_LT(lowest, -800);
  EXPECT_GT(highest, 800);
}

TEST_F(AnimationTest, ZeroAmplitudeRampDoesNotFault) {
  for (AnimationMode mode : {AnimationMode::Saw, AnimationMode::SquareRamp, AnimationMode::CubeRamp,
                             AnimationMode::FourthRootRamp, AnimationMode::SquareRootRamp}) {
    a.mode = int(mode);
    a.rate[1] = 3;
    a.amplitude[1] = 0;
    a.phase[1] = 0;
    Base(1, 12);
    const int v = Animate(777);
    EXPECT_GE(v, -32768);  // any value, but defined and no trap
    EXPECT_LE(v, 32767);
  }
}

TEST_F(AnimationTest, SettingRowsAreNeverAnimated) {
  a.mode = int(AnimationMode::Sine);
  a.amplitude[1] = 100;
  a.phase[1] = 90;
  for (int type : {34, 35, 36, 111, 112, 113, 126}) {
    WriteMasterCell(0, 0, type);
    Base(1, 5);
    EXPECT_EQ(Animate(0), 5) << type;
  }
}

TEST_F(AnimationTest, SectionResetKeepsModeAndCurves) {
  a.mode = int(AnimationMode::CubeRamp);
  a.curve[4] = 9;
  a.rate[4] = 3;
  ResetAnimationSettings();
  EXPECT_EQ(a.mode, int(AnimationMode::CubeRamp));
  EXPECT_EQ(a.curve[4], 9);
  EXPECT_EQ(a.rate[4], 0);
  EXPECT_EQ(a.max[4], 32767.0f);
  EXPECT_EQ(a.min[4], -32767.0f);
}

class CurveTest : public AnimationTest {
 protected:
  void SetUp() override {
    AnimationTest::SetUp();
    ResetCurves();
    // Curve 7: x = 0, 1, 2, 3 (thousands of ticks), y = 0, 10, 20, 30.
    CurveTables& c = Curves();
    for (int k = 0; k < 4; ++k) {
      c.x[7][k] = float(k);
      c.y[7][k] = float(10 * k);
      c.z[7][k] = float(-k);
    }
    c.count[7] = 4;
  }
};

TEST_F(CurveTest, EvaluateInterpolatesAndReturnsXOutsideTheRange) {
  struct Case { int curve; float t; float value; };
  const Case kCases[] = {
      {7, 0.5f, 5.0f},   {7, 2.0f, 20.0f},  {7, 1.25f, 12.5f},
      {7, 2.5f, 2.0f},   // past x of point n - 2: that point's x
      {7, -1.0f, 0.0f},  // before the start: x of point 0
      {7, 0.0f, 0.0f},   // at the first point: no segment
      {-1, 0.5f, 0.0f},  {256, 0.5f, 0.0f}, {8, 0.5f, 0.0f},  // bad index, empty curve
  };
  for (const Case& c : kCases)
    EXPECT_FLOAT_EQ(EvaluateCurve(c.curve, c.t), c.value) << c.curve << " at " << c.t;
}

TEST_F(CurveTest, CurveModeAddsTheCurveInThousandths) {
  a.mode = int(AnimationMode::Curve);
  a.rate[1] = 1;
  a.curve[1] = 7;
  Base(1, 3);
  EXPECT_EQ(Animate(1500), 15003);  // t = 1.5 thousand ticks: y = 15
}

TEST_F(CurveTest, CurveToCellsWritesTheFollowingMasterRowAndOnlyTheLastOfARunActs) {
  SheetBuilder sheet;
  sheet.row(128, {{1, 7}, {2, 10}, {3, 11}, {4, 12}, {5, 1}, {6, 0}});   // 0: shadowed
  sheet.row(128, {{1, 7}, {2, 20}, {3, 21}, {4, 130}, {5, 1}, {6, 0}});  // 1: acts
  sheet.row(4);                                                             // 2
  sheet.row(0);
  Load(sheet);
  ShowClockStateRef().show_clock = 1500;  // p = 1.5
  BeginSheetFrame();
  for (int row : {0, 1}) {
    SetCurrentRow(row);
    CurveToCells();
  }
  EndSheetFrame();
  EXPECT_EQ(ReadMasterCell(1, 10), 0);      // the first row wrote nothing
  EXPECT_EQ(ReadMasterCell(2, 20), 1500);   // x
  EXPECT_EQ(ReadMasterCell(2, 21), 15000);  // y
  EXPECT_EQ(ReadMasterCell(2, 0), 4);       // cell 130 does not exist: ignored
}

TEST_F(CurveTest, CurveToCellsEndModesAndUnboundedPositionsStayInTheTable) {
  struct Case { int speed, end_mode; double t; int x; };
  const Case kCases[] = {
      {1000, 0, 9000, 0},     // held at p = n = 4: points 4 and 5 are empty
      {1, 1, 5500, 1500},     // repeats: p = 5.5 mod 4 = 1.5
      {32767, 2, 1e9, 0},     // unbounded p: clamped into the table, no fault
      {-100, 0, 100, 0},      // negative p is 0
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "end mode " << c.end_mode << " t " << c.t);
    SheetBuilder sheet;
    sheet.row(128, {{1, 7}, {2, 5}, {5, c.speed}, {6, c.end_mode}});
    sheet.row(4);
    sheet.row(0);
    Load(sheet);
    ShowClockStateRef().show_clock = c.t;
    SetCurrentRow(0);
    CurveToCells();
    EXPECT_EQ(ReadMasterCell(1, 5), c.x);
  }
}

}  // namespace
}  // namespace mg::test
