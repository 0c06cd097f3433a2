// The fixed set of 43 vertex and pixel programs every image effect and the
// terrain path draw through, numbered in the order they are created. Pixel
// programs read scalar parameters from the x component of float registers
// c0 up, one per register; programs 21 to 24 take their tap count in the
// integer register; programs 0, 40 and 41 have named constants.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/gpu/device.h"

namespace mg {

enum ShaderId : int {
  kTerrainVertex, kTerrainPixel, kHslAdjust, kAddScaled, kEmboss, kSharpen, kSineColour,
  kColourLookup, kFractalSet, kPassThroughVertex, kDesaturate, kGreyToAlpha, kTakeAlpha,
  kMultiplyAlpha, kMultiplyInverseAlpha, kLevelBrightness, kDisplace, kDisplaceOffset,
  kSwirlDisplace, kChromaticDisplace, kChromaticZoom, kBlurPlusV, kBlurMinusV, kBlurPlusU,
  kBlurMinusU, kBlackColour, kWhiteColour, kCopy, kInvert, kInvertAlpha, kSetColour,
  kAlphaToGrey, kSetAlpha, kTint, kMirrorBlend, kMipBlur, kMappedMipBlur, kNoiseClouds,
  kNormalMap, kHalftone, kDepthToPosition, kShadowApply, kDepthView,
  kShaderCount
};

enum class ConstantKind : uint8_t {
  Float,  // the x component of float register `reg`
  Int,    // integer register `reg`
  Named,  // a uniform set by name (a 4 x 4 matrix, a 4-vector or a float)
};

struct ShaderConstant {
  ConstantKind kind = ConstantKind::Float;
  int reg = 0;
  std::string_view name;
  bool read = true;  // false: declared by the program but never read
};

struct ShaderSampler {
  std::string_view name;  // empty: nothing on this sampler
  bool read = true;
};

struct ShaderInfo {
  int number = 0;
  std::string_view name;
  gpu::ProgramStage stage = gpu::ProgramStage::Pixel;
  std::array<ShaderSampler, 3> samplers{};  // s0, s1, s2
  std::array<ShaderConstant, 9> constants{};
  int constant_count = 0;
  std::string_view source;  // GLSL (see platform/gpu/ff_shader.h)

  std::span<const ShaderConstant> constant_list() const {
    return {constants.data(), size_t(constant_count)};
  }
};

// All 43, in number order.
std::span<const ShaderInfo, kShaderCount> ShaderTable();
// The number of the program called `name`, or -1.
int ShaderNumber(std::string_view name);

struct ShaderPrograms {
  std::array<gpu::Program*, kShaderCount> program{};
  gpu::Program* operator[](int number) const {
    return number >= 0 && number < kShaderCount ? program[size_t(number)] : nullptr;
  }
};

// The programs created on the render context's device (null until then, or
// where one failed to compile).
const ShaderPrograms& ShaderLibrary();

// Creates every program of ShaderTable() on the render context's device, in
// number order. A program that does not compile, or a pairing that later
// fails to link, is shown in an error box with its name and the driver's
// log; its place stays null.
void CreateShaderLibrary();
// The same from another table (tests: a broken source).
void CreateShaderLibrary(gpu::Device& device, std::span<const ShaderInfo> table);

// Draws every full-screen pass pairing once on a device of its own on
// another thread, so the driver has made (and cached) their code before the
// show first draws them: their first use then costs about what any later
// one does. False when the device cannot (state-only, or no second context).
bool StartProgramWarmUp();

// Forgets the programs (they go with their device).
void ResetShaderLibrary();

}  // namespace mg
