/*
 * Builds small sheets row by row, runs them through the engine and checks which rows ran and what
 * state they left: section calls with their time window, nesting limit and returns, then the
 * render-state reset. Rows of one borrowed type append their own number to a shared list, so an
 * expected trace reads against the row numbers noted beside each sheet. Whole frames go through
 * RunFrame; one test opens the frame itself to step a single command.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sheet/animation.h"
#include "sheet/flow_commands.h"
#include "support/engine_fixture.h"

namespace mg::test {
namespace {

constexpr int kTracer = 4;  // a Primary borrowed to trace rows
// Row numbers in the order they ran. Frames append to it, so it has to be emptied before a further
// frame is compared.
std::vector<int> g_trace;

class FlowTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_trace.clear();
    Interpreter().table[kTracer].handler = [] { g_trace.push_back(CurrentRow()); };
  }
};

TEST_F(FlowTest, TimeWindowIncludesBothEnds) {
  SheetBuilder sheet;
  sheet.row(1);                                              // 0
  // Cell 1 picks the section and cell 2 switches the window on. Cell 3 is the start and cell 5 a
  // length, not an end: 968 + 1193 = 2161.
  sheet.row(31, {{1, 1}, {2, 1}, {3, 968}, {5, 1193}});      // 1
  // Ends the frame ahead of the section; otherwise a skipped call would still run down into row 4
  // and be traced.
  sheet.row(33);                                             // 2
  sheet.row(2);                                              // 3: section 1
  sheet.row(kTracer);                                        // 4
  sheet.row(32);                                             // 5
  sheet.row(0);
  Load(sheet);
  struct Case { double t; bool runs; };
  // The outer times miss by 0.1, so a clock cut to whole units would fail: 2161.1 would become
  // 2161 and run.
  constexpr Case kCases[] = {{967.9, false}, {968, true}, {2161, true}, {2161.1, false}};
  for (const Case& c : kCases) {
    g_trace.clear();
    ShowClockStateRef().show_clock = c.t;
    RunFrame();
    EXPECT_EQ(g_trace.size(), c.runs ? 1u : 0u) << "t = " << c.t;
  }
  // Without the window switch, cells 3 and 5 are ignored.
  WriteMasterCell(1, 2, 0);
  g_trace.clear();
  // Far before the start at 968, so the call runs only because the switch is off.
  ShowClockStateRef().show_clock = 5;
  RunFrame();
  EXPECT_EQ(g_trace, (std::vector<int>{4}));
}

TEST_F(FlowTest, SectionsAreCountedByTypeTwoRowsOnlyAndReturnResumesAfterTheCall) {
  SheetBuilder sheet;
  // Were this type counted as a section, section 2 would be row 5 and the trace would begin with
  // 6.
  sheet.row(83);            // 0
  sheet.row(31, {{1, 2}});  // 1: the second type-2 row
  sheet.row(kTracer);       // 2: after the return
  sheet.row(31, {{1, 9}});  // 3: no such section: nothing
  sheet.row(33);            // 4
  sheet.row(2);             // 5: section 1
  sheet.row(kTracer);       // 6
  sheet.row(83);            // 7: not a section
  sheet.row(2);             // 8: section 2
  sheet.row(kTracer);       // 9
  sheet.row(32);            // 10
  sheet.row(0);
  Load(sheet);
  RunFrame();
  // Row 1 jumps to row 8, 9 is traced, row 10 returns to row 2, the call in row 3 finds nothing
  // and row 4 ends the frame.
  EXPECT_EQ(g_trace, (std::vector<int>{9, 2}));
}

TEST_F(FlowTest, RecursionStopsAtTheDepthLimitAndUnwinds) {
  for (int limit : {64, 10}) {
    SCOPED_TRACE(limit);
    SheetBuilder sheet;
    sheet.row(1);                    // 0
    sheet.row(115, {{1, limit}});    // 1
    sheet.row(31, {{1, 1}});         // 2
    sheet.row(33);                   // 3
    sheet.row(2);                    // 4: section 1 calls itself
    sheet.row(kTracer);              // 5: on the way in
    // With a limit of 10, the call in row 2 and nine from here give ten entries. The next call is
    // refused and falls through to row 7, then each return resumes there, giving ten exits.
    sheet.row(31, {{1, 1}});         // 6
    sheet.row(kTracer);              // 7: on the way out
    sheet.row(32);                   // 8
    sheet.row(0);
    Load(sheet);
    g_trace.clear();
    Flow().depth_limit = 64;
    RunFrame();
    const size_t in = std::count(g_trace.begin(), g_trace.end(), 5);
    const size_t out = std::count(g_trace.begin(), g_trace.end(), 7);
    EXPECT_EQ(in, size_t(limit));
    EXPECT_EQ(out, size_t(limit));
    EXPECT_FALSE(device_state().in_scene);  // the frame ended normally
  }
}

TEST_F(FlowTest, CallDepthLimitChangesOnlyFromInsideTwoToSixtyFour) {
  SheetBuilder sheet;
  sheet.row(115, {{1, 10}});
  sheet.row(115, {{1, 1}});
  sheet.row(115, {{1, 30}});
  sheet.row(0);
  Load(sheet);
  BeginSheetFrame();
  // The current limit decides, not the new value: 64 accepts 10, and 10 accepts 1, but 1 is
  // outside 2 to 64, so the 30 is ignored.
  const int expected[] = {10, 1, 1};
  for (int row = 0; row < 3; ++row) {
    // The command takes its value from the current row, so stepping by hand shows the limit after
    // each row.
    SetCurrentRow(row);
    SetCallDepthLimit();
    EXPECT_EQ(Flow().depth_limit, expected[row]) << "row " << row;
  }
  EndSheetFrame();
  // Loop start restores 64 even from the stuck value 1.
  LoopStart();
  EXPECT_EQ(Flow().depth_limit, 64);
}

TEST_F(FlowTest, ReturnWithoutACallOnlyMovesOn) {
  SheetBuilder sheet;
  sheet.row(32);
  sheet.row(kTracer);
  sheet.row(0);
  Load(sheet);
  RunFrame();
  EXPECT_EQ(g_trace, (std::vector<int>{1}));
}

TEST_F(FlowTest, StateResetSetsTheDocumentedStates) {
  gpu::Device& d = RenderDevice();
  // These settings differ from what the reset must leave, so a state it skipped would show.
  d.SetRenderState(gpu::D3DRS_CULLMODE, gpu::D3DCULL_CW);
  d.SetRenderState(gpu::D3DRS_ALPHABLENDENABLE, 1);
  d.SetRenderState(gpu::D3DRS_TEXTUREFACTOR, 0x12345678);
  d.LightEnable(3, true);
  Animation().rate[9] = 4;
  Animation().clamp = 1;
  struct Case { int s; uint32_t color_write; float projection_22; uint32_t viewport_x; };
  // Colour write 15 is all four channels, 7 leaves out alpha. The vertical projection scale is 4/3
  // in the first case and 1 in the second.
  const Case kCases[] = {{0, 15, 1.3333334f, 0}, {1, 7, 1.0f, 256}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.s);
    ResetRenderState(c.s, 0);
    const gpu::DeviceState& st = device_state();
    EXPECT_EQ(st.render[gpu::D3DRS_CULLMODE], gpu::D3DCULL_NONE);
    EXPECT_EQ(st.render[gpu::D3DRS_ZENABLE], gpu::D3DZB_TRUE);
    EXPECT_EQ(st.render[gpu::D3DRS_ZWRITEENABLE], 0u);
    EXPECT_EQ(st.render[gpu::D3DRS_ALPHABLENDENABLE], 0u);
    EXPECT_EQ(st.render[gpu::D3DRS_TEXTUREFACTOR], 0xFFFFFFFFu);
    EXPECT_EQ(st.render[gpu::D3DRS_COLORWRITEENABLE], c.color_write);
    EXPECT_EQ(st.render[gpu::D3DRS_AMBIENT], 0x00FFFFFFu);
    EXPECT_EQ(st.render[gpu::D3DRS_DIFFUSEMATERIALSOURCE], gpu::D3DMCS_MATERIAL);
    EXPECT_EQ(st.stage[0][gpu::D3DTSS_COLORARG2], gpu::D3DTA_DIFFUSE);
    EXPECT_EQ(st.sampler[0][gpu::D3DSAMP_MINFILTER], gpu::D3DTEXF_LINEAR);
    EXPECT_FALSE(st.light_enabled[3]);
    EXPECT_EQ(st.fvf, gpu::kMeshVertexFvf);
    EXPECT_FLOAT_EQ(st.projection.m[1][1], c.projection_22);
    EXPECT_EQ(Render().viewport.X, c.viewport_x);
    EXPECT_EQ(Animation().rate[9], 0);
    EXPECT_EQ(Animation().clamp, 0);
  }
  // Keep-viewport: the viewport stays; on a slot target the projection is square.
  SheetBuilder sheet;
  sheet.row(182, {{1, 5}});
  // Cell 2 asks to keep the viewport, whose X of 256 was left by the last case above; a plain
  // reset with 0 would give X 0 and scale 4/3.
  sheet.row(2, {{1, 0}, {2, 1}});
  sheet.row(0);
  Load(sheet);
  RunFrame();
  EXPECT_EQ(Render().viewport.X, 256u);
  EXPECT_FLOAT_EQ(device_state().projection.m[1][1], 1.0f);
}

}  // namespace
}  // namespace mg::test
