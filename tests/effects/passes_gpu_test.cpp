// The full-screen pass on headless GL: a Copy pass reproduces the picture,
// each pass grabs what the one before drew, a pass stays inside the
// recorded viewport, the 1024 x 768 back buffer samples its 512 x 512 grab
// where the half-texel offsets put it, and the keep-blend variant blends
// with the caller's mode at its 0.75 offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "effects/passes.h"
#include "effects/shader_library.h"
#include "geometry/work_mesh.h"
#include "support/render_gpu_fixture.h"
#include "support/test_hash.h"

namespace mg::test {
namespace {

using namespace gpu;

// A8R8G8B8 texels, top row first.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> argb;
  uint32_t at(uint32_t x, uint32_t y) const { return argb[size_t(y) * width + x]; }
};

Picture Noise(uint32_t width, uint32_t height, uint32_t seed, uint32_t mask = 0xFFFFFFFF) {
  Picture p{width, height, std::vector<uint32_t>(size_t(width) * height)};
  for (size_t i = 0; i < p.argb.size(); ++i) p.argb[i] = Hash(seed * 7919 + uint32_t(i)) & mask;
  return p;
}

// Channel c (0 r, 1 g, 2 b, 3 a) of an A8R8G8B8 texel.
int Channel(uint32_t argb, int c) { return int(argb >> (c == 3 ? 24 : 16 - 8 * c) & 0xFF); }

class PassesGpuTest : public RenderGpuTest {
 protected:
  // The picture onto the whole of a target, texel for texel.
  void Put(Surface target, const Picture& p) {
    Device& d = RenderDevice();
    Texture* t = d.CreateTexture({.width = p.width, .height = p.height, .levels = 1});
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(d.WriteTextureLevel(t, 0, p.argb.data(), p.width), Result::Ok);
    ASSERT_EQ(d.StretchRect(Surface{t, 0}, nullptr, target, nullptr, D3DTEXF_POINT), Result::Ok);
  }
  // The pixels of a surface as A8R8G8B8.
  Picture Get(Surface s) {
    const std::vector<uint8_t> rgba = Read(s);
    Picture p{s.width(), s.height(), std::vector<uint32_t>(size_t(s.width()) * s.height())};
    for (size_t i = 0; i < p.argb.size() && i * 4 + 3 < rgba.size(); ++i)
      p.argb[i] = uint32_t(rgba[i * 4 + 3]) << 24 | uint32_t(rgba[i * 4]) << 16 |
                  uint32_t(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
    return p;
  }
  void Sampler(uint32_t filter) {
    RenderDevice().SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    RenderDevice().SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
  }
  // One pass of a program over GrabTexture 0, as the effect commands run it.
  void RunPass(int program, std::vector<float> c = {}, bool keep_blend = false) {
    Device& d = RenderDevice();
    ASSERT_EQ(d.BeginScene(), Result::Ok);
    d.SetTexture(0, Render().grab[0]);
    d.SetVertexShader(ShaderLibrary()[kPassThroughVertex]);
    d.SetPixelShader(ShaderLibrary()[program]);
    for (size_t i = 0; i < c.size(); ++i) {
      const float reg[4] = {c[i], 0, 0, 0};
      d.SetPixelShaderConstantF(uint32_t(i), reg, 1);
    }
    const uint64_t draws = d.draw_count();
    keep_blend ? FullScreenPassKeepBlend() : FullScreenPass();
    EXPECT_EQ(d.draw_count(), draws + 1);
    d.SetPixelShader(nullptr);
    d.SetVertexShader(nullptr);
    ASSERT_EQ(d.EndScene(), Result::Ok);
  }
  void UseSlot(int slot) {
    ASSERT_EQ(RenderDevice().SetRenderTarget(0, Surface{Render().texture_slots[slot], 0}),
              Result::Ok);
    Render().current_target_slot = slot;
  }
  void RecordViewport(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    Render().viewport = {x, y, w, h, 0, 1};
    ASSERT_EQ(RenderDevice().SetViewport(Render().viewport), Result::Ok);
  }
};

TEST_F(PassesGpuTest, CopyReproducesThePictureBitForBitAndLeavesThePassState) {
  struct Case { const char* what; int slot; uint32_t filter; };
  for (const Case& c : {Case{"slot, point", 5, D3DTEXF_POINT}, Case{"slot, linear", 5, D3DTEXF_LINEAR},
                        Case{"back buffer square, linear", -1, D3DTEXF_LINEAR}}) {
    SCOPED_TRACE(c.what);
    RecreateRenderContext();
    Device& d = RenderDevice();
    Surface target;
    if (c.slot >= 0) {
      UseSlot(c.slot);
      RecordViewport(0, 0, 512, 512);
      target = Surface{Render().texture_slots[c.slot], 0};
    } else {
      SetViewportMode(1);  // 512 x 512 at (256, 128)
    }
    const Picture before = Noise(target.width(), target.height(), 3);
    Put(target, before);
    Sampler(c.filter);
    // What the pass must leave different from how it found it.
    d.SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d.SetRenderState(D3DRS_ZWRITEENABLE, 1);
    d.SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    SetBlendMode(1);
    Matrix view = Matrix::Identity();
    view.m[3][0] = 2.5f;
    Render().startup_view = view;
    d.SetTransform(D3DTS_VIEW, view);
    WorkMesh().vertex_count = 99;

    RunPass(kCopy);
    const Picture after = Get(target);
    size_t differ = 0;
    for (size_t i = 0; i < before.argb.size(); ++i) differ += before.argb[i] != after.argb[i];
    EXPECT_EQ(differ, 0u);
    // The grab holds the picture as it was: the square of the viewport.
    const Picture grab = Get(Surface{Render().grab[0], 0});
    const uint32_t ox = c.slot >= 0 ? 0 : 256, oy = c.slot >= 0 ? 0 : 128;
    EXPECT_EQ(grab.at(17, 300), before.at(ox + 17, oy + 300));
    EXPECT_EQ(grab.at(511, 511), before.at(ox + 511, oy + 511));

    const DeviceState& s = d.state();
    EXPECT_EQ(s.render[D3DRS_ZENABLE], D3DZB_FALSE);
    EXPECT_EQ(s.render[D3DRS_ZWRITEENABLE], 0u);
    EXPECT_EQ(s.render[D3DRS_CULLMODE], D3DCULL_NONE);
    EXPECT_EQ(s.render[D3DRS_ALPHABLENDENABLE], 0u);
    EXPECT_EQ(Render().blend_mode, 0);
    EXPECT_EQ(s.render[D3DRS_COLORVERTEX], 1u);
    EXPECT_EQ(s.render[D3DRS_AMBIENTMATERIALSOURCE], D3DMCS_COLOR1);
    EXPECT_EQ(s.view.m[3][0], 2.5f);
    EXPECT_EQ(WorkMesh().vertex_count, 4);
    EXPECT_EQ(WorkMesh().index_count, 6);
    EXPECT_EQ(WorkMesh().primitive_count, 2);
    EXPECT_EQ(WorkMesh().vertices[2].u, float(1 + 0.5 / 512));
    EXPECT_EQ(WorkMesh().vertices[2].colour, 0x00FFFFFFu);
  }
}

TEST_F(PassesGpuTest, EachPassGrabsWhatThePassBeforeDrew) {
  UseSlot(2);
  RecordViewport(0, 0, 512, 512);
  const Picture before = Noise(512, 512, 11);
  Put(Surface{Render().texture_slots[2], 0}, before);
  RunPass(kTint, {0.5f, 0.5f, 0.5f, 0.5f});
  RunPass(kTint, {0.5f, 0.5f, 0.5f, 0.5f});
  // Two halvings; a pass that read a stale grab would halve only once.
  const Picture after = Get(Surface{Render().texture_slots[2], 0});
  int failures = 0;
  for (size_t i = 0; i < before.argb.size(); ++i)
    for (int c = 0; c < 4; ++c) {
      const float want = float(Channel(before.argb[i], c)) * 0.25f;
      if (std::fabs(float(Channel(after.argb[i], c)) - want) > 1.0f && failures++ < 5)
        ADD_FAILURE() << "texel " << i << " channel " << c << ": got "
                      << Channel(after.argb[i], c) << ", want " << want;
    }
  EXPECT_EQ(failures, 0);
}

TEST_F(PassesGpuTest, APassInsideAViewportChangesOnlyThatSquare) {
  const Picture before = Noise(1024, 768, 5);
  Put(Surface{}, before);
  SetViewportMode(1);
  Sampler(D3DTEXF_LINEAR);
  RunPass(kInvert);
  const Picture after = Get(Surface{});
  int failures = 0;
  for (uint32_t y = 0; y < 768; ++y)
    for (uint32_t x = 0; x < 1024; ++x) {
      const bool inside = x >= 256 && x < 768 && y >= 128 && y < 640;
      const uint32_t want = inside ? ~before.at(x, y) : before.at(x, y);
      if (after.at(x, y) != want && failures++ < 5)
        ADD_FAILURE() << "(" << x << ", " << y << ") " << (inside ? "inside" : "outside")
                      << std::hex << ": got " << after.at(x, y) << ", want " << want;
    }
  EXPECT_EQ(failures, 0);
}

// Bilinear sampling with wrapped addressing, the device's default.
float Bilinear(const Picture& t, float u, float v, int c) {
  const float x = u * float(t.width) - 0.5f, y = v * float(t.height) - 0.5f;
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  const float fx = x - float(x0), fy = y - float(y0);
  auto texel = [&](int i, int j) {
    const int w = int(t.width), h = int(t.height);
    return float(Channel(t.at(uint32_t((i % w + w) % w), uint32_t((j % h + h) % h)), c));
  };
  const float top = texel(x0, y0) * (1 - fx) + texel(x0 + 1, y0) * fx;
  const float bottom = texel(x0, y0 + 1) * (1 - fx) + texel(x0 + 1, y0 + 1) * fx;
  return top * (1 - fy) + bottom * fy;
}

TEST_F(PassesGpuTest, TheBackBufferPassSamplesTheSmallerGrabAtTheOffsets) {
  // Top half: black left of x = 512, white right of it; bottom half: blocks
  // of colour, so vertical and horizontal edges fall between grab texels.
  Picture p{1024, 768, std::vector<uint32_t>(1024 * 768)};
  for (uint32_t y = 0; y < 768; ++y)
    for (uint32_t x = 0; x < 1024; ++x)
      p.argb[size_t(y) * 1024 + x] = y < 384 ? (x < 512 ? 0xFF000000 : 0xFFFFFFFF)
                                             : Hash(x / 8 * 131 + y / 6) | 0xFF000000;
  Put(Surface{}, p);
  SetViewportMode(0);
  Sampler(D3DTEXF_LINEAR);
  RunPass(kCopy);
  const Picture grab = Get(Surface{Render().grab[0], 0});
  const Picture after = Get(Surface{});

  // Pixel x, whose centre lies x pixels from the quad's edge, samples
  // u = (x + 0.5) / 1024 of the 512 grab: texel coordinate x / 2 - 0.25, so
  // either side of the edge between texels 255 and 256 blends a quarter.
  EXPECT_EQ(Channel(after.at(510, 100), 0), 0);
  EXPECT_NEAR(Channel(after.at(511, 100), 0), 0.25 * 255, 1.0);
  EXPECT_NEAR(Channel(after.at(512, 100), 0), 0.75 * 255, 1.0);
  EXPECT_EQ(Channel(after.at(513, 100), 0), 255);
  // Pixels centred on the diagonal the two triangles share (3x = 4y) are
  // interpolated up to a tenth of a texel off on llvmpipe: left out.
  int failures = 0;
  for (uint32_t y = 0; y < 768; ++y)
    for (uint32_t x = 0; x < 1024; ++x) {
      if (3 * x == 4 * y) continue;
      const float u = float((x + 0.5) / 1024), v = float((y + 0.5) / 768);
      for (int c = 0; c < 3; ++c) {
        const float want = Bilinear(grab, u, v, c);
        const int got = Channel(after.at(x, y), c);
        if (std::fabs(float(got) - want) > 1.5f && failures++ < 5)
          ADD_FAILURE() << "(" << x << ", " << y << ") channel " << c << ": got " << got
                        << ", want " << want;
      }
    }
  EXPECT_EQ(failures, 0);
}

TEST_F(PassesGpuTest, KeepBlendBlendsWithTheCallersModeAtThreeQuartersOfATexel) {
  UseSlot(1);
  RecordViewport(0, 0, 512, 512);
  const Picture before = Noise(512, 512, 21, 0x3F3F3F3F);  // no channel saturates
  Put(Surface{Render().texture_slots[1], 0}, before);
  Sampler(D3DTEXF_LINEAR);
  SetBlendMode(1);  // add
  RunPass(kCopy, {}, true);
  EXPECT_EQ(RenderDevice().state().render[D3DRS_ALPHABLENDENABLE], 0u);
  EXPECT_EQ(WorkMesh().vertices[1].u, float(1 + 0.75 / 512));
  const Picture after = Get(Surface{Render().texture_slots[1], 0});
  int failures = 0;
  for (uint32_t y = 0; y < 512; ++y)
    for (uint32_t x = 0; x < 512; ++x) {
      const float u = float((x + 0.75) / 512), v = float((y + 0.75) / 512);
      for (int c = 0; c < 4; ++c) {
        const float want = float(Channel(before.at(x, y), c)) + Bilinear(before, u, v, c);
        const int got = Channel(after.at(x, y), c);
        if (std::fabs(float(got) - want) > 1.5f && failures++ < 5)
          ADD_FAILURE() << "(" << x << ", " << y << ") channel " << c << ": got " << got
                        << ", want " << want;
      }
    }
  EXPECT_EQ(failures, 0);
}

TEST_F(PassesGpuTest, ColourPassesWriteBlackOrWhiteWithTheStageZeroAlpha) {
  UseSlot(4);
  RecordViewport(0, 0, 512, 512);
  const Picture alpha = Noise(512, 512, 8);
  Texture* t = RenderDevice().CreateTexture({.width = 512, .height = 512, .levels = 1});
  ASSERT_EQ(RenderDevice().WriteTextureLevel(t, 0, alpha.argb.data(), 512), Result::Ok);
  Sampler(D3DTEXF_POINT);
  for (bool white : {false, true}) {
    SCOPED_TRACE(white ? "white" : "black");
    ASSERT_EQ(RenderDevice().BeginScene(), Result::Ok);
    RenderDevice().SetTexture(0, t);
    white ? WhiteColourPass() : BlackColourPass();
    ASSERT_EQ(RenderDevice().EndScene(), Result::Ok);
    EXPECT_EQ(RenderDevice().state().pixel_program, nullptr);
    EXPECT_EQ(RenderDevice().state().vertex_program, nullptr);
    const Picture after = Get(Surface{Render().texture_slots[4], 0});
    size_t differ = 0;
    for (size_t i = 0; i < after.argb.size(); ++i)
      differ += after.argb[i] != ((alpha.argb[i] & 0xFF000000) | (white ? 0xFFFFFF : 0));
    EXPECT_EQ(differ, 0u);
  }
}

}  // namespace
}  // namespace mg::test
