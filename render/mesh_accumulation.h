// Mesh accumulation: while a slot is open, the mesh the last generator
// built is appended to it after every command.
#pragma once

namespace mg {

// -1 or 0: off (the per-command step acts only for a slot above 0).
int AccumulationSlot();
void StopMeshAccumulation();
void AppendMeshToSlot(int slot);

}  // namespace mg
