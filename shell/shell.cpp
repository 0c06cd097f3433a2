#include "shell/shell.h"

#include "commands/catalogue.h"
#include "effects/depth_commands.h"
#include "effects/file_commands.h"
#include "effects/shader_library.h"
#include "geometry/displacement_path.h"
#include "geometry/loaded_meshes.h"
#include "geometry/spline_paths.h"
#include "geometry/stored_meshes.h"
#include "geometry/work_mesh.h"
#include "module/module_player.h"
#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/message.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "render/mesh_accumulation.h"
#include "render/render_context.h"
#include "render/transform_commands.h"
#include "sheet/animation.h"
#include "sheet/flow_commands.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"
#include "shell/show_clock.h"
#include "synth/sample_bank_commands.h"
#include "synth/string_model.h"
#include "synth/synthesis_buffers.h"

namespace mg {

bool StartShow(std::unique_ptr<gpu::Device> device, MusicOutput music) {
  if (!CreateRenderContext(std::move(device))) {
    ShowMessage("Direct3D9 init error", "MOSSGLADE", BoxStyle::IconError);
    return false;
  }
  RegisterCommands();
  StartProgramWarmUp();  // in the background: first uses of effects do not stall
  LoadSheet(kSoundSheetResource);
  AllocateSynthesisBuffers();
  RunFrame();  // the sound sheet runs as a single frame
  LoadSheet(kShowSheetResource);
  RunFrame();  // the show's one-time preparations; records the loop start
  if (music.device)
    StartPlaybackOn(std::move(music.device), music.run_thread);
  else
    StartPlayback();
  StartRealTimeClock();
  ShowClockStateRef().show_running = true;
  return true;
}

bool ShowIsOver(int order, int row) { return order > 42 && row > 32; }

IdleOutcome IdlePass(Window* window) {
  if (ShowIsOver(SongOrder(), SongRow())) return IdleOutcome::ShowOver;
  if (window) window->hide_cursor();
  ShowClockState& clock = ShowClockStateRef();
  const double now = ElapsedMilliseconds();
  // A plain threshold: at most one frame per pass, missed frames are not
  // caught up.
  if (now - clock.last_frame_ms > kTickMilliseconds) {
    clock.last_frame_ms = now;
    RunFrame();
    return IdleOutcome::FrameRun;
  }
  return IdleOutcome::Waited;
}

int RunMessageLoop(Window& window) {
  WindowMessage message;
  while (message.kind != MessageKind::Quit) {
    if (window.peek_message()) {
      if (window.get_message(&message)) window.dispatch(message);
    } else {
      const IdleOutcome outcome = IdlePass(&window);
      if (outcome == IdleOutcome::ShowOver) break;
      // Between frames, give the core back instead of spinning.
      if (outcome == IdleOutcome::Waited) SleepMilliseconds(0.5);
    }
  }
  return message.wparam;
}

void StopShow() {
  FreeSong();
  ReleaseRenderContext();
}

void ResetShowPreparations() {
  ResetAnimation();
  ResetCurves();
  ResetFlow();
  StopMeshAccumulation();
  ResetWorkMesh();
  ResetTransformState();
  ResetStoredMeshes();
  ResetDisplacement();
  ResetLoadedMeshes();
  ResetPath();
  ResetDepthCommands();
}

void ResetProcessState() {
  StopShow();
  ResetSheets();
  ResetInterpreter();
  ResetShowClock();
  ResetShowPreparations();
  ResetDataBuffer();
  ReleaseSynthesisBuffers();
  ResetStringModel();
  SetSampleStoreObserver({});
  Srand(1);  // the run-time library's sequence as a fresh process starts it
}

}  // namespace mg
