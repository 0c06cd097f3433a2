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
  auto channel = [color](int shift) { return float((color >> shift) & 0xFF) / 255.0f; };
  return {channel(16), channel(8), channel(0), channel(24)};
}

uint8_t UnitFloatToByte(float value) {
  if (!(value > 0.0f)) return 0;  // also NaN
  if (value >= 1.0f) return 255;
  return uint8_t(std::lround(value * 255.0f));
}

Rect FlipRectY(const Rect& rect, int32_t height) {
  return {rect.left, height - rect.bottom, rect.right, height - rect.top};
}

Rect LetterboxRect(int32_t window_w, int32_t window_h, int32_t source_w,
                   int32_t source_h) {
  if (window_w <= 0 || window_h <= 0 || source_w <= 0 || source_h <= 0) return {};
  int64_t w = window_w, h = window_h;
  // Compare the aspect ratios without dividing: the narrower side limits.
  if (int64_t(window_w) * source_h <= int64_t(window_h) * source_w)
    h = (int64_t(window_w) * source_h * 2 + source_w) / (2 * int64_t(source_w));
  else
    w = (int64_t(window_h) * source_w * 2 + source_h) / (2 * int64_t(source_h));
  const int32_t left = int32_t((window_w - w) / 2);
  const int32_t top = int32_t((window_h - h) / 2);
  return {left, top, left + int32_t(w), top + int32_t(h)};
}

}  // namespace mg::gpu
