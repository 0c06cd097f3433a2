// The procedural textures the screen-space primitives bind (white, noise,
// spot, inverse spot, plasma): their texels as A8R8G8B8 arrays, row-major,
// top row first, and the textures made from them at set-up.
#pragma once

#include <cstdint>
#include <vector>

namespace mg {

namespace gpu {
class Texture;
}

struct TexelImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> texels;  // 0xAARRGGBB
};

constexpr uint32_t kWhiteTextureSize = 32;
constexpr uint32_t kNoiseTextureSize = 256;
constexpr uint32_t kSpotTextureSize = 512;
constexpr uint32_t kPlasmaTextureSize = 256;

// A byte in all four channels.
constexpr uint32_t GreyTexel(uint32_t grey) { return grey * 0x01010101u; }

TexelImage WhiteTexels();         // every texel 0x00FFFFFF
TexelImage NoiseTexels();         // reseeds Rand with 0, one value per texel
TexelImage SpotTexels();          // 255 - min(255, distance from (256, 256))
TexelImage InverseSpotTexels();   // min(255, distance from (256, 256))
TexelImage PlasmaTexels();        // two sine waves, one across, one down

struct BuiltinTextures {
  gpu::Texture* white = nullptr;
  gpu::Texture* noise = nullptr;
  gpu::Texture* spot = nullptr;
  gpu::Texture* inverse_spot = nullptr;
  gpu::Texture* plasma = nullptr;
};

// Null until the texture set-up has made them (or when it could not).
BuiltinTextures& Builtins();
void ResetBuiltins();

}  // namespace mg
