// The texture set-up of start-up: the font texture with its glyph-width
// table and the built-in procedural textures. The grab sets and the
// render-target slots are made by the render context itself.
#pragma once

#include <cstdint>
#include <span>

namespace mg {

namespace gpu {
class Device;
class Texture;
}  // namespace gpu

// Both steps below on the render context's device, font first.
void CreateTextureSet();

// Makes the font texture (512 x 512, full chain, top level written) from
// resource 0x8a into Render().font_texture and measures the glyph widths.
void CreateFontTexture();

// Makes the built-in textures (full chain, lower levels generated from the
// top) into Builtins(); failures leave a null pointer and no message.
void CreateBuiltinTextures();

// Fills `texture` and the glyph-width table from a font resource. A null
// texture is the failed creation: its message box, and nothing is measured.
void SetUpFont(gpu::Device& device, gpu::Texture* texture, std::span<const uint8_t> resource);

// Forgets the glyph widths and the built-in texture pointers (tests, and
// whenever the device they belong to goes).
void ResetTextureSet();

}  // namespace mg
