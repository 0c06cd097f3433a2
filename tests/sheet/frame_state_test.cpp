// What a frame's rows see across frames: the working copy of the sheet and
// the animation settings, as the sheet, its setting rows and code between
// frames change them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sheet/animation.h"
#include "support/engine_fixture.h"

namespace mg::test {
namespace {

constexpr int kTrace = 4;   // a Primary that does not run a chain
constexpr int kWriter = 3;  // a Primary, here one that writes a later row

struct Seen {
  int row;
  std::vector<int> cells;  // 1..7 and 100
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> g_seen;
void TraceCells() {
  Seen s{CurrentRow(), {}};
  for (int c : {1, 2, 3, 4, 5, 6, 7, 100}) s.cells.push_back(ReadCell(CurrentRow(), c));
  g_seen.push_back(s);
}
// Writes 555 into cells 1 and 100 of the row after next, in this frame only.
void WriteAhead() { for (int c : {1, 100}) WriteCell(CurrentRow() + 2, c, 555); }

class FrameStateTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_seen.clear();
    Interpreter().table[kTrace].handler = &TraceCells;
    Interpreter().table[kWriter].handler = &WriteAhead;
    ResetAnimationSettings();
  }
  // One frame at show time t; what the trace rows saw.
  std::vector<Seen> Frame(double t) {
    g_seen.clear();
    ShowClockStateRef().show_clock = t;
    RunFrame();
    return g_seen;
  }
};

TEST_F(FrameStateTest, SettingRowsInTheSheetApplyToTheRowsBelowThemEveryFrame) {
  SheetBuilder sheet;
  sheet.row(34);                                   // 0: all rates 0
  sheet.row(38);                                   // 1: saw
  sheet.row(34, {{1, 1}});                         // 2
  sheet.row(36, {{1, 100}, {3, 50}});              // 3
  sheet.row(kTrace, {{1, 10}, {2, 7}, {3, 4}});    // 4: cell 1 moves, 3 has no rate
  sheet.row(34);                                   // 5: rates off again
  sheet.row(kTrace, {{1, 10}});                    // 6: still
  sheet.row(37);                                   // 7: sine
  sheet.row(35, {{2, 90}});                        // 8: phase 90 degrees
  sheet.row(34, {{2, 10}});                        // 9
  sheet.row(36, {{2, 100}});                       // 10: only cell 2 has an amplitude
  sheet.row(kTrace, {{1, 10}, {2, 7}});            // 11
  sheet.row(83);                                   // 12: the reset clears amplitudes
  sheet.row(kTrace, {{2, 7}});                     // 13
  sheet.row(105);                                  // 14: noise
  sheet.row(34, {{3, 1}});                         // 15
  sheet.row(36, {{3, 1000}});                      // 16
  sheet.row(83);                                   // 17: no rates: no noise
  sheet.row(kTrace, {{3, 42}});                    // 18
  sheet.row(0);
  Load(sheet);
  // Saw: 1 x t x 100 / 10000 mod 100 on a base of 10: 35 at t = 2500.
  // Sine: x = 10 x t x 100 / 1e6 + pi / 2, so 7 + 100 cos(2.5) = -73.11 at
  // t = 2500 and 7 + 100 at t = 0.
  EXPECT_EQ(Frame(2500), (std::vector<Seen>{{4, {35, 7, 4, 0, 0, 0, 0, 0}},
                                            {6, {10, 0, 0, 0, 0, 0, 0, 0}},
                                            {11, {10, -73, 0, 0, 0, 0, 0, 0}},
                                            {13, {0, 7, 0, 0, 0, 0, 0, 0}},
                                            {18, {0, 0, 42, 0, 0, 0, 0, 0}}}));
  EXPECT_EQ(Frame(0)[2], (Seen{11, {10, 107, 0, 0, 0, 0, 0, 0}}));
  // The sheet edited between frames: the amplitude row now gives 200, so
  // the saw is 50 at t = 2500; and the trace row's base is changed.
  WriteCell(3, 1, 200);
  WriteCell(4, 2, -3);
  EXPECT_EQ(Frame(2500)[0], (Seen{4, {60, -3, 4, 0, 0, 0, 0, 0}}));
  // The rate row made a Header: cell 1 keeps the rate 0 of row 0.
  WriteCell(2, 0, 1);
  EXPECT_EQ(Frame(2500)[0], (Seen{4, {10, -3, 4, 0, 0, 0, 0, 0}}));
}

TEST_F(FrameStateTest, SettingsLeftByOneFrameOrWrittenBetweenFramesReachTheNext) {
  // The setting rows run above the loop start, in the first frame only.
  SheetBuilder sheet;
  sheet.row(38);                      // 0: saw
  sheet.row(34, {{5, 1}});            // 1
  sheet.row(36, {{5, 100}});          // 2
  sheet.row(82);                      // 3: loop start
  sheet.row(kTrace, {{5, 20}});       // 4
  sheet.row(0);
  Load(sheet);
  EXPECT_EQ(Frame(2500)[0].cells[4], 45);
  EXPECT_EQ(Frame(5000)[0].cells[4], 70);
  // Written straight into the tables between frames, through a reference
  // kept from before the frames ran.
  AnimationState& a = Animation();
  a.rate[5] = 0;
  EXPECT_EQ(Frame(5000)[0].cells[4], 20);
  a.rate[5] = 1;
  EXPECT_EQ(Frame(5000)[0].cells[4], 70);
  a.rate[5] = 0;
  a.rate[6] = 2;
  a.amplitude[6] = 100;
  a.mode = int(AnimationMode::SquareRamp);
  // rate 2, t = 1250: u = 0.25, 100 u u = 6.25 on a base of 0.
  EXPECT_EQ(Frame(1250)[0].cells[5], 6);
  a.mode = 9;  // no such mode: nothing moves
  EXPECT_EQ(Frame(1250)[0].cells[5], 0);
  // The sine mode with no amplitude anywhere: still, unless clamped.
  a.mode = int(AnimationMode::Sine);
  a.amplitude.fill(0);
  a.clamp = 1;
  a.max[5] = 15;
  EXPECT_EQ(Frame(1250)[0].cells[4], 15);
  a.clamp = 0;
  EXPECT_EQ(Frame(1250)[0].cells[4], 20);
}

TEST_F(FrameStateTest, AFramesOwnWritesLastUntilAnimationRestoresOrTheFrameEnds) {
  SheetBuilder sheet;
  sheet.row(kWriter);               // 0: writes row 2, cells 1 and 100
  sheet.row(38);                    // 1: saw, no rates: cells untouched
  sheet.row(kTrace, {{1, 8}});      // 2
  sheet.row(37);                    // 3: sine, no amplitudes
  sheet.row(kWriter);               // 4: writes row 6
  sheet.row(1);                     // 5
  sheet.row(kTrace, {{1, 8}});      // 6: cells 1..99 back to base, 100 kept
  sheet.row(kTrace, {{1, 8}});      // 7: nobody wrote it
  sheet.row(0);
  Load(sheet);
  const std::vector<Seen> expected = {{2, {555, 0, 0, 0, 0, 0, 0, 555}},
                                      {6, {8, 0, 0, 0, 0, 0, 0, 555}},
                                      {7, {8, 0, 0, 0, 0, 0, 0, 0}}};
  EXPECT_EQ(Frame(100), expected);
  // The same again: nothing of the last frame's writes is left.
  EXPECT_EQ(Frame(100), expected);
  EXPECT_EQ(ReadMasterCell(2, 1), 8);
  EXPECT_EQ(ReadMasterCell(6, 100), 0);
}

TEST_F(FrameStateTest, CurveToCellsReachesAnimationAtOnceAndPlainReadsNextFrame) {
  CurveTables& curves = Curves();
  for (int k = 0; k < 4; ++k) {
    curves.x[7][k] = float(k);
    curves.y[7][k] = float(10 * k);
  }
  curves.count[7] = 4;
  SheetBuilder sheet;
  sheet.row(34);                                     // 0
  sheet.row(38);                                     // 1: saw
  sheet.row(34, {{6, 1}});                           // 2
  sheet.row(36, {{6, 100}});                         // 3
  sheet.row(128, {{1, 7}, {2, 5}, {3, 6}, {5, 1}});  // 4: x to cell 5, y to cell 6
  sheet.row(kTrace);                                 // 5
  sheet.row(0);
  Load(sheet);
  // t = 1500, speed 1: p = 1.5, x = 1.5, y = 15 (thousandths: 1500, 15000).
  // Cell 6 of the curve row is its end mode: animated to 15, which leaves p
  // as it is. Cell 6 of row 5 moves: the new base 15000 plus the saw's 15 at
  // once; cell 5 does not move, so this frame still reads the old 0.
  EXPECT_EQ(Frame(1500), (std::vector<Seen>{{5, {0, 0, 0, 0, 0, 15015, 0, 0}}}));
  EXPECT_EQ(Frame(1500), (std::vector<Seen>{{5, {0, 0, 0, 0, 1500, 15015, 0, 0}}}));
}

TEST_F(FrameStateTest, AModeWrittenStraightIntoTheTablesMidFrameIsSeen) {
  // Rates and amplitudes on different cells, so the two kinds of mode move
  // different cells.
  AnimationState& a = Animation();
  a.rate[3] = 1;
  a.amplitude[3] = 100;
  a.amplitude[4] = 100;
  a.phase[4] = 90;
  WriteMasterCell(0, 0, kTrace);
  WriteMasterCell(1, 0, kTrace);
  ShowClockStateRef().show_clock = 0;
  BeginSheetFrame();
  a.mode = int(AnimationMode::Saw);
  SetCurrentRow(0);
  AnimateRow();
  EXPECT_EQ(ReadCell(0, 4), 0);
  a.mode = int(AnimationMode::Sine);
  SetCurrentRow(1);
  AnimateRow();
  EXPECT_EQ(ReadCell(1, 4), 100);  // sin 90 degrees
  EndSheetFrame();
}

class WorkingCopyTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    LoadRows();
  }
  void LoadRows() {
    SheetBuilder sheet;
    sheet.row(1, {{1, 11}}, "name");
    sheet.row(1, {{1, 21}});
    sheet.row(0);
    Load(sheet);
  }
};

