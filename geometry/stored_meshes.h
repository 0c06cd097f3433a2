// Drawing the meshes kept in mesh slots: once under an object matrix the
// chain builds (DrawStoredMesh), or as many copies scattered through a box
// that drifts with the show clock, each turned, transformed and lit with a
// material of its own (ScatterStoredMesh); and the triangle range both draw.
#pragma once

#include <cstdint>

#include "platform/gpu/types.h"

namespace mg {

struct StoredMeshState {
  // Triangles first .. last - 1 of the slot; the draws set the whole slot
  // before their chain and clamp whatever the chain leaves.
  int32_t first = 0;
  int32_t last = 0;
  // The per-copy material of ScatterStoredMesh; only its diffuse, ambient
  // and specular red, green and blue and its power are ever written.
  gpu::Material working_material{};
};

StoredMeshState& StoredMeshes();
void ResetStoredMeshes();

// blend3 of the copy materials: a at f = 0, b at 0.5, toward c at 1.
float BlendThree(float a, float b, float c, float f);

void DrawStoredMesh();     // 99
void ScatterStoredMesh();  // 104
void PrimitiveRange();     // 158

}  // namespace mg
