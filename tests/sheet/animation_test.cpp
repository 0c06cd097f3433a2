#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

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

// The setting and mode rows as a sheet runs them. Every table starts from
// values of its own, so a row that writes the wrong table, misses cells or
// picks the wrong waveform changes something it should not.
class AnimationCommandTest : public AnimationTest {
 protected:
  static AnimationState Before() {
    AnimationState s;
    for (int i = 0; i < kAnimatedCells; ++i) {
      s.rate[i] = float(1000 + i);
      s.amplitude[i] = float(2000 + i);
      s.phase[i] = float(3000 + i);
      s.max[i] = float(4000 + i);
      s.min[i] = float(5000 + i);
      s.curve[i] = 6000 + i;
    }
    s.clamp = 9;
    s.mode = 8;
    return s;
  }
  // Cells 1..99 all different and of both signs; cell 0 is not a parameter.
  static int CellValue(int i) { return (i * 37) % 201 - 100; }

  void RunSettingRow(int type) {
    std::vector<uint8_t> row(kRowStride, 0);
    auto put = [&](int cell, int value) {
      row[2 * cell] = uint8_t(value & 0xFF);
      row[2 * cell + 1] = uint8_t((value >> 8) & 0xFF);
    };
    put(0, type);
    for (int i = 1; i < kAnimatedCells; ++i) put(i, CellValue(i));
    SheetBuilder end;
    end.row(0);
    row.insert(row.end(), end.bytes().begin(), end.bytes().end());
    LoadSheetBytes(row);
    RunFrame();
  }

  static void ExpectState(const AnimationState& actual, const AnimationState& expected) {
    for (int i = 1; i < kAnimatedCells; ++i) {
      SCOPED_TRACE(testing::Message() << "cell " << i);
      EXPECT_EQ(actual.rate[i], expected.rate[i]);
      EXPECT_EQ(actual.amplitude[i], expected.amplitude[i]);
      EXPECT_EQ(actual.phase[i], expected.phase[i]);
      EXPECT_EQ(actual.max[i], expected.max[i]);
      EXPECT_EQ(actual.min[i], expected.min[i]);
      EXPECT_EQ(actual.curve[i], expected.curve[i]);
    }
    EXPECT_EQ(actual.clamp, expected.clamp);
    EXPECT_EQ(actual.mode, expected.mode);
  }
};

TEST_F(AnimationCommandTest, EachRowWritesItsOwnStateAndNothingElse) {
  using Table = std::array<float, kAnimatedCells> AnimationState::*;
  struct Case { int type; Table table; bool curves; int mode; int clamp; };
  const Case kCases[] = {
      {34, &AnimationState::rate, false, 8, 9},
      {36, &AnimationState::amplitude, false, 8, 9},
      {35, &AnimationState::phase, false, 8, 9},
      {111, &AnimationState::max, false, 8, 9},
      {112, &AnimationState::min, false, 8, 9},
      {113, nullptr, false, 8, CellValue(1)},
      {37, nullptr, false, 0, 9},
      {38, nullptr, false, 1, 9},
      {94, nullptr, false, 2, 9},
      {93, nullptr, false, 3, 9},
      {95, nullptr, false, 4, 9},
      {105, nullptr, false, 5, 9},
      {114, nullptr, false, 6, 9},
      {126, nullptr, true, 7, 9},
      {39, nullptr, false, 8, 9},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    a = Before();
    AnimationState expected = Before();
    for (int i = 1; i < kAnimatedCells; ++i) {
      if (c.table) (expected.*c.table)[i] = float(CellValue(i));
      if (c.curves) expected.curve[i] = CellValue(i);
    }
    expected.mode = c.mode;
    expected.clamp = c.clamp;
    RunSettingRow(c.type);
    ExpectState(a, expected);
  }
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
