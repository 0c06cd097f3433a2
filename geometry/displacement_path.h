// The displacement shader path: a Modifier that switches the draws after it
// to the terrain programs (0 and 1 of the shader library), which raise each
// vertex by a height texture and light it per vertex, and the constants
// those programs read.
#pragma once

#include "platform/gpu/types.h"

namespace mg {

struct DisplacementState {
  // Set by the Modifier; the next stored-mesh draw sends the constants for
  // each of its draws and clears it.
  bool enabled = false;
  int height_texture = 0;  // texture slot numbers; outside 0..255 none is bound
  int normal_texture = 0;
  int material = 0;        // into the material table, kept in 0..255
  float height_scale = 0;
};

DisplacementState& Displacement();
void ResetDisplacement();

// Sets the terrain programs, their named constants for an object under
// `world` (with the camera view and the current projection) and their
// textures and filters.
void UpdateDisplacementConstants(const gpu::Matrix& world);
// The same under the world base.
void UpdateDisplacementConstants();

void DisplacementShader();  // 160

}  // namespace mg
