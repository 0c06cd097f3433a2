// The displacement, blur and mip-blur commands run from a sheet over a
// picture in a 512 x 512 viewport of the back buffer (one grab texel per
// pixel), compared with their taps computed here on the same texels: the
// blurs pass by pass with the target's 8-bit rounding between passes, the
// displacements through a bilinear, wrapping sampler, the mip blurs on the
// mip levels the grab was given. A few results are pinned by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/render_gpu_fixture.h"
#include "support/test_hash.h"

namespace mg::test {
namespace {

using namespace gpu;

constexpr uint32_t kX = 256, kY = 128, kN = 512;
constexpr double kTwoPi = 6.283185307179586;

// Colours in 0..255 steps, red, green, blue, alpha.
using V4 = std::array<double, 4>;
V4 operator+(V4 a, V4 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}; }
V4 operator-(V4 a, V4 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]}; }
V4 operator*(V4 a, double s) { return {a[0] * s, a[1] * s, a[2] * s, a[3] * s}; }
V4 Splat(double s) { return {s, s, s, s}; }

// A square picture, top row first, addressed with wrapping.
struct Img {
  uint32_t n = kN;
  std::vector<V4> p = std::vector<V4>(size_t(kN) * kN);
  V4& set(uint32_t x, uint32_t y) { return p[size_t(y) * n + x]; }
  V4 at(int x, int y) const {
    const int s = int(n);
    return p[size_t((y % s + s) % s) * n + size_t((x % s + s) % s)];
  }
  // Bilinear at (u, v) in texture coordinates.
  V4 operator()(double u, double v) const {
    const double x = u * n - 0.5, y = v * n - 0.5;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    const V4 top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
    const V4 bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
    return top * (1 - fy) + bottom * fy;
  }
};

V4 Byte(V4 c) {
  for (double& x : c) x = std::floor(std::clamp(x, 0.0, 255.0) + 0.5);
  return c;
}

Img Noise(uint32_t seed) {
  Img img;
  for (size_t i = 0; i < img.p.size(); ++i) {
    const uint32_t h = Hash(seed * 7919 + uint32_t(i));
    img.p[i] = {double(h >> 16 & 0xFF), double(h >> 8 & 0xFF), double(h & 0xFF), double(h >> 24)};
  }
  return img;
}

// Slow waves with whole periods across the square, so wrapping joins them.
Img Waves(uint32_t seed) {
  Img img;
  for (uint32_t y = 0; y < kN; ++y)
    for (uint32_t x = 0; x < kN; ++x)
      for (int c = 0; c < 4; ++c) {
        const int fx = int((seed + uint32_t(c)) % 3) + 1,
                  fy = int((seed + 2 * uint32_t(c) + 1) % 4) + 1;
        const double phase = double(seed + uint32_t(c)) * 1.3;
        img.set(x, y)[size_t(c)] = std::floor(
            128 + 100 * std::sin(kTwoPi * (fx * double(x) + fy * double(y)) / kN + phase));
      }
  return img;
}

Img Flat(V4 c) {
  Img img;
  std::fill(img.p.begin(), img.p.end(), c);
  return img;
}

template <typename F>
Img Map(F f) {
  Img img;
  for (uint32_t y = 0; y < kN; ++y)
    for (uint32_t x = 0; x < kN; ++x)
      img.set(x, y) = Byte(f((x + 0.5) / kN, (y + 0.5) / kN, x, y));
  return img;
}

// One blur pass as the blur programs take it: q taps along (dx, dy) at a
// spacing of `step` texels, weights 1 (far) .. q (the pixel itself), then
// the target's rounding.
Img BlurPass(const Img& in, int dx, int dy, int q, int step) {
  return Map([&](double, double, uint32_t x, uint32_t y) {
    V4 sum{};
    for (int i = 0; i < q; ++i) {
      const int k = (q - i - 1) * step;
      sum = sum + in.at(int(x) + dx * k, int(y) + dy * k) * double(i + 1);
    }
    return sum * (1.0 / (q * (q + 1) / 2));
  });
}

