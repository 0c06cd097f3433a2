// The device on the GL backend, read back pixel by pixel.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/gpu_fixture.h"

namespace mg::gpu {
namespace {

using Pixel = std::array<uint8_t, 4>;

constexpr Pixel kBlack = {0, 0, 0, 0xFF};
constexpr Pixel kRed = {0xFF, 0, 0, 0xFF};
constexpr Pixel kGreen = {0, 0xFF, 0, 0xFF};
constexpr Pixel kBlue = {0, 0, 0xFF, 0xFF};
constexpr uint32_t kBlackColor = 0xFF000000;
constexpr uint32_t kRedColor = 0xFFFF0000;
constexpr uint32_t kGreenColor = 0xFF00FF00;
constexpr uint32_t kBlueColor = 0xFF0000FF;

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  Pixel at(uint32_t x, uint32_t y) const {
    const size_t i = (size_t(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
};

std::string Describe(const Pixel& p) {
  std::ostringstream out;
  out << "(" << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << "," << int(p[3]) << ")";
  return out.str();
}

bool Contains(const Rect& r, uint32_t x, uint32_t y) {
  return int32_t(x) >= r.left && int32_t(x) < r.right && int32_t(y) >= r.top &&
         int32_t(y) < r.bottom;
}

// Every pixel is want(x, y); names the first that is not.
::testing::AssertionResult Matches(const Image& image,
                                   const std::function<Pixel(uint32_t, uint32_t)>& want_at) {
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      const Pixel want = want_at(x, y);
      if (image.at(x, y) != want)
        return ::testing::AssertionFailure()
               << "pixel (" << x << "," << y << ") is " << Describe(image.at(x, y))
               << ", want " << Describe(want);
    }
  return ::testing::AssertionSuccess();
}

// `inside` within rect, `outside` elsewhere.
::testing::AssertionResult Matches(const Image& image, const Rect& rect, const Pixel& inside,
                                   const Pixel& outside) {
  return Matches(image, [&](uint32_t x, uint32_t y) {
    return Contains(rect, x, y) ? inside : outside;
  });
}

class GpuDeviceTest : public test::GpuTest {
 protected:
  // A failed read gives an all-zero image of the right size, so the
  // comparison that follows fails too rather than reading past the end.
  Image Read(Surface surface) {
    Image image{surface.width(), surface.height(), {}};
    EXPECT_TRUE(device().ReadSurface(surface, image.rgba));
    image.rgba.resize(size_t(image.width) * image.height * 4);
    return image;
  }
  Image ReadStorage(Surface surface) {
    Image image{surface.width(), surface.height(), {}};
    EXPECT_TRUE(gl().read_storage(surface, image.rgba));
    image.rgba.resize(size_t(image.width) * image.height * 4);
    return image;
  }
  void SetViewport(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    ASSERT_EQ(device().SetViewport({x, y, w, h, 0, 1}), Result::Ok);
  }
  void ClearColor(uint32_t color) {
    ASSERT_EQ(device().Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0), Result::Ok);
  }
  // Whole surface, then a rectangle of it; leaves the whole surface as the
  // viewport.
  void Paint(Surface target, uint32_t background, const Rect& rect, uint32_t color) {
    ASSERT_EQ(device().SetRenderTarget(0, target), Result::Ok);
    ClearColor(background);
    SetViewport(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    ClearColor(color);
    ASSERT_EQ(device().SetRenderTarget(0, target), Result::Ok);
  }
};

TEST_F(GpuDeviceTest, ClearColourReadsBackAsRgbaBytesOnEveryFormat) {
  struct Case {
    uint32_t color;
    Pixel bytes;
  };
  const Case cases[] = {
      {0xFF102030, {0x10, 0x20, 0x30, 0xFF}},
      {0x80FF0000, {0xFF, 0x00, 0x00, 0x80}},
      {0x0000FF7F, {0x00, 0xFF, 0x7F, 0x00}},
  };
  Surface targets[] = {
      Surface{},
      Surface{MakeTarget(64, 32, TextureFormat::A8R8G8B8)},
      Surface{MakeTarget(64, 32, TextureFormat::A16B16G16R16F)},
      Surface{MakeTarget(64, 32, TextureFormat::A32B32G32R32F)},
  };
  for (const Surface& target : targets) {
    for (const Case& c : cases) {
      const int format = target.texture ? int(target.texture->desc().format) : -1;
      SCOPED_TRACE(::testing::Message() << "format " << format << " colour " << std::hex
                                        << c.color);
      ASSERT_EQ(device().SetRenderTarget(0, target), Result::Ok);
      ClearColor(c.color);
      EXPECT_TRUE(Matches(Read(target), {}, c.bytes, c.bytes));
    }
  }
}

TEST_F(GpuDeviceTest, ClearCoversOnlyTheViewport) {
  struct Case {
    const char* name;
    uint32_t target_size;  // 0: the back buffer
    Rect viewport;
  };
  const Case cases[] = {
      {"inside the back buffer", 0, {100, 50, 300, 170}},
      {"one pixel at the far corner", 0, {1023, 767, 1024, 768}},
      {"bottom rows of a slot", 512, {0, 500, 512, 512}},
      {"a column of a slot", 512, {7, 0, 8, 512}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Surface target{c.target_size ? MakeTarget(c.target_size, c.target_size) : nullptr};
    Paint(target, kBlackColor, c.viewport, kRedColor);
    EXPECT_TRUE(Matches(Read(target), c.viewport, kRed, kBlack));
  }
}

// Storage row 0 is the top row: what a clear at Y = 0 writes is what the
// first rows of a read-back and the v = 0 end of the texture hold.
TEST_F(GpuDeviceTest, ImagesAreTopRowFirst) {
  Texture* slot = MakeTarget(256, 128);
  for (const Surface target : {Surface{}, Surface{slot}}) {
    SCOPED_TRACE(target.is_back_buffer() ? "back buffer" : "slot");
    const Rect rows{0, 0, int32_t(target.width()), 10};
    Paint(target, kBlueColor, rows, kGreenColor);
    EXPECT_TRUE(Matches(Read(target), rows, kGreen, kBlue));
    EXPECT_TRUE(Matches(ReadStorage(target), rows, kGreen, kBlue));
  }
}

// Draw code leaves GL with its own colour mask, depth mask and scissor; a
// clear must not be bound by them and must leave them as they were.
TEST_F(GpuDeviceTest, ClearIgnoresColourWriteMaskAndDrawState) {
  GlState& gl_state = gl().gl_state();
  ASSERT_EQ(device().SetRenderState(D3DRS_COLORWRITEENABLE, 0), Result::Ok);
  const GlState::ColorMask no_colour{false, false, false, false};
  const GlState::Scissor small{true, 0, 0, 2, 2};
  gl_state.set_color_mask(no_colour);
  gl_state.set_scissor(small);
  gl_state.set_depth_mask(false);

  ClearColor(kRedColor);
  EXPECT_TRUE(Matches(Read(Surface{}), {}, kRed, kRed));
  ASSERT_EQ(device().Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.25f, 0), Result::Ok);
  std::vector<float> depth;
  ASSERT_TRUE(gl().read_depth(kBackBufferWidth, kBackBufferHeight, depth));
  EXPECT_NEAR(depth[0], 0.25f, 1e-6f);
  EXPECT_NEAR(depth.back(), 0.25f, 1e-6f);

  EXPECT_EQ(gl_state.color_mask(), no_colour);
  EXPECT_EQ(gl_state.scissor(), small);
  EXPECT_FALSE(gl_state.depth_mask());
}

TEST_F(GpuDeviceTest, DepthClearIsClampedCoversTheViewportAndLeavesColour) {
  ASSERT_EQ(device().SetRenderState(D3DRS_ZWRITEENABLE, 0), Result::Ok);
  ClearColor(kGreenColor);
  const Rect viewport{10, 20, 50, 40};
  struct Case {
    float z, stored;
  };
  for (const Case c : {Case{8.0f, 1.0f}, Case{-3.0f, 0.0f}, Case{0.5f, 0.5f}}) {
    SCOPED_TRACE(c.z);
    ASSERT_EQ(device().SetRenderTarget(0, Surface{}), Result::Ok);
    ASSERT_EQ(device().Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.25f, 0), Result::Ok);
    SetViewport(viewport.left, viewport.top, 40, 20);
    ASSERT_EQ(device().Clear(0, nullptr, D3DCLEAR_ZBUFFER, kRedColor, c.z, 0), Result::Ok);

    std::vector<float> depth;
    ASSERT_TRUE(gl().read_depth(64, 64, depth));
    for (uint32_t y = 0; y < 64; ++y)
      for (uint32_t x = 0; x < 64; ++x) {
        const float want = Contains(viewport, x, y) ? c.stored : 0.25f;
        ASSERT_NEAR(depth[y * 64 + x], want, 1e-6f) << "at " << x << "," << y;
      }
  }
  EXPECT_TRUE(Matches(Read(Surface{}), {}, kGreen, kGreen));  // depth only
}

TEST_F(GpuDeviceTest, SettingARenderTargetMakesTheWholeTargetTheViewport) {
  Texture* slot = MakeTarget(512, 512, TextureFormat::A8R8G8B8, 0);
  SetViewport(0, 0, 1024, 768);
  SetViewport(100, 100, 50, 50);

  ASSERT_EQ(device().SetRenderTarget(0, Surface{slot, 0}), Result::Ok);
  EXPECT_EQ(device().GetViewport(), (Viewport{0, 0, 512, 512, 0, 1}));
  ClearColor(kRedColor);
  EXPECT_TRUE(Matches(Read(Surface{slot, 0}), {}, kRed, kRed));

  // A smaller level is a target of its own size; level 0 keeps its pixels.
  ASSERT_EQ(device().SetRenderTarget(0, Surface{slot, 1}), Result::Ok);
  EXPECT_EQ(device().GetViewport(), (Viewport{0, 0, 256, 256, 0, 1}));
  ClearColor(kBlueColor);
  EXPECT_TRUE(Matches(Read(Surface{slot, 1}), {}, kBlue, kBlue));
  EXPECT_TRUE(Matches(Read(Surface{slot, 0}), {}, kRed, kRed));

  ASSERT_EQ(device().SetRenderTarget(0, Surface{}), Result::Ok);
  EXPECT_EQ(device().GetViewport(), (Viewport{0, 0, 1024, 768, 0, 1}));
  ClearColor(kGreenColor);
  EXPECT_TRUE(Matches(Read(Surface{}), {}, kGreen, kGreen));
}

// A 2 x 1 black/white edge stretched onto 4 x 1: point copies hard steps,
// linear the values between. The pixels either side of the source match
// its ends, so what a filter reads past the edge cannot change the answer.
TEST_F(GpuDeviceTest, StretchRectFiltersPointAndLinear) {
  Texture* source = MakeTarget(16, 4);
  Texture* dest = MakeTarget(16, 4);
  Paint(Surface{source}, kBlackColor, {5, 0, 16, 4}, 0xFFFFFFFF);
  const Rect from{4, 0, 6, 1}, to{0, 0, 4, 1};
  struct Case {
    uint32_t filter;
    std::array<int, 4> row;
  };
  const Case cases[] = {
      {D3DTEXF_NONE, {0, 0, 255, 255}},
      {D3DTEXF_POINT, {0, 0, 255, 255}},
      {D3DTEXF_LINEAR, {0, 64, 191, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    Paint(Surface{dest}, 0xFF808080, {0, 0, 16, 4}, 0xFF808080);
    ASSERT_EQ(device().StretchRect(Surface{source}, &from, Surface{dest}, &to, c.filter),
              Result::Ok);
    const Image image = Read(Surface{dest});
    for (uint32_t x = 0; x < 4; ++x) {
      const Pixel p = image.at(x, 0);
      EXPECT_NEAR(p[0], c.row[x], 2) << "x " << x;
      EXPECT_EQ(p[0], p[1]) << "x " << x;
      EXPECT_EQ(p[3], 0xFF) << "x " << x;
    }
    // Nothing outside the destination rectangle changes.
    EXPECT_EQ(image.at(4, 0), (Pixel{0x80, 0x80, 0x80, 0xFF}));
    EXPECT_EQ(image.at(0, 1), (Pixel{0x80, 0x80, 0x80, 0xFF}));
  }
}

TEST_F(GpuDeviceTest, StretchRectFromTheBackBufferIntoALevelAndBack) {
  Texture* slot = MakeTarget(512, 512, TextureFormat::A8R8G8B8, 0);
  Paint(Surface{slot, 0}, kGreenColor, {0, 0, 512, 512}, kGreenColor);
  // The top-left quarter of the back buffer is red, the rest blue.
  Paint(Surface{}, kBlueColor, {0, 0, 512, 384}, kRedColor);

  // 1024 x 768 onto level 1 (256 x 256): the red quarter lands on 128 x 128.
  ASSERT_EQ(device().StretchRect(Surface{}, nullptr, Surface{slot, 1}, nullptr, D3DTEXF_POINT),
            Result::Ok);
  EXPECT_TRUE(Matches(Read(Surface{slot, 1}), {0, 0, 128, 128}, kRed, kBlue));
  EXPECT_TRUE(Matches(Read(Surface{slot, 0}), {}, kGreen, kGreen));

  // And back, unscaled, into the bottom-right corner of a black back buffer.
  Paint(Surface{}, kBlackColor, {0, 0, 1, 1}, kBlackColor);
  const Rect to{700, 500, 956, 756};
  ASSERT_EQ(device().StretchRect(Surface{slot, 1}, nullptr, Surface{}, &to, D3DTEXF_POINT),
            Result::Ok);
  EXPECT_TRUE(Matches(Read(Surface{}), [&](uint32_t x, uint32_t y) {
    if (Contains({700, 500, 828, 628}, x, y)) return kRed;
    return Contains(to, x, y) ? kBlue : kBlack;
  }));
}

TEST_F(GpuDeviceTest, StretchRectRefusesWhatGlCannotBlit) {
  Texture* slot = MakeTarget(64, 64);
  const Rect left{0, 0, 32, 32}, overlapping{16, 16, 48, 48}, right{32, 0, 64, 32};
  EXPECT_EQ(device().StretchRect(Surface{slot}, &left, Surface{slot}, &overlapping,
                                 D3DTEXF_POINT),
            Result::InvalidCall);
  EXPECT_EQ(device().StretchRect(Surface{device().depth_texture()}, &left, Surface{slot},
                                 &left, D3DTEXF_POINT),
            Result::InvalidCall);
  // Apart within one surface is fine.
  Paint(Surface{slot}, kBlackColor, left, kRedColor);
  EXPECT_EQ(device().StretchRect(Surface{slot}, &left, Surface{slot}, &right, D3DTEXF_POINT),
            Result::Ok);
  EXPECT_TRUE(Matches(Read(Surface{slot}), {0, 0, 64, 32}, kRed, kBlack));
}

TEST_F(GpuDeviceTest, StorageIsAllocatedOnFirstUseAndDroppedWithTheTexture) {
  const size_t framebuffers = gl().framebuffer_count();
  const TextureDesc desc{.width = 32, .height = 32, .levels = 2, .render_target = true};
  Texture* first = device().CreateTexture(desc);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->backend_storage);
  Paint(Surface{first, 0}, kRedColor, {0, 0, 32, 32}, kRedColor);
  Paint(Surface{first, 1}, kRedColor, {0, 0, 16, 16}, kRedColor);
  EXPECT_TRUE(first->backend_storage);
  EXPECT_EQ(gl().framebuffer_count(), framebuffers + 2);  // one per level
  ASSERT_EQ(device().SetRenderTarget(0, Surface{}), Result::Ok);
  device().ReleaseTexture(first);
  EXPECT_EQ(gl().framebuffer_count(), framebuffers);

  // A texture made next (often at the same address) gets GL objects of its
  // own, not the released one's framebuffer.
  Texture* second = MakeTarget(32, 32);
  Paint(Surface{second}, kGreenColor, {0, 0, 32, 32}, kGreenColor);
  EXPECT_TRUE(Matches(ReadStorage(Surface{second}), {}, kGreen, kGreen));
  EXPECT_TRUE(Matches(Read(Surface{second}), {}, kGreen, kGreen));
}

// Present on a window: the picture is scaled to fit, keeps 4:3 between
// black bars, and is the right way up.
TEST(GpuPresentTest, LetterboxesTheBackBufferIntoTheWindow) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) MG_GPU_UNAVAILABLE(SDL_GetError());
  struct Video {
    ~Video() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
  } video;
  GlContext::SetWindowAttributes();
  const std::unique_ptr<SDL_Window, void (*)(SDL_Window*)> window(
      SDL_CreateWindow("present", 0, 0, 800, 400, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN),
      SDL_DestroyWindow);
  if (!window) MG_GPU_UNAVAILABLE(SDL_GetError());
  std::string error;
  const std::unique_ptr<GlContext> context = GlContext::CreateForWindow(window.get(), &error);
  if (!context) MG_GPU_UNAVAILABLE(error);
  EXPECT_TRUE(context->windowed());
  Device device(MakeGlBackend(*context));

