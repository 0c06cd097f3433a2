#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sheet/animation.h"
#include "sheet/flow_commands.h"
#include "support/engine_fixture.h"

namespace mg::test {
namespace {

// Types borrowed for tracing: a Primary that runs its chain, a Primary that
// does not, and a Modifier.
constexpr int kChainPrimary = 3;
constexpr int kPlainPrimary = 4;
constexpr int kModifier = 15;

std::vector<int> g_trace;
void TraceRow() { g_trace.push_back(CurrentRow()); }
void TraceAndRunChain() {
  TraceRow();
  RunModifierChain();
}

class InterpreterTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_trace.clear();
    Interpreter().table[kChainPrimary].handler = &TraceAndRunChain;
    Interpreter().table[kPlainPrimary].handler = &TraceRow;
    Interpreter().table[kModifier].handler = &TraceRow;
  }
};

TEST_F(InterpreterTest, ModifierChainRunsInsideItsPrimaryAndItsLastRowOnceMore) {
  SheetBuilder sheet;
  sheet.row(1);                 // 0
  sheet.row(kChainPrimary);     // 1
  sheet.row(kModifier);         // 2
  sheet.row(kModifier);         // 3
  sheet.row(kPlainPrimary);     // 4
  sheet.row(kPlainPrimary);     // 5: a Primary directly after a Primary
  sheet.row(kModifier);         // 6: left to the interpreter
  sheet.row(kModifier);         // 7
  sheet.row(0);
  Load(sheet);
  RunFrame();
  EXPECT_EQ(g_trace, (std::vector<int>{1, 2, 3, 3, 4, 5, 6, 7}));
}

TEST_F(InterpreterTest, ChainEndsAtEndOfSheetWhichAlsoEndsTheFrame) {
  SheetBuilder sheet;
  sheet.row(kChainPrimary);
  sheet.row(kModifier);
  sheet.row(0);
  sheet.row(kPlainPrimary);  // never reached
  Load(sheet);
  RunFrame();
  EXPECT_EQ(g_trace, (std::vector<int>{0, 1, 1}));
  EXPECT_FALSE(device_state().in_scene);
  EXPECT_FALSE(Sheets().exchanged);
}

TEST_F(InterpreterTest, ChainStopsAtControlRowsAndOutOfRangeTypes) {
  SheetBuilder sheet;
  sheet.row(kChainPrimary);  // 0
  sheet.row(kModifier);      // 1
  sheet.row(1);              // 2: Header ends the chain
  sheet.row(kChainPrimary);  // 3
  sheet.row(500);            // 4: out of range, seen first by the chain
  Load(sheet);
  RunFrame();
  EXPECT_EQ(g_trace, (std::vector<int>{0, 1, 1, 3}));
  EXPECT_TRUE(sink_.saw("command >", "error"));
}

TEST_F(InterpreterTest, DoNothingTypesNeitherRunNorEndTheFrame) {
  SheetBuilder sheet;
  sheet.row(1);
  for (int type = 187; type <= 192; ++type) sheet.row(type);
  sheet.row(kPlainPrimary);
  sheet.row(0);
  Load(sheet);
  RunFrame();
  EXPECT_EQ(g_trace, (std::vector<int>{7}));
}

TEST_F(InterpreterTest, FramesStartAtTheLoopStartWhileItIsStillThere) {
  SheetBuilder sheet;
  sheet.row(kPlainPrimary);  // 0: runs once
  sheet.row(82);             // 1: LoopStart
  sheet.row(kPlainPrimary);  // 2
  sheet.row(33);             // 3: EndFrame
  Load(sheet);
  RunFrame();
  RunFrame();
  EXPECT_EQ(g_trace, (std::vector<int>{0, 2, 2}));
  // Once the mark row holds another type, frames start at row 0 again.
  WriteMasterCell(1, 0, 1);
  g_trace.clear();
  RunFrame();
  EXPECT_EQ(g_trace, (std::vector<int>{0, 2}));
}

