// The texture set-up on headless GL: the texels that reach the textures.
#include <gtest/gtest.h>

#include <vector>

#include "effects/builtin_textures.h"
#include "effects/font.h"
#include "effects/texture_set.h"
#include "platform/resources.h"
#include "render/render_context.h"
#include "support/render_gpu_fixture.h"

namespace mg::test {
namespace {

using namespace gpu;

class TextureSetGpuTest : public RenderGpuTest {
 protected:
  void TearDown() override {
    ClearResourceOverrides();
    ResetTextureSet();
    RenderGpuTest::TearDown();
  }
  // Texel (x, y) of a texture level as 0xRRGGBBAA.
  uint32_t Texel(Texture* texture, uint32_t level, uint32_t x, uint32_t y) {
    return Pixel(Surface{texture, level}, x, y);
  }
};

TEST_F(TextureSetGpuTest, FontInkIsOpaqueWhiteOnTransparentBlackTopRowFirst) {
  std::vector<uint8_t> font(kFontResourceBytes, 0);
  font[kFontHeaderBytes + 0] = 0x80;                 // (0, 0)
  font[kFontHeaderBytes + 64 * 300 + 5] = 0x01;      // (47, 300)
  OverrideResource(kFontResource, font);
  CreateTextureSet();
  Texture* texture = Render().font_texture;
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(Texel(texture, 0, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Texel(texture, 0, 1, 0), 0x00000000u);
  EXPECT_EQ(Texel(texture, 0, 47, 300), 0xFFFFFFFFu);
  EXPECT_EQ(Texel(texture, 0, 47, 211), 0x00000000u);  // the row mirrored bottom-up
}

TEST_F(TextureSetGpuTest, BuiltinTexturesHoldTheirTexelsAndGeneratedLevels) {
  CreateBuiltinTextures();
  const BuiltinTextures& b = Builtins();
  ASSERT_TRUE(b.white && b.noise && b.spot && b.inverse_spot && b.plasma);
  EXPECT_EQ(Texel(b.white, 0, 5, 7), 0xFFFFFF00u);
  EXPECT_EQ(Texel(b.white, 3, 1, 2), 0xFFFFFF00u);  // a generated level of a flat texture
  EXPECT_EQ(Texel(b.noise, 0, 0, 0), 0x26262626u);  // first value after seed 0
  EXPECT_EQ(Texel(b.spot, 0, 259, 260), 0xFAFAFAFAu);
  EXPECT_EQ(Texel(b.inverse_spot, 0, 259, 260), 0x05050505u);
  EXPECT_EQ(Texel(b.plasma, 0, 32, 0), 0xABABABABu);  // 171

  // The 2 x 2 level of the spot averages a quarter of the disc each: grey,
  // where level 0 is black at its corners.
  const uint32_t corner = Texel(b.spot, 8, 0, 0) >> 24;
  EXPECT_GT(corner, 0u);
  EXPECT_LT(corner, 255u);
}

}  // namespace
}  // namespace mg::test
