#include "render/mesh_accumulation.h"

namespace mg {

namespace {
int g_accumulation_slot = -1;
}

int AccumulationSlot() { return g_accumulation_slot; }
void StopMeshAccumulation() { g_accumulation_slot = -1; }

// The work mesh and the mesh slots' buffers arrive with the geometry
// commands; until then no command can open a slot, so nothing reaches here.
void AppendMeshToSlot(int /*slot*/) {}

}  // namespace mg
