// The states that change the generated fixed-function GLSL, normalised so
// that states drawing alike share a key (and a program). Colours, matrices,
// fog distances and the alpha reference are uniforms, not key fields.
#pragma once

#include <array>
#include <cstdint>

#include "platform/gpu/device.h"

namespace mg::gpu {

// Texture coordinates one stage's vertex side computes.
struct FfTexCoordKey {
  uint8_t source = 0;     // 0: coordinate set 0, 1: a missing set (zeros), else a TCI generator
  uint8_t count = 0;      // 2..4: transformed by the stage's matrix, first `count` kept; 0: raw
  friend bool operator==(const FfTexCoordKey&, const FfTexCoordKey&) = default;
};
enum : uint8_t {
  kTexSet0 = 0,
  kTexMissing = 1,
  kTexCameraNormal = 2,
  kTexCameraPosition = 3,
  kTexReflection = 4,
  kTexSphereMap = 5,
};

struct FfVertexKey {
  uint8_t lighting = 0;
  uint8_t light_count = 0;                 // enabled lights, in index order
  std::array<uint8_t, 8> light_type{};     // D3DLIGHT_* of each, 0 past light_count
  // 1: the vertex diffuse colour; 0: the material (our vertices have no
  // specular colour, so COLOR2 always falls back to the material).
  uint8_t diffuse_from_vertex = 0, ambient_from_vertex = 0;
  uint8_t specular_from_vertex = 0, emissive_from_vertex = 0;
  uint8_t specular = 0;
  uint8_t local_viewer = 0;
  uint8_t normalize_normals = 0;
  uint8_t fog_mode = 0;  // vertex fog: D3DFOG_*, 0 when table fog or no fog
  uint8_t range_fog = 0;
  std::array<FfTexCoordKey, kTextureStageCount> tex{};
  friend bool operator==(const FfVertexKey&, const FfVertexKey&) = default;
};

struct FfStageKey {
  uint8_t color_op = 0;  // 0 past the first disabled stage
  std::array<uint8_t, 3> color_arg{};  // ARG0, ARG1, ARG2; 0 where the op does not read it
  uint8_t alpha_op = 0;
  std::array<uint8_t, 3> alpha_arg{};
  uint8_t result_temp = 0;  // RESULTARG is TEMP
  uint8_t texture = 0;      // a texture is bound and sampled
  uint8_t divide_by = 0;    // 1..4: coordinates divided by that component
  friend bool operator==(const FfStageKey&, const FfStageKey&) = default;
};

// Where the pixel side's fog factor comes from.
enum : uint8_t {
  kFogNone = 0,
  kFogTableExp = 1,     // D3DFOG_* numbers: per pixel from depth or W
  kFogTableExp2 = 2,
  kFogTableLinear = 3,
  kFogVertex = 4,       // interpolated from the vertex side
  kFogSpecularAlpha = 5,
};

// Pixel-side choices shared by the fixed-function stages and programs.
struct FfOutputKey {
  uint8_t fog = kFogNone;
  uint8_t fog_from_w = 0;  // table fog from W: the projection is not affine
  uint8_t alpha_func = 0;  // D3DCMP_*; 0 = no alpha test
  // SHADEMODE FLAT: the colours (not the fog factor) of a triangle's first
  // vertex. Both sides declare their colour varyings by it.
  uint8_t flat = 0;
  friend bool operator==(const FfOutputKey&, const FfOutputKey&) = default;
};

struct FfPixelKey {
  std::array<FfStageKey, kTextureStageCount> stage{};
  uint8_t specular_add = 0;
  FfOutputKey output{};
  friend bool operator==(const FfPixelKey&, const FfPixelKey&) = default;
};

FfVertexKey MakeVertexKey(const DeviceState& state);
// vertex_program: a program feeds the stages (its coordinates are never
// transformed, and the divisor follows other rules).
FfPixelKey MakePixelKey(const DeviceState& state, bool vertex_program);
FfOutputKey MakeOutputKey(const DeviceState& state, bool vertex_program);

// Which of ARG0..ARG2 an operation reads (bit i = ARGi).
uint32_t ArgumentsRead(uint32_t op);

}  // namespace mg::gpu
