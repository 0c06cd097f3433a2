// Device values to GL values, without a GL context.

#include "platform/gpu/gl_translate.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mg::gpu {
namespace {

// Only linear and anisotropic filtering give GL_LINEAR. Values outside the four named filters,
// here 4 and 0xFFFFFFFF, must fall back to GL_NEAREST rather than reach GL as they are.
TEST(GlTranslateTest, FilterTypes) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {D3DTEXF_NONE, GL_NEAREST},  {D3DTEXF_POINT, GL_NEAREST},
      {D3DTEXF_LINEAR, GL_LINEAR}, {D3DTEXF_ANISOTROPIC, GL_LINEAR},
      {4, GL_NEAREST},             {0xFFFFFFFF, GL_NEAREST},
  };
  for (const auto& [d3d, gl] : cases) EXPECT_EQ(ToGlFilter(d3d), gl) << d3d;
}

TEST(GlTranslateTest, TextureFormats) {
  struct Case {
    TextureFormat format;
    GlFormat gl;
  };
  // GL_BGRA with the 8_8_8_8_REV type reads each pixel as one 32-bit word with alpha in the top
  // byte and blue in the lowest, which is the A8R8G8B8 layout on either byte order.
  const Case cases[] = {
      {TextureFormat::A8R8G8B8, {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false}},
      {TextureFormat::A16B16G16R16F, {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, false}},
      {TextureFormat::A32B32G32R32F, {GL_RGBA32F, GL_RGBA, GL_FLOAT, false}},
      {TextureFormat::Depth, {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_FLOAT, true}},
      // Unknown: the default colour format.
      {TextureFormat(200), {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.format));
    // Fields are compared one by one, so a failure shows which part of the translation differs.
    const GlFormat got = GlFormatFor(c.format);
    EXPECT_EQ(got.internal_format, c.gl.internal_format);
    EXPECT_EQ(got.transfer_format, c.gl.transfer_format);
    EXPECT_EQ(got.transfer_type, c.gl.transfer_type);
    EXPECT_EQ(got.depth, c.gl.depth);
  }
}

TEST(GlTranslateTest, ColourChannelsComeOutRedGreenBlueAlpha) {
  // The packed order is alpha, red, green, blue: 0x80, 0xFF, 0x40, 0x01. All four bytes differ, so
  // a swap of any two channels fails.
  const std::array<float, 4> got = ColorToFloats(0x80FF4001);
  EXPECT_FLOAT_EQ(got[0], 1.0f);
  EXPECT_FLOAT_EQ(got[1], 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(got[2], 1.0f / 255.0f);
  EXPECT_FLOAT_EQ(got[3], 128.0f / 255.0f);
}

TEST(GlTranslateTest, UnitFloatToByteClampsAndRounds) {
  const float inf = std::numeric_limits<float>::infinity();
  // Halves round up: 0.5 * 255 = 127.5 gives 128, while 254.4 stays 254. Infinities clamp like
  // other out-of-range values. NaN must give 0, and it needs care because every ordered comparison
  // with it is false and converting it to an integer is undefined.
  const std::pair<float, int> cases[] = {
      {-1.0f, 0},  {0.0f, 0},           {0.5f / 255.0f, 1}, {0.49f / 255.0f, 0},
      {0.5f, 128}, {254.4f / 255.0f, 254}, {1.0f, 255},       {7.0f, 255},
      {inf, 255},  {-inf, 0},           {std::nanf(""), 0},
  };
  for (const auto& [value, byte] : cases) EXPECT_EQ(UnitFloatToByte(value), byte) << value;
}

TEST(GlTranslateTest, FlipRectYCountsFromTheOtherEdge) {
  const Rect top{10, 0, 20, 10};
  // The edges swap roles so that top stays above bottom: the new top is 768 - 10 = 758, the new
  // bottom 768 - 0 = 768.
  EXPECT_EQ(FlipRectY(top, 768), (Rect{10, 758, 20, 768}));
  EXPECT_EQ(FlipRectY(FlipRectY(top, 768), 768), top);
  EXPECT_EQ(FlipRectY({0, 100, 5, 300}, 400), (Rect{0, 100, 5, 300}));  // centred
}

TEST(GlTranslateTest, LetterboxKeepsTheAspectAndCentres) {
  struct Case {
    int32_t window_w, window_h;
    Rect shown;
  };
  // At 800 x 400 the height limits the picture: 400 * 1024 / 768 is 533 whole columns, and (800 -
  // 533) / 2 puts the left edge at 133. A 1 x 1 window would get 0.75 of a row, yet must still
  // show one pixel. A window side of zero or less gives an empty rectangle.
  const Case cases[] = {
      {1024, 768, {0, 0, 1024, 768}},
      {800, 400, {133, 0, 666, 400}},    // wide: bars left and right
      {800, 800, {0, 100, 800, 700}},    // tall: bars above and below
      {1920, 1080, {240, 0, 1680, 1080}},
      {2048, 1536, {0, 0, 2048, 1536}},
      {1, 1, {0, 0, 1, 1}},
      {0, 100, {}},
      {100, -5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.window_w << "x" << c.window_h);
    EXPECT_EQ(LetterboxRect(c.window_w, c.window_h, 1024, 768), c.shown);
  }
  // A picture of zero width has no aspect ratio to keep, so the result is empty here too.
  EXPECT_EQ(LetterboxRect(100, 100, 0, 768), Rect{});
}

}  // namespace
}  // namespace mg::gpu
