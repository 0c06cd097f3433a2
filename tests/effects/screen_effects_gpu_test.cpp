// The screen-space effects on a drawing device, over pictures put on the
// back buffer: what each does to a few pixels, and that a full-frame redraw
// covers the picture in the projection mode its coordinates are made for
// (types 24-27: the square frame of viewport and projection mode 1; 30 and
// 87: either frame, as they follow the viewport factor).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "kit/image_io.h"
#include "render/render_context.h"
#include "support/render_gpu_fixture.h"

namespace mg::test {
namespace {

using namespace gpu;

struct Rgb { int r, g, b; };

constexpr uint32_t Argb(Rgb c) { return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b); }

// The square viewport of mode 1: 512 x 512 at (256, 128).
constexpr int kSquareX = 256, kSquareY = 128, kSquare = 512;

class ScreenEffectsGpuTest : public RenderGpuTest {
 protected:
  // The back buffer from a function of the back-buffer pixel.
  void PutPicture(const std::function<Rgb(int x, int y)>& at) {
    std::vector<uint32_t> argb(1024 * 768);
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x) argb[size_t(y) * 1024 + size_t(x)] = Argb(at(x, y));
    Texture* t = RenderDevice().CreateTexture({.width = 1024, .height = 768, .levels = 1});
    ASSERT_EQ(RenderDevice().WriteTextureLevel(t, 0, argb.data(), 1024), Result::Ok);
    ASSERT_EQ(RenderDevice().StretchRect(Surface{t, 0}, nullptr, Surface{}, nullptr, D3DTEXF_POINT),
              Result::Ok);
  }
  // The same in the square viewport's own coordinates (0..511).
  void PutSquarePicture(const std::function<Rgb(int x, int y)>& at) {
    PutPicture([&](int x, int y) { return at(x - kSquareX, y - kSquareY); });
  }
  // A 512 x 512 texture slot from a function of its texel.
  void PutSlot(int slot, const std::function<Rgb(int x, int y)>& at) {
    std::vector<uint32_t> argb(512 * 512);
    for (int y = 0; y < 512; ++y)
      for (int x = 0; x < 512; ++x) argb[size_t(y) * 512 + size_t(x)] = Argb(at(x, y));
    ASSERT_EQ(RenderDevice().WriteTextureLevel(Render().texture_slots[size_t(slot)], 0, argb.data(), 512),
              Result::Ok);
  }
  // One frame: the frame set-up of mode `frame` (0: the whole back buffer
  // under projection 0; 1: the square viewport under projection 1), then the
  // command row.
  void Run(int frame, int type, std::initializer_list<std::pair<int, int>> cells) {
    SheetBuilder sheet;
    sheet.row(83, {{1, frame}});
    sheet.row(type, cells);
    sheet.row(0);
    Load(sheet);
    RunFrame();
    picture_ = Read(Surface{});
  }
  Rgb At(int x, int y) const {
    const uint8_t* p = &picture_[(size_t(y) * 1024 + size_t(x)) * 4];
    return {p[0], p[1], p[2]};
  }
  Rgb AtSquare(int x, int y) const { return At(x + kSquareX, y + kSquareY); }
  void Save(const std::string& name) const {
    if (!std::getenv("MOSSGLADE_SAVE_PICTURES")) return;
    WritePng(name + ".png", Image{1024, 768, picture_});
  }
  std::vector<uint8_t> picture_;
};

void ExpectNear(Rgb got, Rgb want, int tolerance, const char* where) {
  SCOPED_TRACE(where);
  EXPECT_NEAR(got.r, want.r, tolerance);
  EXPECT_NEAR(got.g, want.g, tolerance);
  EXPECT_NEAR(got.b, want.b, tolerance);
}

int Scale(int c, int grey) { return int(std::lround(c * grey / 255.0)); }

