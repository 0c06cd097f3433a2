/*
 * Computes the texels of the built-in pictures in plain memory, with no graphics call, and holds
 * the one shared set of texture pointers. The generators start from a zeroed square and overwrite
 * its texels; the two spots share one distance loop and differ only in their grey function.
 */
#include "effects/builtin_textures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/crt.h"

namespace mg {

namespace {

BuiltinTextures g_builtins;

TexelImage Blank(uint32_t size) {
  return {size, size, std::vector<uint32_t>(size_t(size) * size, 0)};
}

// grey(d) for d the distance of each texel from (256, 256).
template <typename Grey>
TexelImage SpotLike(Grey grey) {
  TexelImage image = Blank(kSpotTextureSize);
  for (uint32_t row = 0; row < kSpotTextureSize; ++row)
    for (uint32_t column = 0; column < kSpotTextureSize; ++column) {
      const double x = double(column) - 256.0;
      const double y = double(row) - 256.0;
      // The corner (0, 0) lies about 362 away; without the cap, 255 - 362 would be negative when
      // cast to unsigned.
      const double d = std::min(255.0, std::sqrt(x * x + y * y));
      image.texels[size_t(row) * kSpotTextureSize + column] = GreyTexel(uint32_t(grey(d)));
    }
  return image;
}

}  // namespace

TexelImage WhiteTexels() {
  TexelImage image = Blank(kWhiteTextureSize);
  std::fill(image.texels.begin(), image.texels.end(), 0x00FFFFFFu);
  return image;
}

TexelImage NoiseTexels() {
  TexelImage image = Blank(kNoiseTextureSize);
  // The fixed seed repeats the same noise on each call, but also restarts the sequence for other
  // users of Rand.
  Srand(0);
  for (uint32_t& texel : image.texels) texel = GreyTexel(uint32_t(Rand()) & 255);
  return image;
}

TexelImage SpotTexels() {
  return SpotLike([](double d) { return 255.0 - d; });
}

TexelImage InverseSpotTexels() {
  return SpotLike([](double d) { return d; });
}

TexelImage PlasmaTexels() {
  TexelImage image = Blank(kPlasmaTextureSize);
  for (uint32_t y = 0; y < kPlasmaTextureSize; ++y)
    for (uint32_t x = 0; x < kPlasmaTextureSize; ++x) {
      // 127 +- 127 stays inside a byte; the cast truncates towards zero.
      const double pi = std::numbers::pi;
      // At x = 64, y = 0 this is 127 + 63.5 = 190.5, stored as 190.
      const double grey = 127.0 + 63.5 * std::sin(2.0 * pi * x / 256.0) +
                          63.5 * std::sin(2.0 * pi * y / 256.0);
      image.texels[size_t(y) * kPlasmaTextureSize + x] = GreyTexel(uint32_t(grey));
    }
  return image;
}

BuiltinTextures& Builtins() { return g_builtins; }
// Nulls the pointers only; it releases no texture.
void ResetBuiltins() { g_builtins = BuiltinTextures{}; }

}  // namespace mg
