// Start-up, the idle pass of the main loop, and shutdown. The player and
// the kit's capture share these; only the player owns a message loop.
#pragma once

#include <memory>

#include "platform/audio.h"
#include "platform/gpu/device.h"

namespace mg {

class Window;

// Where the music goes: the default output (a sound device, or the silent
// fallback), or a device the caller made. Without the output thread the
// caller refills the ring itself (ServicePlayback), as an offline capture
// does.
struct MusicOutput {
  std::unique_ptr<AudioDevice> device;  // null: the default output
  bool run_thread = true;
};

// Runs start-up from the render context on: render context around `device`,
// command table, the sound sheet's one frame, the show sheet's first frame,
// the music, the real-time clock. False (after the error box) when there is
// no device.
bool StartShow(std::unique_ptr<gpu::Device> device, MusicOutput music = {});

// The end-of-show test on the song position being heard: from order 43,
// row 33 on.
bool ShowIsOver(int order, int row);

enum class IdleOutcome { ShowOver, FrameRun, Waited };
// One idle pass: the song-position test, the cursor, and a frame when more
// than one tick has passed since the last one. window may be null.
IdleOutcome IdlePass(Window* window);

// Peeks/gets/dispatches messages and runs idle passes until the quit message
// or the end of the show. Returns the code of the last message taken.
int RunMessageLoop(Window& window);

// Stops and frees the music, then releases the render context.
void StopShow();

// What the show sheet's frames build besides the render context (animation
// and curves, flow, the work mesh and its accumulation, transforms, stored
// and loaded meshes, displacement, the path, depth commands) back as a fresh
// process has it. The sheets, the show clock, the data buffer and the
// synthesis stay.
void ResetShowPreparations();

// Back to the state of a fresh process (tests, and the kit between shows).
void ResetProcessState();

}  // namespace mg
