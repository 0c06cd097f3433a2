// The built-in procedural textures at texels worked out from their formulas.
#include <gtest/gtest.h>

#include "effects/builtin_textures.h"
#include "platform/crt.h"

namespace mg::test {
namespace {

uint32_t At(const TexelImage& image, uint32_t column, uint32_t row) {
  return image.texels.at(size_t(row) * image.width + column);
}

TEST(BuiltinTexturesTest, WhiteIsWhiteWithZeroAlpha) {
  const TexelImage white = WhiteTexels();
  ASSERT_EQ(white.width, 32u);
  ASSERT_EQ(white.height, 32u);
  ASSERT_EQ(white.texels.size(), 32u * 32u);
  for (uint32_t texel : white.texels) ASSERT_EQ(texel, 0x00FFFFFFu);
}

TEST(BuiltinTexturesTest, NoiseFollowsTheGeneratorFromSeedZeroInRowOrder) {
  Srand(99);
  Rand();  // wherever the generator was, the texture reseeds it
  const TexelImage noise = NoiseTexels();
  ASSERT_EQ(noise.width, 256u);
  ASSERT_EQ(noise.height, 256u);
  ASSERT_EQ(noise.texels.size(), 65536u);
  // First value by hand: state 0 * 214013 + 2531011 = 0x00269EC3, bits 16.. = 0x26.
  EXPECT_EQ(noise.texels[0], 0x26262626u);

  uint32_t state = 0;
  for (size_t k = 0; k < noise.texels.size(); ++k) {
    state = state * 214013u + 2531011u;
    const uint32_t n = (state >> 16) & 0x7FFF & 255;
    ASSERT_EQ(noise.texels[k], n * 0x01010101u) << "texel " << k;
  }
  EXPECT_EQ(NoiseTexels().texels, noise.texels);  // the same on every run
}

TEST(BuiltinTexturesTest, SpotsFallOffWithDistanceFromTheCentre) {
  const TexelImage spot = SpotTexels();
  const TexelImage inverse = InverseSpotTexels();
  ASSERT_EQ(spot.width, 512u);
  ASSERT_EQ(inverse.height, 512u);
  struct Case {
    uint32_t column, row;
    uint32_t spot, inverse;
  };
  constexpr Case kCases[] = {
      {256, 256, 255, 0},  // d = 0
      {259, 260, 250, 5},  // d = 5
      {253, 252, 250, 5},  // d = 5 on the other side
      {257, 257, 253, 1},  // d = 1.414..., truncated
      {256, 0, 0, 255},    // d = 256, capped at 255
      {0, 0, 0, 255},      // d = 362
      {511, 256, 0, 255},  // d = 255
      {256, 100, 99, 156}, // d = 156
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.column << ", " << c.row);
    EXPECT_EQ(At(spot, c.column, c.row), c.spot * 0x01010101u);
    EXPECT_EQ(At(inverse, c.column, c.row), c.inverse * 0x01010101u);
  }
}

TEST(BuiltinTexturesTest, PlasmaAddsTwoTruncatedSines) {
  const TexelImage plasma = PlasmaTexels();
  ASSERT_EQ(plasma.width, 256u);
  ASSERT_EQ(plasma.height, 256u);
  struct Case {
    uint32_t x, y, grey;
  };
  constexpr Case kCases[] = {
      {0, 0, 127},    // 127
      {64, 0, 190},   // 127 + 63.5
      {0, 64, 190},
      {64, 64, 254},  // 127 + 127
      {192, 0, 63},   // 127 - 63.5
      {32, 0, 171},   // 127 + 63.5 sin(pi/4) = 171.90
      {0, 224, 82},   // 127 - 44.90 = 82.10
      {32, 32, 216},  // 127 + 89.80
      {128, 64, 190}, // sin(pi) is a hair above 0
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    EXPECT_EQ(At(plasma, c.x, c.y), c.grey * 0x01010101u);
  }
}

}  // namespace
}  // namespace mg::test
