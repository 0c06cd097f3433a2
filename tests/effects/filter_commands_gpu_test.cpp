// The colour and alpha filter commands run from a sheet over a picture in a
// 512 x 512 viewport of the back buffer (one grab texel per pixel):
// desaturate at 0 and 256, tint at unity, invert under each colour-write
// mode, fill colour keeping alpha, alpha from a texture slot.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/render_gpu_fixture.h"
#include "support/test_hash.h"

namespace mg::test {
namespace {

using namespace gpu;

constexpr uint32_t kX = 256, kY = 128, kSize = 512;

struct Rgba { int c[4]; };

class FilterCommandsGpuTest : public RenderGpuTest {
 protected:
  // Random texels over the whole back buffer, then rows before `command`
  // that set the square viewport and `mode` as the colour-write mode.
  void Run(int type, std::initializer_list<std::pair<int, int>> cells, int write_mode = 1) {
    std::vector<uint32_t> argb(1024 * 768);
    for (size_t i = 0; i < argb.size(); ++i) argb[i] = Hash(uint32_t(i) + 77);
    Texture* t = RenderDevice().CreateTexture({.width = 1024, .height = 768, .levels = 1});
    ASSERT_EQ(RenderDevice().WriteTextureLevel(t, 0, argb.data(), 1024), Result::Ok);
    ASSERT_EQ(RenderDevice().StretchRect(Surface{t, 0}, nullptr, Surface{}, nullptr, D3DTEXF_POINT),
              Result::Ok);
    before_ = Pixels();
    SheetBuilder sheet;
    sheet.row(62, {{1, int(kX)}, {2, int(kY)}, {3, int(kSize)}, {4, int(kSize)}});
    sheet.row(81, {{1, write_mode}});
    sheet.row(type, cells);
    sheet.row(0);
    Load(sheet);
    RunFrame();
    after_ = Pixels();
  }
  std::vector<Rgba> Pixels() {
    const std::vector<uint8_t> rgba = Read(Surface{});
    std::vector<Rgba> out(kSize * kSize);
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x)
        for (int c = 0; c < 4; ++c)
          out[y * kSize + x].c[c] = rgba[((size_t(y) + kY) * 1024 + x + kX) * 4 + size_t(c)];
    return out;
  }
  // Every pixel of the square against want(before), within tolerance steps.
  template <typename F>
  void Expect(F want, float tolerance = 0.6f) {
    int failures = 0;
    for (size_t i = 0; i < after_.size(); ++i) {
      const std::array<float, 4> w = want(before_[i]);
      for (int c = 0; c < 4; ++c)
        if (std::fabs(float(after_[i].c[c]) - w[size_t(c)]) > tolerance && failures++ < 5)
          ADD_FAILURE() << "pixel " << i << " channel " << "rgba"[c] << ": got " << after_[i].c[c]
                        << ", want " << w[size_t(c)] << " (was " << before_[i].c[c] << ")";
    }
    EXPECT_EQ(failures, 0);
  }
  static std::array<float, 4> Same(const Rgba& p) {
    return {float(p.c[0]), float(p.c[1]), float(p.c[2]), float(p.c[3])};
  }
  std::vector<Rgba> before_, after_;
};

TEST_F(FilterCommandsGpuTest, DesaturateAtZeroKeepsAndAt256GivesTheMean) {
  Run(63, {{1, 0}});
  Expect(Same);
  Run(63, {{1, 256}});
  Expect([](const Rgba& p) {
    const float m = float(p.c[0] + p.c[1] + p.c[2]) / 3;
    return std::array<float, 4>{m, m, m, float(p.c[3])};
  });
}

TEST_F(FilterCommandsGpuTest, TintAtUnityKeepsThePicture) {
  Run(96, {{1, 256}, {2, 256}, {3, 256}, {4, 256}});
  Expect(Same);
  Run(96, {{1, 128}, {2, 256}, {3, 64}, {4, 0}});
  Expect([](const Rgba& p) {
    return std::array<float, 4>{p.c[0] * 0.5f, float(p.c[1]), p.c[2] * 0.25f, 0};
  });
}

TEST_F(FilterCommandsGpuTest, InvertKeepsAlphaUnderEveryWriteModeAndLeavesAlphaWritesOn) {
  struct Case { int mode; int mode_after; bool alpha_after; };
  for (const Case& k : {Case{0, 0, false}, Case{1, 1, true}, Case{2, 1, true}}) {
    SCOPED_TRACE("colour-write mode " + std::to_string(k.mode));
    Run(23, {}, k.mode);
    Expect([](const Rgba& p) {
      return std::array<float, 4>{255.0f - p.c[0], 255.0f - p.c[1], 255.0f - p.c[2],
                                  float(p.c[3])};
    });
    EXPECT_EQ(RenderDevice().state().render[D3DRS_COLORWRITEENABLE],
              k.mode_after == 0 ? 7u : 15u);
    EXPECT_EQ(Render().color_write_alpha, k.alpha_after);
  }
}

TEST_F(FilterCommandsGpuTest, AlphaCommandsWriteAlphaWhileColourOnlyIsSetAndPutItBack) {
  // Fill colour: red, green and blue everywhere, the alpha of the picture.
  Run(78, {{1, 255}, {2, 51}, {3, 0}}, 0);
  Expect([](const Rgba& p) { return std::array<float, 4>{255, 51, 0, float(p.c[3])}; });
  EXPECT_EQ(RenderDevice().state().render[D3DRS_COLORWRITEENABLE], 7u);
  // Inverted alpha reaches the picture although alpha writes were off.
  Run(84, {}, 0);
  Expect([](const Rgba& p) {
    return std::array<float, 4>{float(p.c[0]), float(p.c[1]), float(p.c[2]), 255.0f - p.c[3]};
  });
  EXPECT_FALSE(Render().color_write_alpha);
  Run(79, {{1, 51}}, 0);
  Expect([](const Rgba& p) {
    return std::array<float, 4>{float(p.c[0]), float(p.c[1]), float(p.c[2]), 51};
  });
}

TEST_F(FilterCommandsGpuTest, AlphaFromATextureSlotAndFromAFreshGrab) {
  // Slot 7 holds alpha 0x40 everywhere.
  Texture* slot = Render().texture_slots[7];
  std::vector<uint32_t> flat(512 * 512, 0x40FFFFFF);
  ASSERT_EQ(RenderDevice().WriteTextureLevel(slot, 0, flat.data(), 512), Result::Ok);
  Run(88, {{1, 7}});
  Expect([](const Rgba& p) {
    return std::array<float, 4>{float(p.c[0]), float(p.c[1]), float(p.c[2]), 64};
  });
  // An index the binding refuses leaves slot 7 on stage 1.
  Run(88, {{1, 300}});
  Expect([](const Rgba& p) {
    return std::array<float, 4>{float(p.c[0]), float(p.c[1]), float(p.c[2]), 64};
  });
  // Mask alpha with the picture itself (-1 grabs into GrabTexture 1):
  // alpha times alpha, and times one minus alpha.
  Run(85, {{1, -1}, {2, 0}});
  Expect([](const Rgba& p) {
    return std::array<float, 4>{float(p.c[0]), float(p.c[1]), float(p.c[2]),
                                p.c[3] * p.c[3] / 255.0f};
  });
  Run(85, {{1, -1}, {2, 1}});
  Expect([](const Rgba& p) {
    return std::array<float, 4>{float(p.c[0]), float(p.c[1]), float(p.c[2]),
                                p.c[3] * (255 - p.c[3]) / 255.0f};
  });
  // A mask mode without a program draws nothing.
  Run(85, {{1, -1}, {2, 2}});
  Expect(Same);
}

}  // namespace
}  // namespace mg::test
