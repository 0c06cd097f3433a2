// GLSL for the fixed-function stages, generated from their keys, and the
// wrapping that puts a program's own source into the same interface. Pure
// functions: no GL here.
//
// The interface between the two sides, which every pairing shares:
//   vertex inputs   in_position (vec3), in_normal (vec3), in_color (vec4,
//                   the D3DCOLOR as RGBA), in_texcoord (vec2)
//   varyings        v_diffuse, v_specular (vec4), v_texcoord[8] (vec4),
//                   v_fog (float, the fog factor, 1 = no fog)
//   pixel output    mg_color (vec4)
//   samplers        s0 .. s7, one per stage
// Matrices are uploaded so that `v * M` in GLSL is the device's row-vector
// product.
//
// A vertex program writes gl_Position in the device's clip space (y up,
// 0 <= z <= w); the wrapper turns it into GL's. It sees float registers
// c[256] (c is a macro for the register array: not a name of its own) and
// reads the vertex samplers as s0..s3 (macros too: the GLSL names are
// mg_vs0..mg_vs3, bound to units of their own).
// Outputs it leaves alone read: diffuse white, specular and
// coordinates zero, and the fog factor the specular alpha; its colours are
// clamped to 0..1.
// A pixel program writes mg_color and sees c[224], the integer register i0
// (ivec4), the samplers, mg_vpos (vPos) and mg_vface (vFace); fog and the alpha test follow it as they follow
// the fixed-function stages. Named constants are plain uniforms.
#pragma once

#include <string>
#include <string_view>

#include "platform/gpu/ff_key.h"

namespace mg::gpu {

// flat: the colour varyings are flat (FfOutputKey::flat of the pairing).
std::string FfVertexShader(const FfVertexKey& key, bool flat = false);
std::string FfPixelShader(const FfPixelKey& key);
std::string ProgramVertexShader(std::string_view source, bool flat = false);
std::string ProgramPixelShader(std::string_view source, const FfOutputKey& output);

}  // namespace mg::gpu