Img Blur(Img img, int q, int direction, int step) {
  if (direction == 0 || direction == 2) {
    img = BlurPass(img, 0, 1, q, step);
    img = BlurPass(img, 0, -1, q, step);
  }
  if (direction == 0 || direction == 1) {
    img = BlurPass(img, 1, 0, q, step);
    img = BlurPass(img, -1, 0, q, step);
  }
  return img;
}

// Mip levels as read back, each sampled bilinearly; lod blends two levels.
struct Mips {
  std::vector<Img> levels;
  V4 Sample(const Img& l, double u, double v) const {
    const double x = u * l.n - 0.5, y = v * l.n - 0.5;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    const V4 top = l.at(x0, y0) * (1 - fx) + l.at(x0 + 1, y0) * fx;
    const V4 bottom = l.at(x0, y0 + 1) * (1 - fx) + l.at(x0 + 1, y0 + 1) * fx;
    return top * (1 - fy) + bottom * fy;
  }
  V4 Lod(double u, double v, double lod) const {
    lod = std::clamp(lod, 0.0, double(levels.size() - 1));
    const size_t l0 = size_t(std::floor(lod));
    const double f = lod - double(l0);
    const V4 a = Sample(levels[l0], u, v);
    if (f == 0 || l0 + 1 >= levels.size()) return a;
    return a * (1 - f) + Sample(levels[l0 + 1], u, v) * f;
  }
};

// The nine taps of the mip blurs at one level of detail; noise 0.
V4 MipTaps(const Mips& m, double u, double v, double lod, double R, double bp, double sc) {
  const double off = (1 / R) * std::exp2(lod) * std::clamp(lod - 1, 0.0, 1.0);
  const double o[9][2] = {{0, 0}, {1, 1}, {1, -1}, {-1, -1}, {-1, 1},
                          {0, 1.6}, {0, -1.6}, {-1.6, 0}, {1.6, 0}};
  V4 sum = Splat(bp * 255);
  for (const auto& t : o) sum = sum + m.Lod(u + t[0] * off, v + t[1] * off, lod);
  sum = sum * (sc / 9);
  for (double& c : sum) c = std::clamp(c, 0.0, 255.0);
  return sum;
}

using Cells = std::vector<std::pair<int, int>>;

class BlurPassesGpuTest : public RenderGpuTest {
 protected:
  // The picture into the square of the back buffer; noise outside it.
  void PutSquare(const Img& img) {
    std::vector<uint32_t> argb(1024 * 768);
    for (size_t i = 0; i < argb.size(); ++i) argb[i] = Hash(uint32_t(i) + 991);
    for (uint32_t y = 0; y < kN; ++y)
      for (uint32_t x = 0; x < kN; ++x)
        argb[size_t(y + kY) * 1024 + x + kX] = Argb(img.at(int(x), int(y)));
    Upload(Surface{}, argb, 1024, 768);
    square_ = img;
  }
  void PutSlot(int slot, const Img& img) {
    std::vector<uint32_t> argb(img.p.size());
    for (size_t i = 0; i < argb.size(); ++i) argb[i] = Argb(img.p[i]);
    Upload(Surface{Render().texture_slots[size_t(slot)], 0}, argb, kN, kN);
  }
  // One frame: the square viewport (by rectangle, or as viewport mode 1,
  // whose aspect factor halves the blur's steps), linear sampling on
  // stages 0..2, the command row.
  void Run(int type, const Cells& cells, bool viewport_mode = false) {
    SheetBuilder sheet;
    if (viewport_mode)
      SetViewportMode(1);
    else
      sheet.row(62, {{1, int(kX)}, {2, int(kY)}, {3, int(kN)}, {4, int(kN)}});
    const int row = sheet.row(type);
    sheet.row(0);
    std::vector<uint8_t> bytes = sheet.bytes();
    for (auto [cell, value] : cells) {
      bytes[size_t(row) * kRowStride + size_t(2 * cell)] = uint8_t(value & 0xFF);
      bytes[size_t(row) * kRowStride + size_t(2 * cell + 1)] = uint8_t(value >> 8 & 0xFF);
    }
    for (uint32_t s = 0; s < 3; ++s) {
      RenderDevice().SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
      RenderDevice().SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    }
    LoadSheetBytes(bytes);
    RunFrame();
  }
  Img Square() {
    const std::vector<uint8_t> rgba = Read(Surface{});
    Img img;
    for (uint32_t y = 0; y < kN; ++y)
      for (uint32_t x = 0; x < kN; ++x)
        for (size_t c = 0; c < 4; ++c)
          img.set(x, y)[c] = rgba[(size_t(y + kY) * 1024 + x + kX) * 4 + c];
    return img;
  }
  Mips GrabLevels(Texture* grab, uint32_t count) {
    Mips m;
    for (uint32_t l = 0; l < count; ++l) {
      const Surface s{grab, l};
      const std::vector<uint8_t> rgba = Read(s);
      Img img;
      img.n = s.width();
      img.p.assign(size_t(img.n) * img.n, V4{});
      for (size_t i = 0; i < img.p.size(); ++i)
        for (size_t c = 0; c < 4; ++c) img.p[i][c] = rgba[i * 4 + c];
      m.levels.push_back(std::move(img));
    }
    return m;
  }
  // Every pixel of the square against `want`, within `tolerance` steps.
  void Expect(const Img& got, const Img& want, double tolerance) {
    int failures = 0;
    for (uint32_t y = 0; y < kN; ++y)
      for (uint32_t x = 0; x < kN; ++x)
        for (size_t c = 0; c < 4; ++c) {
          const double g = got.at(int(x), int(y))[c],
                       w = std::clamp(want.at(int(x), int(y))[c], 0.0, 255.0);
          if (!(std::fabs(g - w) <= tolerance) && failures++ < 6)
            ADD_FAILURE() << "(" << x << ", " << y << ") channel " << "rgba"[c] << ": got " << g
                          << ", want " << w;
        }
    EXPECT_EQ(failures, 0);
  }

