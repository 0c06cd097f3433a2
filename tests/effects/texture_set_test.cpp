// The texture set-up on a state-only device: what it creates, the glyph
// table it leaves for the text commands, and its failure box.
#include <gtest/gtest.h>

#include <vector>

#include "effects/builtin_textures.h"
#include "effects/font.h"
#include "effects/texture_set.h"
#include "platform/resources.h"
#include "support/engine_fixture.h"

namespace mg::test {
namespace {

class TextureSetTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ClearResourceOverrides();
    ResetTextureSet();
  }
  void TearDown() override {
    ClearResourceOverrides();
    ResetTextureSet();
    EngineTest::TearDown();
  }
};

// A font resource with one ink pixel per (x, y); `size` cuts it short.
std::vector<uint8_t> FontWithInk(std::initializer_list<std::pair<int, int>> ink,
                                 size_t size = kFontResourceBytes) {
  std::vector<uint8_t> r(kFontResourceBytes, 0);
  for (auto [x, y] : ink) r[kFontHeaderBytes + (size_t(y) * 512 + x) / 8] |= uint8_t(0x80 >> (x % 8));
  r.resize(size);
  return r;
}

TEST_F(TextureSetTest, MakesTheFontTextureAndMeasuresTheResourceFont) {
  // Glyph 0 (the space's cell) ink at k = 9; glyph 17 (column 1, row 1) at k = 30.
  OverrideResource(kFontResource, FontWithInk({{9, 4}, {32 + 30, 32 + 31}}));
  CreateTextureSet();
  const gpu::Texture* font = Render().font_texture;
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->desc().width, 512u);
  EXPECT_EQ(font->desc().height, 512u);
  EXPECT_EQ(font->level_count(), 10u);  // the full chain
  EXPECT_FALSE(font->desc().render_target);
  EXPECT_EQ(font->desc().format, gpu::TextureFormat::A8R8G8B8);
  EXPECT_EQ(Font().width(0), 9);
  EXPECT_EQ(Font().width(17), 30);
  EXPECT_EQ(Font().width(1), 24);
  EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(TextureSetTest, MissingOrShortFontResourceCountsAsNoInk) {
  // No resource at all (these tests embed none): every glyph is empty.
  CreateFontTexture();
  ASSERT_NE(Render().font_texture, nullptr);
  for (int g = 0; g < kGlyphCount; ++g) EXPECT_EQ(Font().width(g), 24) << g;

  // Cut after row 40: the ink of row 10 counts, that of row 100 is gone.
  OverrideResource(kFontResource,
                   FontWithInk({{12, 10}, {40, 100}}, kFontHeaderBytes + 64 * 41));
  CreateFontTexture();
  EXPECT_EQ(Font().width(0), 12);
  EXPECT_EQ(Font().width(19), 24);  // column 1, row 3: would have been 8
  EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(TextureSetTest, FailedFontTextureShowsItsBoxAndMeasuresNothing) {
  SetUpFont(RenderDevice(), nullptr, FontWithInk({{9, 4}}));
  ASSERT_EQ(sink_.messages.size(), 1u);
  EXPECT_EQ(sink_.messages[0].text, "font texture creation error");
  EXPECT_EQ(sink_.messages[0].caption, "");
  EXPECT_EQ(sink_.messages[0].style, BoxStyle::Ok);
  EXPECT_EQ(Font().width(0), 0);  // the table stays as it was
}

TEST_F(TextureSetTest, MakesTheBuiltinTexturesWithGeneratedMips) {
  CreateBuiltinTextures();
  const BuiltinTextures& b = Builtins();
  struct Case {
    const char* name;
    const gpu::Texture* texture;
    uint32_t size, levels;
  };
  const Case kCases[] = {
      {"white", b.white, 32, 6},         {"noise", b.noise, 256, 9},
      {"spot", b.spot, 512, 10},         {"inverse spot", b.inverse_spot, 512, 10},
      {"plasma", b.plasma, 256, 9},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.texture, nullptr);
    EXPECT_EQ(c.texture->desc().width, c.size);
    EXPECT_EQ(c.texture->desc().height, c.size);
    EXPECT_EQ(c.texture->level_count(), c.levels);
    EXPECT_TRUE(c.texture->desc().auto_mips);
    EXPECT_FALSE(c.texture->desc().render_target);
  }
  ResetTextureSet();
  EXPECT_EQ(Builtins().noise, nullptr);
}

}  // namespace
}  // namespace mg::test
