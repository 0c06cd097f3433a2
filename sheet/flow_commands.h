// Sections, calls with time windows, returns, the loop start, the call-depth
// limit, the state reset that every section performs, and the do-nothing
// commands.
#pragma once

#include <array>

namespace mg {

constexpr int kCallStackSize = 64;

struct FlowState {
  std::array<int, kCallStackSize> stack{};
  int depth = 0;
  int depth_limit = kCallStackSize;
};

FlowState& Flow();
void ResetFlow();
void ResetCallDepth();

// The reset of types 2 and 83 with state selector s and keep-viewport flag.
void ResetRenderState(int s, int keep_viewport);

void Section();            // 2
void ResetState();         // 83
void CallSection();        // 31
void ReturnFromSection();  // 32
void EndFrame();           // 33
void LoopStart();          // 82
void SetCallDepthLimit();  // 115
void EmptyCommand();       // 29
void EmptyCommand2();      // 59

}  // namespace mg