TEST_F(ScreenEffectsGpuTest, TintPictureMultipliesTheWholeSquare) {
  // The top quarter of the square differs: a quad stretched by 4/3 in
  // height would move that edge from row 128 up to row 85.
  const Rgb top{200, 100, 40}, rest{40, 160, 220};
  struct Case { Rgb tint; int blend; };
  for (Case c : {Case{{255, 255, 255}, 0}, Case{{128, 255, 64}, 0}, Case{{128, 255, 64}, 1}}) {
    SCOPED_TRACE(testing::Message() << "tint " << c.tint.r << "," << c.tint.g << "," << c.tint.b
                                    << " blend " << c.blend);
    PutSquarePicture([&](int, int y) { return y < 128 ? top : rest; });
    Run(1, 24, {{1, c.tint.r}, {2, c.tint.g}, {3, c.tint.b}, {4, c.blend}});
    Save("tint");
    auto want = [&](Rgb p) {
      Rgb w{Scale(p.r, c.tint.r), Scale(p.g, c.tint.g), Scale(p.b, c.tint.b)};
      if (c.blend == 1) w = {std::min(255, w.r + p.r), std::min(255, w.g + p.g), std::min(255, w.b + p.b)};
      return w;
    };
    ExpectNear(AtSquare(2, 2), want(top), 2, "top left");
    ExpectNear(AtSquare(509, 2), want(top), 2, "top right");
    ExpectNear(AtSquare(256, 110), want(top), 2, "above the edge");
    ExpectNear(AtSquare(256, 140), want(rest), 2, "below the edge");
    ExpectNear(AtSquare(2, 509), want(rest), 2, "bottom left");
    ExpectNear(AtSquare(509, 509), want(rest), 2, "bottom right");
  }
}

TEST_F(ScreenEffectsGpuTest, GlowTapsOnePassScalesByTheWeightSum) {
  // One pass: every tap samples the same point; greys 64 48 32 48 32 16 8 16
  // 8 add up to 272 / 255 of the picture: 120 -> 128.
  PutSquarePicture([](int, int) { return Rgb{120, 60, 240}; });
  Run(1, 25, {{1, 1}, {2, 0}});
  for (auto [x, y] : {std::pair{2, 2}, std::pair{256, 256}, std::pair{509, 509}})
    ExpectNear(AtSquare(x, y), {128, 64, 255}, 4, "scaled");
}

TEST_F(ScreenEffectsGpuTest, GlowTapsSpreadAlongTheirPattern) {
  // A white block of 16 pixels in black, seven passes. Pattern 1 spreads it
  // across and pattern 2 down, each leaving the other direction dark.
  auto block = [](int x, int y) {
    return x >= 248 && x < 264 && y >= 248 && y < 264 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
  };
  struct Case { int pattern; int dx, dy; };
  for (Case c : {Case{1, 24, 0}, Case{2, 0, 24}}) {
    SCOPED_TRACE(testing::Message() << "pattern " << c.pattern);
    PutSquarePicture(block);
    Run(1, 25, {{1, 7}, {2, c.pattern}});
    Save(c.pattern == 1 ? "glow_across" : "glow_down");
    EXPECT_GT(AtSquare(256, 256).r, 20);
    EXPECT_GT(AtSquare(256 + c.dx, 256 + c.dy).r, 3) << "along the pattern";
    EXPECT_LT(AtSquare(256 + c.dy, 256 + c.dx).r, 2) << "across the pattern";
    EXPECT_EQ(AtSquare(256 + 6 * c.dx, 256 + 6 * c.dy).r, 0) << "far along";
  }
}

TEST_F(ScreenEffectsGpuTest, ZoomStreakSpreadsBrightPartsOutwards) {
  // A white square of 64 pixels in the middle of black.
  auto square = [](int x, int y) {
    return x >= 224 && x < 288 && y >= 224 && y < 288 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
  };
  // One copy: the picture as it was, out to its corners.
  const Rgb quadrant[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {90, 90, 90}};
  PutSquarePicture([&](int x, int y) { return quadrant[(y < 256 ? 0 : 2) + (x < 256 ? 0 : 1)]; });
  Run(1, 26, {{1, 1}, {2, 4}, {3, 0}});
  ExpectNear(AtSquare(2, 2), quadrant[0], 1, "top left");
  ExpectNear(AtSquare(509, 2), quadrant[1], 1, "top right");
  ExpectNear(AtSquare(2, 509), quadrant[2], 1, "bottom left");
  ExpectNear(AtSquare(509, 509), quadrant[3], 1, "bottom right");
  ExpectNear(AtSquare(250, 262), quadrant[2], 1, "near the middle");

  // Two copies, divisor 2: the second copy doubles the picture about the
  // centre with grey trunc(1 + 128) = 129, so the square grows to 128
  // pixels, the new ring at 129 / 255 of white.
  PutSquarePicture(square);
  Run(1, 26, {{1, 2}, {2, 2}, {3, 0}});
  Save("zoom");
  ExpectNear(AtSquare(256, 256), {255, 255, 255}, 1, "inside");
  ExpectNear(AtSquare(205, 256), {129, 129, 129}, 2, "ring, left");
  ExpectNear(AtSquare(256, 310), {129, 129, 129}, 2, "ring, below");
  ExpectNear(AtSquare(180, 256), {0, 0, 0}, 1, "beyond the ring");
  ExpectNear(AtSquare(2, 509), {0, 0, 0}, 1, "corner");
}