TEST_F(InterpreterTest, EmptySheetPresentsAnEmptyFrameEveryTime) {
  SheetBuilder sheet;
  sheet.row(0);
  Load(sheet);
  const uint64_t presented = RenderDevice().present_count();
  for (int i = 0; i < 3; ++i) {
    RunFrame();
    EXPECT_FALSE(device_state().in_scene);
    EXPECT_EQ(RenderDevice().present_count(), presented + uint64_t(i) + 1);
  }
  EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(InterpreterTest, AFramePresentsOnceAtItsFirstEndRow) {
  for (int end : {0, 33}) {
    SCOPED_TRACE(end);
    g_trace.clear();
    SheetBuilder sheet;
    sheet.row(kPlainPrimary);
    sheet.row(end);
    sheet.row(kPlainPrimary);
    sheet.row(33);
    sheet.row(0);
    Load(sheet);
    const uint64_t presented = RenderDevice().present_count();
    RunFrame();
    EXPECT_EQ(RenderDevice().present_count(), presented + 1);
    EXPECT_EQ(g_trace, (std::vector<int>{0}));
  }
}

// A section that calls itself twice would nest to the depth limit and run
// some 2^64 rows: the frame ends at the row budget instead, says so once, and
// the next frame runs from its start again.
TEST_F(InterpreterTest, ASheetThatCallsWithoutEndIsEndedAtTheRowBudget) {
  SheetBuilder sheet;
  sheet.row(1);             // Header
  sheet.row(82);            // LoopStart: the call-depth limit is 64
  sheet.row(31, {{1, 1}});  // CallSection 1
  sheet.row(33);            // EndFrame
  sheet.row(2);             // Section 1
  sheet.row(31, {{1, 1}});
  sheet.row(31, {{1, 1}});
  sheet.row(32);            // ReturnFromSection
  sheet.row(0);
  Load(sheet);
  for (int frame = 0; frame < 2; ++frame) {
    const uint64_t presented = RenderDevice().present_count();
    RunFrame();
    EXPECT_EQ(RenderDevice().present_count(), presented + 1);
    EXPECT_FALSE(RenderDevice().state().in_scene);
  }
  ASSERT_EQ(sink_.notices.size(), 2u);
  EXPECT_NE(sink_.notices[0].text.find("4194304 rows"), std::string::npos) << sink_.notices[0].text;
  EXPECT_TRUE(sink_.messages.empty());
}

// A section that calls itself just before its return unwinds through every
// return: the deepest return goes back to its own row, which runs again.
TEST_F(InterpreterTest, AReturnToItsOwnRowRunsAgain) {
  SheetBuilder sheet;
  sheet.row(1);             // Header
  sheet.row(82);            // LoopStart
  sheet.row(31, {{1, 1}});  // CallSection 1
  sheet.row(kPlainPrimary); // reached once the calls have unwound
  sheet.row(33);
  sheet.row(2);             // Section 1
  sheet.row(31, {{1, 1}});
  sheet.row(32);            // ReturnFromSection
  sheet.row(0);
  Load(sheet);
  RunFrame();
  EXPECT_EQ(g_trace, (std::vector<int>{3}));
  EXPECT_EQ(Flow().depth, 0);
}

TEST_F(InterpreterTest, WritesOfAFrameAreSeenLaterInItAndGoneInTheNext) {
  // Cell 110 is beyond the animated cells, so only the handlers touch it.
  static int before, after;
  Interpreter().table[kPlainPrimary].handler = [] {
    before = ReadCell(CurrentRow() + 1, 110);
    WriteCell(CurrentRow() + 1, 110, 55);
  };
  Interpreter().table[kModifier].handler = [] { after = ReadCell(CurrentRow(), 110); };
  SheetBuilder sheet;
  sheet.row(kPlainPrimary);
  sheet.row(kModifier, {{110, 7}});
  sheet.row(0);
  Load(sheet);
  for (int frame = 0; frame < 2; ++frame) {
    before = after = 0;
    RunFrame();
    EXPECT_EQ(before, 7);
    EXPECT_EQ(after, 55);
  }
  EXPECT_EQ(ReadCell(1, 110), 7);  // between frames the accessors see the MasterSheet
}

TEST_F(InterpreterTest, BadTypeStopsTheFrameAndTheNextStartsCleanly) {
  for (int bad : {198, -1}) {
    SCOPED_TRACE(bad);
    sink_.messages.clear();
    g_trace.clear();
    SheetBuilder sheet;
    sheet.row(kPlainPrimary);
    sheet.row(bad);
    sheet.row(kPlainPrimary);
    sheet.row(0);
    Load(sheet);
    const std::vector<uint8_t> master(Sheets().master_bytes(), Sheets().master_bytes() + kSheetBytes);
    const uint64_t presented = RenderDevice().present_count();
    RunFrame();
    EXPECT_EQ(RenderDevice().present_count(), presented);  // a stopped frame shows nothing
    EXPECT_TRUE(sink_.saw(bad > 0 ? "command >" : "command <", "error"));
    EXPECT_EQ(g_trace, (std::vector<int>{0}));
    EXPECT_TRUE(device_state().in_scene);  // left open, as the frame stopped

    RunFrame();  // the next frame closes it first, then runs the same way
    EXPECT_TRUE(device_state().in_scene);
    EXPECT_TRUE(Sheets().exchanged);
    EXPECT_EQ(g_trace, (std::vector<int>{0, 0}));
    EXPECT_EQ(std::memcmp(master.data(), Sheets().master_bytes(), kSheetBytes), 0);
  }
}

TEST_F(InterpreterTest, EveryCommandStartsWithOnlyStageZeroActive) {
  RenderDevice().SetTextureStageState(3, gpu::D3DTSS_COLOROP, gpu::D3DTOP_MODULATE);
  SheetBuilder sheet;
  sheet.row(kPlainPrimary);
  sheet.row(0);
  Load(sheet);
  RunFrame();
  for (uint32_t stage = 1; stage < 8; ++stage)
    EXPECT_EQ(device_state().stage[stage][gpu::D3DTSS_COLOROP], gpu::D3DTOP_DISABLE);
  EXPECT_EQ(device_state().stage[0][gpu::D3DTSS_COLOROP], gpu::D3DTOP_MODULATE);
}

TEST_F(InterpreterTest, EndFrameRowIsAnimatedBeforeTheFrameEnds) {
  // With a saw on cell 1, the EndFrame row's cell changes in the working
  // copy: proof that it went through the animator (it has a handler).
  static int seen_in_end_frame;
  Interpreter().table[33].handler = [] { seen_in_end_frame = ReadCell(CurrentRow(), 1); };
  SheetBuilder sheet;
  sheet.row(83, {{1, 0}});                      // reset: clamps open
  sheet.row(38);                                // saw
  sheet.row(34, {{1, 1}});                      // rate 1
  sheet.row(36, {{1, 100}});                    // amplitude 100
  sheet.row(33, {{1, 10}});
  Load(sheet);
  ShowClockStateRef().show_clock = 5000;        // half a period: +50
  RunFrame();
  EXPECT_EQ(seen_in_end_frame, 60);
}

}  // namespace
}  // namespace mg::test
