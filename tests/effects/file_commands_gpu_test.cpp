// Pictures loaded into texture slots (89), read back from the slot: scaled to
// the slot's size, the lower mip levels untouched, float slots converted, and
// a file that does not load leaving the slot as it was.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "render/render_context.h"
#include "support/render_gpu_fixture.h"
#include "support/scratch_dir.h"

namespace mg::test {
namespace {

using namespace gpu;

constexpr int kLoadTextureFile = 89;

class FileCommandsGpuTest : public RenderGpuTest {
 protected:
  void LoadInto(int slot, const std::string& name) {
    SheetBuilder sheet;
    sheet.row(kLoadTextureFile, {{1, slot}}, name);
    sheet.row(0);
    Load(sheet);
    RunFrame();
  }
  // A w x h picture of RGBA bytes from a function of the pixel.
  template <typename F>
  static std::vector<uint8_t> Pixels(int w, int h, F rgba_of) {
    std::vector<uint8_t> p;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t c = rgba_of(x, y);  // 0xRRGGBBAA
        for (int shift : {24, 16, 8, 0}) p.push_back(uint8_t(c >> shift));
      }
    return p;
  }
  ScratchDir dir_;
};

TEST_F(FileCommandsGpuTest, PngOfHalfTheSizeFillsTheSlotScaled) {
  // Quadrants red, green / blue, white at half alpha; the top row first.
  const std::vector<uint8_t> png = Pixels(256, 256, [](int x, int y) {
    return y < 128 ? (x < 128 ? 0xFF0000FFu : 0x00FF00FFu) : (x < 128 ? 0x0000FFFFu : 0xFFFFFF80u);
  });
  ASSERT_TRUE(stbi_write_png("quad.png", 256, 256, 4, png.data(), 256 * 4));
  Texture* slot = Render().texture_slots[2];
  ASSERT_EQ(slot->level_width(0), 512u);
  LoadInto(2, "quad.png");
  EXPECT_TRUE(sink_.notices.empty());

  const Surface top{slot, 0};
  struct Probe { uint32_t x, y, rgba; };
  const Probe probes[] = {
      {0, 0, 0xFF0000FF},     {511, 0, 0x00FF00FF},   {0, 511, 0x0000FFFF},
      {511, 511, 0xFFFFFF80}, {100, 100, 0xFF0000FF}, {400, 100, 0x00FF00FF},
      {100, 400, 0x0000FFFF}, {400, 400, 0xFFFFFF80},
      // Either side of the seam, bilinear: centres at 127.25 and 127.75
      // source pixels mix red and green 3:1 and 1:3 (191.25, 63.75).
      {255, 100, 0xBF4000FF}, {256, 100, 0x40BF00FF},
  };
  const std::vector<uint8_t> rgba = Read(top);
  for (const Probe& p : probes) {
    const uint8_t* q = &rgba[(size_t(p.y) * 512 + p.x) * 4];
    const uint32_t got = uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | q[3];
    EXPECT_EQ(got, p.rgba) << std::hex << "pixel " << std::dec << p.x << "," << p.y;
  }
  // The level below keeps what it had: nothing since the slot was made.
  const std::vector<uint8_t> below = Read(Surface{slot, 1});
  ASSERT_EQ(below.size(), 256u * 256 * 4);
  EXPECT_EQ(std::count(below.begin(), below.end(), 0), std::ptrdiff_t(below.size()));
}

TEST_F(FileCommandsGpuTest, JpegLoadsAndAFileThatDoesNotLoadLeavesTheSlot) {
  const std::vector<uint8_t> flat = Pixels(64, 64, [](int, int) { return 0xC86432FFu; });
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < flat.size(); ++i)
    if (i % 4 != 3) rgb.push_back(flat[i]);
  ASSERT_TRUE(stbi_write_jpg("flat.jpg", 64, 64, 3, rgb.data(), 100));
  LoadInto(3, "flat.jpg");
  EXPECT_TRUE(sink_.notices.empty());
  const Surface top{Render().texture_slots[3], 0};
  // JPEG is lossy: within a few steps of (200, 100, 50), opaque.
  auto near_flat = [](uint32_t p) {
    return std::abs(int(p >> 24) - 200) <= 3 && std::abs(int(p >> 16 & 0xFF) - 100) <= 3 &&
           std::abs(int(p >> 8 & 0xFF) - 50) <= 3 && (p & 0xFF) == 0xFF;
  };
  for (auto [x, y] : {std::pair{0u, 0u}, std::pair{300u, 200u}, std::pair{511u, 511u}})
    EXPECT_TRUE(near_flat(Pixel(top, x, y))) << std::hex << Pixel(top, x, y);

  ScratchDir::Write("bad.jpg", std::string("\xFF\xD8\xFF\xE0 not really", 15));
  const std::vector<uint8_t> before = Read(top);
  LoadInto(3, "bad.jpg");
  ASSERT_EQ(sink_.notices.size(), 1u);
  EXPECT_EQ(sink_.notices[0].text.rfind("cannot load bad.jpg (not a picture: ", 0), 0u)
      << sink_.notices[0].text;
  EXPECT_EQ(Read(top), before);
}

TEST_F(FileCommandsGpuTest, FloatSlotsTakeEachChannelOverTwoHundredFiftyFive) {
  // 255 and 200 tell value / 255 from value / 256 (254 and 199 read back).
  const std::vector<uint8_t> png = Pixels(64, 64, [](int x, int) { return x < 32 ? 0xFFC80080u : 0x00FFC8FFu; });
  ASSERT_TRUE(stbi_write_png("f.png", 64, 64, 4, png.data(), 64 * 4));
  for (TextureFormat format : {TextureFormat::A16B16G16R16F, TextureFormat::A32B32G32R32F}) {
    SCOPED_TRACE(int(format));
    Texture* t = RenderDevice().CreateTexture({.width = 64, .height = 64, .render_target = true, .format = format});
    ASSERT_NE(t, nullptr);
    Render().texture_slots[70] = t;
    Render().slot_size[70] = 64;
    LoadInto(70, "f.png");
    EXPECT_EQ(Pixel(Surface{t, 0}, 5, 9), 0xFFC80080u);
    EXPECT_EQ(Pixel(Surface{t, 0}, 40, 60), 0x00FFC8FFu);
  }
  EXPECT_TRUE(sink_.notices.empty());
}

}  // namespace
}  // namespace mg::test
