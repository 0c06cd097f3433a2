// Pure translations from the device's values to OpenGL's. No GL calls here,
// so the mapping is testable without a context. Every function has an
// explicit answer for values outside the documented range.
#pragma once

#include <array>
#include <cstdint>

#include "platform/gpu/device.h"
#include "platform/gpu/types.h"

namespace mg::gpu {

// Filter for a framebuffer blit: NONE and POINT copy the nearest texel,
// LINEAR (and ANISOTROPIC, which a blit cannot do) interpolate. Unknown
// values copy the nearest texel.
uint32_t ToGlFilter(uint32_t d3d_filter);

// Comparison for the depth test (unknown: ALWAYS, as the alpha test treats it).
uint32_t ToGlCompare(uint32_t d3d_cmp);
// Blend factor; unknown values give ONE. BOTHSRCALPHA and BOTHINVSRCALPHA
// are resolved by ToGlBlendFactors.
uint32_t ToGlBlendFactor(uint32_t d3d_blend);
struct GlBlendFactors {
  uint32_t src, dst;
};
// SRCBLEND/DESTBLEND as a pair, so that BOTH(INV)SRCALPHA can set both.
GlBlendFactors ToGlBlendFactors(uint32_t src, uint32_t dst);
// Unknown operations add.
uint32_t ToGlBlendOp(uint32_t d3d_op);
// Unknown modes wrap. MIRRORONCE needs mirror_clamp; without it, mirror.
uint32_t ToGlAddress(uint32_t d3d_address, bool have_mirror_clamp);
// MINFILTER with MIPFILTER; NONE uses level 0 only.
uint32_t ToGlMinFilter(uint32_t min_filter, uint32_t mip_filter);
uint32_t ToGlMagFilter(uint32_t mag_filter);
// Unknown types draw triangles (the device refuses them before).
uint32_t ToGlPrimitive(uint32_t d3d_type);
// Unknown modes fill.
uint32_t ToGlPolygonMode(uint32_t d3d_fill);

// Culling with the winding the y flip leaves: D3DCULL_CW removes triangles
// clockwise on the screen. GL sees the picture mirrored (its window y runs
// down our top-row-first storage), so those triangles are counter-clockwise
// for GL, its front faces with glFrontFace(GL_CCW).
struct GlCull {
  bool enabled;
  uint32_t face;  // for glCullFace
};
GlCull ToGlCull(uint32_t d3d_cull);

// How a texture format is stored in GL and how its pixels travel to and
// from memory. The transfer format/type describe the format's own memory
// layout, so that data laid out as the format's name says (0xAARRGGBB words
// for A8R8G8B8) uploads unchanged.
struct GlFormat {
  uint32_t internal_format;
  uint32_t transfer_format;
  uint32_t transfer_type;
  bool depth;
};
// Unknown formats are treated as A8R8G8B8.
GlFormat GlFormatFor(TextureFormat format);

// A D3DCOLOR (0xAARRGGBB) as the red, green, blue, alpha floats GL clears
// with.
std::array<float, 4> ColorToFloats(uint32_t color);

// A colour channel in 0..1 to a byte: clamped, rounded to nearest; NaN gives 0.
uint8_t UnitFloatToByte(float value);

// The same pixel rectangle counted from the other edge of a surface `height`
// rows tall (top-row-first <-> bottom-row-first).
Rect FlipRectY(const Rect& rect, int32_t height);

// Where a source_w x source_h picture goes when scaled to fit a
// window_w x window_h window, keeping its aspect ratio and centred: a
// top-row-first rectangle of the window. Empty (all zero) for an empty
// window or picture.
Rect LetterboxRect(int32_t window_w, int32_t window_h, int32_t source_w,
                   int32_t source_h);

}  // namespace mg::gpu
