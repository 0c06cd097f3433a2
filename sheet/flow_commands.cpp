/*
 * Steers which row the interpreter runs next and puts the device into a known state. CallSection
 * pushes its own row and jumps to the section's header row, whose own handler then performs the
 * reset; ReturnFromSection pops that row and goes on below it. RunFrame empties the stack at each
 * frame start, while the depth limit carries over between frames.
 */
#include "sheet/flow_commands.h"

#include <algorithm>

#include "render/mesh_accumulation.h"
#include "render/render_context.h"
#include "sheet/animation.h"
#include "sheet/command_info.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"
#include "shell/show_clock.h"

namespace mg {

using namespace gpu;

namespace {

FlowState g_flow;

}  // namespace

FlowState& Flow() { return g_flow; }
void ResetFlow() { g_flow = FlowState{}; }
void ResetCallDepth() { g_flow.depth = 0; }

void ResetRenderState(int s, int keep_viewport) {
  ResetAnimationSettings();
  SelectView(s);
  SelectWorld(s);
  SetProjectionMode(Render().current_target_slot == -1 ? s : 1);
  gpu::Device& d = RenderDevice();
  if (s == 1) {
    Render().world_base = Matrix::Identity();
    d.SetTransform(D3DTS_VIEW, Matrix::Identity());
  }
  d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d.SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  d.SetRenderState(D3DRS_ZWRITEENABLE, 0);
  d.SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  d.Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 8.0f, 0);
  d.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  SetColorWriteMode(s == 1 ? 0 : 1);
  d.SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
  // Only stage 0 needs setting up, since RunFrame disables stages 1 to 7 after each handler.
  d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d.SetRenderState(D3DRS_AMBIENT, 0x00FFFFFF);
  d.SetRenderState(D3DRS_LIGHTING, 1);
  d.SetRenderState(D3DRS_SPECULARENABLE, 1);
  for (uint32_t light = 0; light < 8; ++light) d.LightEnable(light, false);
  d.SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  d.SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  d.SetRenderState(D3DRS_NORMALIZENORMALS, 1);
  d.SetFVF(kMeshVertexFvf);
  if (keep_viewport == 0) SetViewportMode(s);
}

void Section() { ResetRenderState(Cell(1), Cell(2)); }
void ResetState() { ResetRenderState(Cell(1), Cell(2)); }

void CallSection() {
  if (Cell(2) == 1) {
    // The window includes both ends.
    const double start = Cell(3);
    // Cell 5 is a length, not an end time: 1000 and 500 give the window 1000 to 1500.
    const double end = start + Cell(5);
    if (ShowClock() < start || ShowClock() > end) return;
  }
  // A refused call moves nothing, so the run goes on at the next row.
  const int wanted = Cell(1);
  // Limits above the stack size act as the stack size.
  if (wanted < 1 || g_flow.depth >= std::min(g_flow.depth_limit, kCallStackSize)) return;
  int count = 0;
  // Sections are numbered by their order in the sheet, counted from row 1, so inserting one shifts
  // the number of those after it.
  for (int row = 1; row < kSheetRows; ++row) {
    const int type = ReadCell(row, 0);
    if (type == kEndOfSheetType) return;  // no such section
    if (type == kSectionType && ++count == wanted) {
      g_flow.stack[g_flow.depth++] = CurrentRow();
      SetCurrentRow(row);
      return;
    }
  }
}

void ReturnFromSection() {
  StopMeshAccumulation();
  if (g_flow.depth > 0) {
    g_flow.depth -= 1;
    // The + 1 steps past the call, which would otherwise run again. With an empty stack the row is
    // not moved and RunFrame simply advances.
    SetCurrentRow(g_flow.stack[g_flow.depth] + 1);
  }
}

// The row is animated and gets the per-command steps; the interpreter then
// ends the frame.
void EndFrame() {}

// Later frames start at this row instead of row 0, as long as it still holds this type.
void LoopStart() {
  InterpreterState& in = Interpreter();
  in.loop_start_row = CurrentRow();
  in.loop_start_seen = true;
  g_flow.depth_limit = kCallStackSize;
}

void SetCallDepthLimit() {
  // Once set outside 2..64 only LoopStart restores it.
  if (g_flow.depth_limit >= 2 && g_flow.depth_limit <= kCallStackSize)
    g_flow.depth_limit = Cell(1);
}

void EmptyCommand() {}
void EmptyCommand2() {}

}  // namespace mg
