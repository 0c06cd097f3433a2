// The full-screen pass every pixel-program effect draws through: the quad
// into the current render target with program 9 and whatever pixel program,
// constants and textures the caller set, after grabbing the target's
// viewport rectangle into GrabTexture 0.
#pragma once

#include <initializer_list>

namespace mg {

// Texture-coordinate offsets of the quad in pixels of the recorded viewport.
constexpr double kPassTexelOffset = 0.5;
constexpr double kKeepBlendTexelOffset = 0.75;

// Blend mode 0, then the quad.
void FullScreenPass();
// The same with the 0.75 offset, blended with the caller's blend mode.
void FullScreenPassKeepBlend();

// Program 9 and a pixel program around a FullScreenPass, with the given
// values in the x components of c0, c1, ...; both programs unbound after.
// The textures are the caller's.
void ProgramPass(int pixel_program, std::initializer_list<double> constants);

// Programs 9 and 25 (26) around a FullScreenPass; stage 0 is the caller's.
void BlackColourPass();
void WhiteColourPass();

}  // namespace mg