  // Top half red, bottom half blue.
  device.Clear(0, nullptr, D3DCLEAR_TARGET, kBlueColor, 1.0f, 0);
  ASSERT_EQ(device.SetViewport({0, 0, 1024, 384, 0, 1}), Result::Ok);
  device.Clear(0, nullptr, D3DCLEAR_TARGET, kRedColor, 1.0f, 0);
  ASSERT_EQ(device.Present(), Result::Ok);

  Image shown;
  int width = 0, height = 0;
  ASSERT_TRUE(
      dynamic_cast<GlBackend*>(device.backend())->read_window(shown.rgba, &width, &height));
  ASSERT_EQ(width, 800);
  ASSERT_EQ(height, 400);
  shown.width = 800;
  shown.height = 400;
  // 400 rows keep 4:3 at 533 columns, centred from column 133.
  const auto black = [](const Pixel& p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; };
  for (uint32_t y : {0u, 199u, 399u})
    for (uint32_t x : {0u, 131u, 667u, 799u})
      EXPECT_TRUE(black(shown.at(x, y))) << x << "," << y << " " << Describe(shown.at(x, y));
  for (uint32_t x : {135u, 400u, 664u}) {
    EXPECT_EQ(shown.at(x, 0), kRed) << x;
    EXPECT_EQ(shown.at(x, 190), kRed) << x;
    EXPECT_EQ(shown.at(x, 210), kBlue) << x;
    EXPECT_EQ(shown.at(x, 399), kBlue) << x;
  }
}

}  // namespace
}  // namespace mg::gpu