TEST_F(ScreenEffectsGpuTest, ReliefPictureRaisesAndSinksEdges) {
  // No shift: flat grey 128 over the whole square.
  PutSquarePicture([](int x, int y) { return Rgb{x / 2, y / 2, 255 - x / 2}; });
  Run(1, 27, {{1, 0}, {2, 0}});
  Save("relief_flat");
  for (auto [x, y] : {std::pair{2, 2}, std::pair{300, 100}, std::pair{509, 509}})
    ExpectNear(AtSquare(x, y), {128, 128, 128}, 1, "flat");

  // A stripe of 160 over 100 at columns 200..299, shifted by 0.062 in u
  // (31.7 pixels): 128 + max(0, p(x + d) - p(x)) - max(0, p(x - d) - p(x)),
  // that is 188 just left of the stripe, 68 just right of it, 128 elsewhere.
  PutSquarePicture([](int x, int) {
    const int v = x >= 200 && x < 300 ? 160 : 100;
    return Rgb{v, v, v};
  });
  Run(1, 27, {{1, 62}, {2, 0}});
  Save("relief_stripe");
  ExpectNear(AtSquare(184, 256), {188, 188, 188}, 2, "left of the stripe");
  ExpectNear(AtSquare(250, 256), {128, 128, 128}, 2, "inside the stripe");
  ExpectNear(AtSquare(316, 256), {68, 68, 68}, 2, "right of the stripe");
  ExpectNear(AtSquare(100, 20), {128, 128, 128}, 2, "away from the stripe");
}

TEST_F(ScreenEffectsGpuTest, FoldPictureMixesInAMirroredCopy) {
  // Whole back buffer (f = 1), g = 1: the grid spans x = 2, -1, 1, -2.
  // Left half red, right half blue. At x = 1.5 (column 896) only the outer
  // strip lies: the picture shaded 128 + 127 / 6 = 149 plus the mirrored
  // one (u = 0.125: red) at 128 - 128 / 6 = 107. At the right edge both
  // are about 128.
  PutPicture([](int x, int) { return x < 512 ? Rgb{255, 0, 0} : Rgb{0, 0, 255}; });
  Run(0, 30, {{1, 3000}, {2, 0}});
  Save("fold_vertical");
  for (int y : {3, 384, 764}) {
    ExpectNear(At(896, y), {107, 0, 149}, 3, "x = 1.5");
    ExpectNear(At(1020, y), {127, 0, 129}, 3, "right edge");
    ExpectNear(At(3, y), {129, 0, 127}, 3, "left edge");
  }

  // Horizontal fold lines, top half red: at y = 1.25 (row 64) only the top
  // strip lies, between the fold line at y = -1 and the top edge: the
  // picture shaded 255 - 0.9 127 = 141, the mirrored copy (bottom: blue) at
  // 0.9 128 = 115.
  PutPicture([](int, int y) { return y < 384 ? Rgb{255, 0, 0} : Rgb{0, 0, 255}; });
  Run(0, 30, {{1, 3000}, {2, 1}});
  Save("fold_horizontal");
  for (int x : {3, 512, 1020}) {
    ExpectNear(At(x, 64), {141, 0, 115}, 3, "y = 1.25");
    ExpectNear(At(x, 2), {129, 0, 127}, 3, "top edge");
    ExpectNear(At(x, 765), {127, 0, 129}, 3, "bottom edge");
  }
}

