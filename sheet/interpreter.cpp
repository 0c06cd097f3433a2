#include "sheet/interpreter.h"

#include <algorithm>
#include <string>

#include "platform/gpu/d3d_constants.h"
#include "platform/message.h"
#include "render/mesh_accumulation.h"
#include "render/render_context.h"
#include "render/vertex_mask.h"
#include "sheet/animation.h"
#include "sheet/command_info.h"
#include "sheet/flow_commands.h"
#include "sheet/sheet.h"

namespace mg {

namespace {

constexpr int kBeginMeshAccumulationType = 109;

InterpreterState g_interpreter;

// Shows the out-of-range box; true when the type is in the table's range.
bool CheckType(int type) {
  if (type >= g_interpreter.type_count) {
    ShowMessage("command >", "error");
    return false;
  }
  if (type < 0) {
    ShowMessage("command <", "error");
    return false;
  }
  return true;
}

// A frame that stopped at a bad type left its scene open and the working
// copy addressed. Close both before the next frame; the MasterSheet was never
// touched by it.
void RecoverFromStoppedFrame() {
  if (!g_interpreter.frame_open) return;
  RenderDevice().EndScene();
  EndSheetFrame();
  g_interpreter.frame_open = false;
}

// The end of a frame: the scene ends, the picture is presented and the
// working copy is let go.
void CloseFrame(gpu::Device& device) {
  device.EndScene();
  device.Present();
  EndSheetFrame();
  g_interpreter.frame_open = false;
}

}  // namespace

InterpreterState& Interpreter() { return g_interpreter; }

void ResetInterpreter() { g_interpreter = InterpreterState{}; }

void InstallCommands(std::span<const CommandInfo> commands) {
  for (const CommandInfo& info : commands) {
    if (info.type < 0 || info.type >= kCommandTypeCount) continue;
    g_interpreter.table[info.type] = CommandEntry{info.kind, info.handler};
    g_interpreter.type_count = std::max(g_interpreter.type_count, info.type + 1);
  }
}

void ClearLoopStart() {
  g_interpreter.loop_start_row = 0;
  g_interpreter.loop_start_seen = false;
}

void RunFrame() {
  RecoverFromStoppedFrame();
  InterpreterState& in = g_interpreter;
  gpu::Device& device = RenderDevice();

  in.clock_view_valid = false;
  device.BeginScene();
  in.current_row = 0;
  in.current_type = 0;
  ResetCallDepth();

  // Read before the exchange, so from the MasterSheet.
  if (in.loop_start_seen && ReadCell(in.loop_start_row, 0) == kLoopStartType)
    in.current_row = in.loop_start_row;

  BeginSheetFrame();
  in.frame_open = true;

  for (int64_t rows_run = 0;; ++rows_run) {
    in.current_type = ReadCell(in.current_row, 0);
    if (!CheckType(in.current_type)) return;  // the frame stops here
    if (rows_run == kMaxRowsPerFrame) {
      // The frame ends as at an end row; the next one starts afresh.
      ReportNotice("a frame ran " + std::to_string(kMaxRowsPerFrame) +
                       " rows and was ended there (sections that call each other without end?)",
                   "sheet");
      CloseFrame(device);
      return;
    }

    in.row_moved = false;
    const CommandEntry& entry = in.table[in.current_type];
    if (entry.handler) {
      AnimateRow();
      entry.handler();
      const int slot = AccumulationSlot();
      if (slot > 0 && in.current_type != kBeginMeshAccumulationType) AppendMeshToSlot(slot);
      // Every command starts with only stage 0 active.
      // (A stage already disabled is left alone: setting the same value again
      // changes nothing on the device.)
      for (uint32_t stage = 1; stage < 8; ++stage)
        if (device.state().stage[stage][gpu::D3DTSS_COLOROP] != gpu::D3DTOP_DISABLE)
          device.SetTextureStageState(stage, gpu::D3DTSS_COLOROP, gpu::D3DTOP_DISABLE);
    }

    if (in.current_type == kEndOfSheetType || in.current_type == kEndFrameType) {
      CloseFrame(device);
      return;
    }
    // A handler that moved the row (a call, a return, a modifier chain)
    // continues at the row it names, so a chain's last row runs once more;
    // a return to its own row (a section calling itself just before its
    // return) runs that return again.
    if (!in.row_moved) in.current_row += 1;
  }
}

void RunModifierChain() {
  InterpreterState& in = g_interpreter;
  FillVertexMask();
  for (;;) {
    const int next = ReadCell(in.current_row + 1, 0);
    if (!CheckType(next)) return;
    const CommandKind kind = in.table[next].kind;
    if (next == 0 || kind == CommandKind::Control || kind == CommandKind::Primary) return;
    in.current_row += 1;
    in.row_moved = true;
    AnimateRow();
    if (in.table[next].handler) in.table[next].handler();
  }
}

}  // namespace mg
