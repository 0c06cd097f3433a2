/*
 * Creates the font texture and the built-in textures on the render context's device, which must
 * exist beforehand. Setting up the font also fills the glyph widths that the text commands read.
 * Texture pointers are stored even when creation failed, so users can find null there.
 */
#include "effects/texture_set.h"

#include "effects/builtin_textures.h"
#include "effects/font.h"
#include "platform/gpu/device.h"
#include "platform/message.h"
#include "platform/resources.h"
#include "render/render_context.h"

namespace mg {

namespace {

// Mip levels are generated after level 0 is written, since they are derived from its texels.
gpu::Texture* MakeBuiltin(gpu::Device& device, const TexelImage& image) {
  gpu::Texture* texture = device.CreateTexture(
      {.width = image.width, .height = image.height, .levels = 0, .auto_mips = true});
  if (!texture) return nullptr;
  device.WriteTextureLevel(texture, 0, image.texels.data(), image.width);
  device.GenerateMipSubLevels(texture);
  return texture;
}

}  // namespace

// A null texture is reported and leaves the glyph widths as they were.
void SetUpFont(gpu::Device& device, gpu::Texture* texture, std::span<const uint8_t> resource) {
  if (!texture) {
    ShowMessage("font texture creation error");
    return;
  }
  // Widths and texture come from the same unpacked pixels, so the spacing matches the glyphs
  // drawn.
  const std::vector<uint32_t> pixels = UnpackFontBitmap(resource);
  Font().glyph_widths = MeasureGlyphWidths(pixels);
  device.WriteTextureLevel(texture, 0, pixels.data(), kFontSize);
}

void CreateFontTexture() {
  gpu::Device& device = RenderDevice();
  gpu::Texture* texture = device.CreateTexture(
      {.width = uint32_t(kFontSize), .height = uint32_t(kFontSize), .levels = 0});
  // Stored before the set-up, so a failed creation leaves null here and not an older pointer.
  Render().font_texture = texture;
  SetUpFont(device, texture, FindResource(kFontResource));
}

void CreateBuiltinTextures() {
  gpu::Device& device = RenderDevice();
  BuiltinTextures& builtins = Builtins();
  builtins.white = MakeBuiltin(device, WhiteTexels());
  builtins.noise = MakeBuiltin(device, NoiseTexels());
  builtins.spot = MakeBuiltin(device, SpotTexels());
  builtins.inverse_spot = MakeBuiltin(device, InverseSpotTexels());
  builtins.plasma = MakeBuiltin(device, PlasmaTexels());
}

void CreateTextureSet() {
  CreateFontTexture();
  CreateBuiltinTextures();
}

void ResetTextureSet() {
  ResetFont();
  ResetBuiltins();
}

}  // namespace mg