TEST_F(ScreenEffectsGpuTest, CompositeLayersCoversThePictureInEitherFrame) {
  // Slot 5 in quadrants, slot 6 black; adding the black second layer leaves
  // the first, which must reach every corner of the viewport.
  const Rgb quadrant[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  PutSlot(5, [&](int x, int y) { return quadrant[(y < 256 ? 0 : 2) + (x < 256 ? 0 : 1)]; });
  PutSlot(6, [](int, int) { return Rgb{0, 0, 0}; });
  struct Frame { int mode, x, y, w, h; };
  for (Frame f : {Frame{0, 0, 0, 1024, 768}, Frame{1, kSquareX, kSquareY, kSquare, kSquare}}) {
    SCOPED_TRACE(testing::Message() << "frame " << f.mode);
    PutPicture([](int, int) { return Rgb{50, 50, 50}; });
    Run(f.mode, 87, {{1, 5}, {2, 6}, {3, 0}, {4, 255}, {5, 255}});
    Save("composite_frame");
    ExpectNear(At(f.x + 1, f.y + 1), quadrant[0], 1, "top left");
    ExpectNear(At(f.x + f.w - 2, f.y + 1), quadrant[1], 1, "top right");
    ExpectNear(At(f.x + 1, f.y + f.h - 2), quadrant[2], 1, "bottom left");
    ExpectNear(At(f.x + f.w - 2, f.y + f.h - 2), quadrant[3], 1, "bottom right");
  }
}

TEST_F(ScreenEffectsGpuTest, CompositeLayersCombiningModes) {
  // Uniform layers (100, 50, 200) and (20, 40, 60); first grey 255, second
  // grey 128 (0.502).
  PutSlot(5, [](int, int) { return Rgb{100, 50, 200}; });
  PutSlot(6, [](int, int) { return Rgb{20, 40, 60}; });
  struct Case { int mode; Rgb want; };
  const Case cases[] = {
      {0, {110, 70, 230}},  // add
      {1, {0, 0, 0}},       // second - first, clamped
      {2, {90, 30, 170}},   // first - second
      {3, {10, 20, 30}},    // min
      {4, {100, 50, 200}},  // max
      {5, {8, 8, 47}},      // stage modulate: 100 x 20 / 255 ...
      {6, {16, 16, 94}},    // modulate 2x
      {8, {120, 90, 255}},  // stage add
      {16, {20, 40, 60}},   // the second layer looked up through the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    PutPicture([](int, int) { return Rgb{0, 0, 0}; });
    Run(1, 87, {{1, 5}, {2, 6}, {3, c.mode}, {4, 255}, {5, 128}});
    ExpectNear(AtSquare(256, 256), c.want, 2, "centre");
    ExpectNear(AtSquare(3, 508), c.want, 2, "corner");
  }
  // Mode 15 draws nothing.
  PutPicture([](int, int) { return Rgb{0, 0, 0}; });
  Run(1, 87, {{1, 5}, {2, 6}, {3, 15}, {4, 255}, {5, 128}});
  ExpectNear(AtSquare(256, 256), {0, 0, 0}, 0, "mode 15");
}

TEST_F(ScreenEffectsGpuTest, CompositeLayersBumpModeShiftsTheLookup) {
  // A first layer with blue 64 moves the lookup by du = 64 / 127 (about half
  // the texture): the halves of the second layer change places.
  PutSlot(5, [](int, int) { return Rgb{0, 0, 64}; });
  PutSlot(6, [](int x, int) { return x < 256 ? Rgb{255, 0, 0} : Rgb{0, 0, 255}; });
  PutPicture([](int, int) { return Rgb{0, 0, 0}; });
  Run(1, 87, {{1, 5}, {2, 6}, {3, 16}, {4, 255}, {5, 0}});
  Save("composite_bump");
  ExpectNear(AtSquare(128, 256), {0, 0, 255}, 1, "left");
  ExpectNear(AtSquare(384, 256), {255, 0, 0}, 1, "right");
}

TEST_F(ScreenEffectsGpuTest, PointFieldLightsItsPoints) {
  // Whole back buffer: point i lands on pixel (4 s, 768 - 3 c); c = 0 is
  // the bottom edge, below the last row. Point 1: s = 181, c = 40.
  constexpr int kPoints = 600;
  PutPicture([](int, int) { return Rgb{0, 0, 0}; });
  Run(0, 13, {{1, kPoints}});
  Save("points");
  std::set<std::pair<int, int>> lit;
  for (int i = 0; i < kPoints; ++i) {
    const int s = int(std::trunc(float(std::sin(double(i))) * 32768.0f)) & 255;
    const int c = int(std::trunc(float(std::cos(double(i))) * 32768.0f)) & 255;
    if (c > 0) lit.insert({4 * s, 768 - 3 * c});
  }
  ASSERT_TRUE(lit.count({724, 648}));
  int missing = 0;
  for (auto [x, y] : lit)
    if (At(x, y).r < 250 && missing++ < 5) ADD_FAILURE() << "no point at " << x << "," << y;
  EXPECT_EQ(missing, 0);
  int stray = 0;
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x)
      if ((At(x, y).r | At(x, y).g | At(x, y).b) != 0 && !lit.count({x, y})) ++stray;
  EXPECT_EQ(stray, 0);
}

}  // namespace
}  // namespace mg::test
