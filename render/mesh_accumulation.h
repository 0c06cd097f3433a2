// Mesh accumulation: while a slot above 0 is open, the mesh the last
// generator built is appended to it after every command with a handler.
#pragma once

namespace mg {

// -1 or 0: off (the per-command step acts only for a slot above 0).
int AccumulationSlot();
void StopMeshAccumulation();
// Appends the work mesh behind a slot's contents, rebasing its indices (they
// stay rebased); nothing when the slot would pass 65536 vertices.
void AppendMeshToSlot(int slot);

void AppendToMeshSlot();       // 107
void ResetMeshSlot();          // 108
void BeginMeshAccumulation();  // 109
void EndMeshAccumulation();    // 110

}  // namespace mg
