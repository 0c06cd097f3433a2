/*
 * Maps Direct3D 9 state values and texture formats to OpenGL enums with plain switches, and does
 * the small colour and rectangle arithmetic that goes with them. Nothing here keeps state, so
 * calls may come in any order. In each switch the default label shares its answer with a known
 * value, so unknown input gets a usable result instead of an error.
 */
#include "platform/gpu/gl_translate.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

namespace mg::gpu {

uint32_t ToGlFilter(uint32_t d3d_filter) {
  switch (d3d_filter) {
    case D3DTEXF_LINEAR:
    case D3DTEXF_ANISOTROPIC:
      return GL_LINEAR;
    case D3DTEXF_NONE:
    case D3DTEXF_POINT:
    default:
      return GL_NEAREST;
  }
}

uint32_t ToGlCompare(uint32_t d3d_cmp) {
  switch (d3d_cmp) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    case D3DCMP_ALWAYS:
    default: return GL_ALWAYS;
  }
}

uint32_t ToGlBlendFactor(uint32_t d3d_blend) {
  switch (d3d_blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    case D3DBLEND_ONE:
    default: return GL_ONE;
  }
}

GlBlendFactors ToGlBlendFactors(uint32_t src, uint32_t dst) {
  constexpr uint32_t kBothSrcAlpha = 12, kBothInvSrcAlpha = 13;
  // Either BOTH value in src decides the pair and dst is ignored: src 12 gives source alpha and
  // one minus source alpha whatever dst holds. In ToGlBlendFactor 12 and 13 fall to the default,
  // GL_ONE, as they still do when they arrive in dst.
  if (src == kBothSrcAlpha) return {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
  if (src == kBothInvSrcAlpha) return {GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA};
  return {ToGlBlendFactor(src), ToGlBlendFactor(dst)};
}

uint32_t ToGlBlendOp(uint32_t d3d_op) {
  switch (d3d_op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    case D3DBLENDOP_ADD:
    default: return GL_FUNC_ADD;
  }
}

uint32_t ToGlAddress(uint32_t d3d_address, bool have_mirror_clamp) {
  switch (d3d_address) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
      // For coordinates from -1 to 1 the two modes agree; farther out the fallback goes on
      // repeating where the real mode holds the edge texel.
      return have_mirror_clamp ? GL_MIRROR_CLAMP_TO_EDGE : GL_MIRRORED_REPEAT;
    case D3DTADDRESS_WRAP:
    default: return GL_REPEAT;
  }
}

uint32_t ToGlMinFilter(uint32_t min_filter, uint32_t mip_filter) {
  const bool linear = min_filter == D3DTEXF_LINEAR || min_filter == D3DTEXF_ANISOTROPIC;
  switch (mip_filter) {
    case D3DTEXF_POINT:
      // GL packs both choices into one enum: the first filter named works within a level, the last
      // between levels.
      return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    case D3DTEXF_LINEAR:
    case D3DTEXF_ANISOTROPIC:
      return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    case D3DTEXF_NONE:
    default: return linear ? GL_LINEAR : GL_NEAREST;
  }
}

// Magnification uses no mip levels, so the blit mapping serves here too.
uint32_t ToGlMagFilter(uint32_t mag_filter) { return ToGlFilter(mag_filter); }

uint32_t ToGlPrimitive(uint32_t d3d_type) {
  switch (d3d_type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    case D3DPT_TRIANGLELIST:
    default: return GL_TRIANGLES;
  }
}

uint32_t ToGlPolygonMode(uint32_t d3d_fill) {
  switch (d3d_fill) {
    case D3DFILL_POINT: return GL_POINT;
    case D3DFILL_WIREFRAME: return GL_LINE;
    case D3DFILL_SOLID:
    default: return GL_FILL;
  }
}

GlCull ToGlCull(uint32_t d3d_cull) {
  switch (d3d_cull) {
    case D3DCULL_CW: return {true, GL_FRONT};
    case D3DCULL_CCW: return {true, GL_BACK};
    case D3DCULL_NONE:
    // With enabled false the face is just a valid filler.
    default: return {false, GL_BACK};
  }
}

GlFormat GlFormatFor(TextureFormat format) {
  switch (format) {
    case TextureFormat::A16B16G16R16F:
      // Little-endian A16B16G16R16F words hold R first in memory.
      return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, false};
    case TextureFormat::A32B32G32R32F:
      return {GL_RGBA32F, GL_RGBA, GL_FLOAT, false};
    case TextureFormat::Depth:
      // 24 bits, like the INTZ surface it stands for; read as floats.
      return {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_FLOAT, true};
    case TextureFormat::A8R8G8B8:
    default:
      // Stored R,G,B,A; a 0xAARRGGBB word read as one 32-bit value is
      // BGRA with reversed byte order.
      return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false};
  }
}

std::array<float, 4> ColorToFloats(uint32_t color) {
  // Shifts the wanted byte down and scales it to 0..1: 0x80FF4000 gives red 1.0, green 64/255,
  // blue 0 and alpha 128/255.
  auto channel = [color](int shift) { return float((color >> shift) & 0xFF) / 255.0f; };
  return {channel(16), channel(8), channel(0), channel(24)};
}

uint8_t UnitFloatToByte(float value) {
  // Comparisons with NaN are false, so the negated test catches it; value <= 0 would let NaN reach
  // lround, whose result is then unspecified.
  if (!(value > 0.0f)) return 0;  // also NaN
  if (value >= 1.0f) return 255;
  return uint8_t(std::lround(value * 255.0f));
}

Rect FlipRectY(const Rect& rect, int32_t height) {
  // The old bottom edge becomes the new top, so top stays the smaller number: rows 10 to 30 of 100
  // become 70 to 90. Flipping twice gives the first rectangle back.
  return {rect.left, height - rect.bottom, rect.right, height - rect.top};
}

Rect LetterboxRect(int32_t window_w, int32_t window_h, int32_t source_w,
                   int32_t source_h) {
  if (window_w <= 0 || window_h <= 0 || source_w <= 0 || source_h <= 0) return {};
  // 64 bits, because products of two 32-bit sizes can pass the int32_t range.
  int64_t w = window_w, h = window_h;
  // Compare the aspect ratios without dividing: the narrower side limits.
  if (int64_t(window_w) * source_h <= int64_t(window_h) * source_w)
    h = (int64_t(window_w) * source_h * 2 + source_w) / (2 * int64_t(source_w));
  else
    w = (int64_t(window_h) * source_w * 2 + source_h) / (2 * int64_t(source_h));
  // Both sizes were rounded to nearest and never exceed the window, so the margins are not
  // negative. A 1024 x 768 picture in a 1920 x 1080 window is limited by height: w = 1440, left =
  // 240, result {240, 0, 1680, 1080}. An odd leftover pixel goes to the right or bottom.
  const int32_t left = int32_t((window_w - w) / 2);
  const int32_t top = int32_t((window_h - h) / 2);
  return {left, top, left + int32_t(w), top + int32_t(h)};
}

}  // namespace mg::gpu