TEST_F(WorkingCopyTest, WritesToTheMasterDuringAFrameShowFromTheNextFrame) {
  struct Case {
    std::string what;
    void (*change)();
  };
  const Case kCases[] = {
      {"master cells", [] {
         WriteMasterCell(1, 1, 99);
         WriteMasterCell(0, 112, 'X' | 'Y' << 8);  // text bytes 224 and 225
       }},
      {"sheet load", [] {
         std::vector<uint8_t> bytes(2 * kRowStride, 0);
         bytes[kRowTextOffset] = 'n';
         bytes[kRowTextOffset + 1] = 'X';
         bytes[kRowStride + 2] = 99;
         LoadSheetBytes(bytes);
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    LoadRows();
    BeginSheetFrame();
    const std::string_view text = RowText(0);
    c.change();
    EXPECT_EQ(ReadCell(1, 1), 21);
    EXPECT_EQ(text, "name");
    EXPECT_EQ(ReadMasterCell(1, 1), 99);
    EndSheetFrame();
    BeginSheetFrame();
    EXPECT_EQ(ReadCell(1, 1), 99);
    EXPECT_EQ(RowText(0).substr(0, 2), "nX");
    EndSheetFrame();
  }
}

TEST_F(WorkingCopyTest, RowBytesAndPairsReadTheFramesValues) {
  BeginSheetFrame();
  WriteCell(1, 2, 0x0102);
  EXPECT_EQ(ReadCellPair(1, 1), 0x0102u);           // cells 2 (low) and 3
  EXPECT_EQ(ReadCellPair(0, 0), 11u << 16 | 1u);    // cells 0 (type 1) and 1
  const uint8_t* row0 = CurrentRowBytes(0);
  ASSERT_NE(row0, nullptr);
  EXPECT_EQ(row0[2], 11);
  CurrentRowBytes(1)[4] = 7;
  EXPECT_EQ(ReadCell(1, 2), 0x0107);
  EXPECT_EQ(ReadMasterCell(1, 2), 0);
  EndSheetFrame();
  EXPECT_EQ(ReadCell(1, 2), 0);
}

TEST_F(WorkingCopyTest, AFrameCounterThatWrapsForgetsOldCopies) {
  BeginSheetFrame();
  WriteCell(1, 1, 77);
  EndSheetFrame();
  // The next frame's number wraps round to the first frame's.
  Sheets().frame = UINT32_MAX;
  for (int frame = 0; frame < 2; ++frame) {
    BeginSheetFrame();
    EXPECT_EQ(ReadCell(0, 1), 11);  // never copied
    EXPECT_EQ(ReadCell(1, 1), 21);  // copied before the wrap
    EndSheetFrame();
  }
}

}  // namespace
}  // namespace mg::test