  Img square_;

 private:
  static uint32_t Argb(V4 c) {
    c = Byte(c);
    return uint32_t(c[3]) << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]);
  }
  void Upload(Surface target, const std::vector<uint32_t>& argb, uint32_t w, uint32_t h) {
    Device& d = RenderDevice();
    Texture* t = d.CreateTexture({.width = w, .height = h, .levels = 1});
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(d.WriteTextureLevel(t, 0, argb.data(), w), Result::Ok);
    ASSERT_EQ(d.StretchRect(Surface{t, 0}, nullptr, target, nullptr, D3DTEXF_POINT), Result::Ok);
  }
};

// --- blurs ----------------------------------------------------------------

TEST_F(BlurPassesGpuTest, BlursCompoundPassByPassAsTheirTapsSay) {
  struct Case {
    std::string what;
    Cells cells;
    bool viewport_mode;
    int q, direction, step;
  };
  // Tap counts whose weight sum q (q + 1) / 2 is odd: no pass result lies
  // half-way between two steps, so the target's rounding is exact here.
  const std::vector<Case> cases = {
      {"both directions", {{1, 5}, {2, 0}}, false, 5, 0, 1},
      {"horizontal", {{1, 6}, {2, 1}}, false, 6, 1, 1},
      {"vertical, square viewport mode: two texels a step", {{1, 9}, {2, 2}}, true, 9, 2, 2},
      {"one tap", {{1, 1}, {2, 0}}, false, 1, 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RecreateRenderContext();
    PutSquare(Noise(uint32_t(k.q)));
    Run(69, k.cells, k.viewport_mode);
    Expect(Square(), Blur(square_, k.q, k.direction, k.step), 0);
  }
  // One tap at offset 0 is the picture itself.
  Expect(Square(), square_, 0);
}

TEST_F(BlurPassesGpuTest, TwoTapsDownAndUpSpreadAPointTwoFiveTwo) {
  // Worked by hand: down then up, each (2 x here + 1 x next) / 3, give
  // 2/9, 5/9, 2/9 of 255 = 56.67, 141.67, 56.67 across three rows (six
  // rows apart by two in viewport mode 1), and nothing sideways.
  for (bool viewport_mode : {false, true}) {
    SCOPED_TRACE(viewport_mode ? "viewport mode 1" : "viewport rectangle");
    RecreateRenderContext();
    Img point = Flat({0, 0, 0, 0});
    point.set(100, 200) = Splat(255);
    PutSquare(point);
    Run(69, {{1, 2}, {2, 2}}, viewport_mode);
    const Img got = Square();
    const int s = viewport_mode ? 2 : 1;
    EXPECT_EQ(got.at(100, 200 - s)[0], 57);
    EXPECT_EQ(got.at(100, 200)[0], 142);
    EXPECT_EQ(got.at(100, 200 + s)[3], 57);
    EXPECT_EQ(got.at(101, 200)[1], 0);
    if (viewport_mode) {
      EXPECT_EQ(got.at(100, 201)[0], 0);
    }
    EXPECT_EQ(got.at(100, 200 - 2 * s)[2], 0);
  }
}

TEST_F(BlurPassesGpuTest, SharpenAndGlowMixTheSharpPictureWithItsBlur) {
  struct Case {
    int type;
    Cells cells;
    int q, direction;
    double a;
    bool sharpen;
  };
  // Tap counts and strengths that leave no result half-way between steps.
  const std::vector<Case> cases = {
      {74, {{1, 5}, {2, 0}, {3, 4}}, 5, 0, 1.4, true},
      {75, {{1, 2}, {2, 2}}, 2, 2, 0.2, false},  // the direction is the strength
      {90, {{1, 6}, {2, 1}, {3, 6}}, 6, 1, 0.6, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("type " + std::to_string(k.type));
    RecreateRenderContext();
    PutSquare(Noise(uint32_t(k.type)));
    Run(k.type, k.cells);
    const Img blurred = Blur(square_, k.q, k.direction, 1);
    Img want;
    for (size_t i = 0; i < want.p.size(); ++i)
      want.p[i] = Byte(k.sharpen ? square_.p[i] + (square_.p[i] - blurred.p[i]) * k.a
                                 : square_.p[i] + blurred.p[i] * k.a);
    Expect(Square(), want, 0);
  }
  // Strength 0 both ways: cell 3 = -10 for sharpen, direction 0 for glow.
  for (auto [type, cells] : {std::pair{74, Cells{{1, 3}, {2, 0}, {3, -10}}},
                             std::pair{75, Cells{{1, 3}, {2, 0}, {3, 40}}}}) {
    SCOPED_TRACE("strength 0, type " + std::to_string(type));
    RecreateRenderContext();
    PutSquare(Noise(9));
    Run(type, cells);
    Expect(Square(), square_, 0);
  }
}

TEST_F(BlurPassesGpuTest, EmbossComparesTheBlurWithItselfMovedAlongTheLight) {
  RecreateRenderContext();
  PutSquare(Waves(4));
  Run(76, {{1, 2}, {2, 0}, {3, 30}, {4, 300}});
  const Img blurred = Blur(square_, 2, 0, 1);
  const double angle = 30 * 3.14 / 180, d = 2 + 300.0 / 512;
  const double ox = std::sin(angle) * d / 512, oy = std::cos(angle) * d / 512;
  const Img want = Map([&](double u, double v, uint32_t x, uint32_t y) {
    return Splat(127.5) - blurred.at(int(x), int(y)) * 0.5 + blurred(u + ox, v + oy) * 0.5;
  });
  Expect(Square(), want, 1.0);

  // By hand: one tap (no blur), light at 90 degrees, distance 1: one texel
  // to the right. Grey 64 left of column 300, 192 from it: the column
  // before the edge gets 127.5 + (192 - 64) / 2, the last column (whose
  // neighbour wraps to the first) 127.5 - 64, the rest 127.5.
  RecreateRenderContext();
  PutSquare(Map([](double, double, uint32_t x, uint32_t) { return Splat(x < 300 ? 64 : 192); }));
  Run(76, {{1, 1}, {2, 0}, {3, 90}, {4, 0}});
  const Img got = Square();
  for (uint32_t y : {0u, 77u, 511u}) {
    EXPECT_NEAR(got.at(299, int(y))[0], 191.5, 0.6);
    EXPECT_NEAR(got.at(511, int(y))[3], 63.5, 0.6);
    EXPECT_NEAR(got.at(300, int(y))[1], 127.5, 0.6);
    EXPECT_NEAR(got.at(10, int(y))[2], 127.5, 0.6);
  }
}

// --- displacements ----------------------------------------------------------

TEST_F(BlurPassesGpuTest, DisplacementsMoveTheSourceByTheMap) {
  const Img source = Waves(1), map = Waves(2), noise_map = Noise(3);
  struct Case {
    std::string what;
    int type;
    Cells cells;
    std::function<V4(const Img& src, const Img& map, double u, double v)> formula;
    bool noise = false;  // the random map (read only at texel centres)
  };
  const double a1 = 24 / 512.0, a2 = -40 / 512.0, a3 = 56 / 512.0;
  auto n = [](const V4& c) { return V4{c[0] / 255, c[1] / 255, c[2] / 255, c[3] / 255}; };
  const std::vector<Case> cases = {
      {"displace", 66, {{1, 10}, {2, 11}, {3, 24}, {4, -40}},
       [&](const Img& s, const Img& m, double u, double v) {
         const V4 b = n(m(u, v));
         return s(u + b[0] * a1, v + b[1] * a2);
       },
       true},
      {"displace scrolled", 91, {{1, 10}, {2, 11}, {3, 24}, {4, -40}, {5, 125}, {6, -300}},
       [&](const Img& s, const Img& m, double u, double v) {
         const V4 b = n(m(u + 0.125, v - 0.3)) - Splat(0.5);
         return s(u + b[0] * a1, v + b[1] * a2);
       }},
      {"swirl", 86, {{1, 10}, {2, 11}, {3, 512}, {4, 5000}, {5, -5000}},
       [&](const Img& s, const Img& m, double u, double v) {
         const V4 b = n(m(u, v));
         const double j1 = 0.5 + 0.5 * std::sin(b[0]), j2 = 0.5 + 0.5 * std::cos(b[0]);
         return s(j1 + (u - j1) / (b[0] + 1), j2 + (v - j2) / (b[1] + 1));
       }},
      {"split channels", 67,
       {{1, 10}, {2, 11}, {3, 24}, {4, -40}, {5, 56}, {6, -40}, {7, 56}, {8, 24}},
       [&](const Img& s, const Img& m, double u, double v) {
         const V4 b = n(m(u, v));
         return V4{s(u + b[0] * a1, v + b[1] * a2)[0], s(u + b[0] * a2, v + b[1] * a3)[1],
                   s(u + b[0] * a3, v + b[1] * a1)[2], m(u, v)[3]};
       },
       true},
      {"split zoom", 68, {{1, 10}, {2, 11}, {3, 256}, {4, -128}, {5, 512}},
       [&](const Img& s, const Img& m, double u, double v) {
         const V4 b = n(m(u, v));
         auto zoom = [&](double amp, size_t c) {
           return s(0.5 + (u - 0.5) / (b[0] * amp + 1), 0.5 + (v - 0.5) / (b[1] * amp + 1))[c];
         };
         return V4{zoom(0.5, 0), zoom(-0.25, 1), zoom(1, 2), m(u, v)[3]};
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RecreateRenderContext();
    PutSquare(Noise(77));
    PutSlot(10, source);
    const Img& m = k.noise ? noise_map : map;
    PutSlot(11, m);
    Run(k.type, k.cells);
    const Img want =
        Map([&](double u, double v, uint32_t, uint32_t) { return k.formula(source, m, u, v); });
    Expect(Square(), want, 1.0);
  }
}

TEST_F(BlurPassesGpuTest, AMidGreyMapShiftsDisplaceByHalfItsAmplitudeAndScrolledNotAtAll) {
  // Red rises by one step every two columns. A map of 128 moves 66 by
  // 128/255 x 8/512 of the width, four texels (two steps of red); 91
  // centres the map on 0.5 and stays put. The picture is also its own
  // source (-1), grabbed into GrabTexture 0.
  const Img ramp =
      Map([](double, double, uint32_t x, uint32_t) { return V4{double(x / 2), 90, 0, 255}; });
  for (auto [type, shift] : {std::pair{66, 2.0}, std::pair{91, 0.0}}) {
    SCOPED_TRACE(type);
    RecreateRenderContext();
    PutSquare(ramp);
    PutSlot(11, Flat({128, 128, 128, 128}));
    Run(type, {{1, -1}, {2, 11}, {3, 8}, {4, 0}});
    const Img got = Square();
    for (uint32_t x : {100u, 301u})
      EXPECT_NEAR(got.at(int(x), 50)[0], double(x / 2) + shift, 0.6) << x;
    EXPECT_EQ(got.at(100, 50)[1], 90);
  }
}

// --- mip blurs ---------------------------------------------------------------

TEST_F(BlurPassesGpuTest, MipBlursTakeNineTapsFromTheGrabsMipLevels) {
  struct Case {
    std::string what;
    int type;
    Cells cells;
    bool add;   // blend mode 1
    int lods;   // levels the taps can reach
  };
  const std::vector<Case> cases = {
      {"width 1: level 1 at the pixel", 120, {{1, 1}, {2, 0}, {3, 30}, {4, -20}}, false, 2},
      {"width 11: level 2, spread 4 texels", 120, {{1, 11}, {2, 0}, {3, 0}, {4, 10}}, false, 3},
      {"width 6: between levels 1 and 2, added", 120, {{1, 6}, {2, 1}, {3, -40}, {4, -50}}, true,
       3},
      {"mapped", 121, {{1, 16}, {2, 0}, {3, 10}, {4, 0}, {6, 12}, {7, 128}, {8, 40}, {9, 300}},
       false, 4},
  };
  const Img map = Waves(5);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RecreateRenderContext();
    PutSquare(Waves(6));
    PutSlot(12, map);
    Run(k.type, k.cells);
    const Mips mips = GrabLevels(Render().grab[0], uint32_t(k.lods));
    auto cell = [&](int n) {
      for (auto [c, v] : k.cells)
        if (c == n) return double(v);
      return 0.0;
    };
    const double width = (cell(1) - 1) / 10, bp = cell(3) / 255, sc = cell(4) / 100 + 1;
    const double amp = cell(7) / 255, phase = cell(8) / 255, q = cell(9) / 255 + 1;
    const Img want = Map([&](double, double, uint32_t x, uint32_t y) {
      const double u = (x + 0.75) / kN, v = (y + 0.75) / kN;
      double m = 1;
      if (k.type == 121) {
        const V4 c = map(u, v);
        m = std::max({c[0], c[1], c[2]}) / 255;
        m = m + (std::cos(std::clamp(m * q + phase, 0.0, 1.0) * 2 * 3.14) / 2 + 0.5 - m) * amp;
      }
      const V4 mip = MipTaps(mips, u, v, 1 + m * width, 512, bp, sc);
      return k.add ? square_.at(int(x), int(y)) + mip : mip;
    });
    Expect(Square(), want, 1.5);
  }
}

TEST_F(BlurPassesGpuTest, MipBlurOfAFlatGreyByHand) {
  // Every level of a flat 102 is 102: (90 / 255 + 9 x 102 / 255) / 9 of
  // 255 is 10 + 102 = 112; added onto the picture, 214.
  for (auto [blend, want] : {std::pair{0, 112}, std::pair{1, 214}}) {
    SCOPED_TRACE(blend);
    RecreateRenderContext();
    PutSquare(Flat(Splat(102)));
    Run(120, {{1, 1}, {2, blend}, {3, 90}, {4, 0}, {5, 100}});
    const Img got = Square();
    for (auto [x, y] : {std::pair{0, 0}, std::pair{200, 300}, std::pair{511, 511}})
      for (size_t c = 0; c < 4; ++c) EXPECT_EQ(got.at(x, y)[c], want) << x << ", " << y;
  }
}

TEST_F(BlurPassesGpuTest, AMappedMipBlurOverABlackMapAtFullAmountIsTheUnmappedOne) {
  // m = 0 moves to cos(0) / 2 + 0.5 = 1 at amount 1: the full width.
  const Cells cells = {{1, 21}, {2, 0}, {3, 20}, {4, 30}};
  RecreateRenderContext();
  PutSquare(Noise(31));
  Run(120, cells);
  const Img plain = Square();
  RecreateRenderContext();
  PutSquare(Noise(31));
  PutSlot(12, Flat({0, 0, 0, 255}));
  Cells mapped = cells;
  mapped.insert(mapped.end(), {{6, 12}, {7, 255}, {8, 0}, {9, 0}});
  Run(121, mapped);
  Expect(Square(), plain, 0);
}

}  // namespace
}  // namespace mg::test
