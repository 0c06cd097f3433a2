// Reference cases of cases.md, features 6 (alpha test and blending), 7
// (depth and clears), 8 (StretchRect and mip levels), 9 (pixel centres) and
// 10 (culling), on the device's one vertex format. A 640 x 480 texture
// target stands in for the cases' back buffer unless a case needs the back
// buffer itself.
//
// Not ported:
// | case                                     | why                                            |
// |------------------------------------------|------------------------------------------------|
// | test_blend.2                             | X8R8G8B8 targets (all of ours have alpha)      |
// | z_range_test.1 bottom half, depth_clamp_ | pretransformed vertices (quads 5 and 6 of      |
// |   test.1 quads 1-4, zenable_test.1       |   depth_clamp_test.1 are ported)               |
// | depth_blit_test.*, test_depthbias.1      | depth StretchRect and DEPTHBIAS: not ours      |
// | test_clear_different_size_surfaces.1,    | clears cover the viewport by design (design.md |
// |   clear_test.1, .3, .4                   |   1.1); no rectangles, no scissor              |
// | stretchrect_test.1 and offscreen plain   | offscreen plain surfaces do not exist here     |
// |   surfaces in .2-.4                      |                                                |
// | maxmip_test.3                            | SetLOD is not ours                             |
// | conditional_np2_repeat_test.1            | every size wraps on GL 3.3                     |
// | clip_planes_test.1                       | user clip planes are not ours                  |
// | stencil_cull_test.1 (stencil part)       | no stencil; its culling is ported with colour  |
// | test_ffp_w.1                             | XYZW positions                                 |
// | viewport_test.1                          | the device refuses a viewport larger than its  |
// |                                          |   target and keeps the old one (our choice)    |
// | test_filling_convention.* (XYZRHW part)  | pretransformed vertices                        |

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/gpu_fixture.h"

namespace mg::gpu {
namespace {

using test::Bits;
using test::NearRgb;
using test::Vertex;

class D3d9RasterTest : public test::GpuDrawTest {
 protected:
  void SetUp() override {
    test::GpuDrawTest::SetUp();
    if (IsSkipped() || HasFailure()) return;
    UseTarget();
  }
  void ExpectAt(std::initializer_list<std::pair<uint32_t, uint32_t>> points, uint32_t rgb,
                int tolerance) {
    const auto rgba = ReadTarget();
    for (auto [x, y] : points) EXPECT_TRUE(NearRgb(Probe(rgba, x, y), rgb, tolerance)) << x << "," << y;
  }
};

// --- Feature 6 -----------------------------------------------------------

// alphatest_test.1: every function against references above, at and below
// the fragment alpha 0x80, for the fixed-function stages and a program.
TEST_F(D3d9RasterTest, AlphaTestFunctions) {
  constexpr uint32_t P = 0x00FF00, F = 0xFF0000;  // passed, rejected
  struct Case {
    uint32_t func;
    std::array<uint32_t, 3> at_90_80_70;
  };
  const Case cases[] = {
      {D3DCMP_NEVER, {F, F, F}},        {D3DCMP_LESS, {P, F, F}},     {D3DCMP_EQUAL, {F, P, F}},
      {D3DCMP_LESSEQUAL, {P, P, F}},    {D3DCMP_GREATER, {F, F, P}},  {D3DCMP_NOTEQUAL, {P, F, P}},
      {D3DCMP_GREATEREQUAL, {F, P, P}}, {D3DCMP_ALWAYS, {P, P, P}},
  };
  Program* ps = device().CreateProgram("Diffuse", ProgramStage::Pixel,
                                       "void main() { mg_color = v_diffuse; }");
  ASSERT_NE(ps, nullptr);
  Render({{D3DRS_LIGHTING, 0}, {D3DRS_ALPHATESTENABLE, 1}});
  Clear(0, 1.0f);  // the depth of a fresh device; the draws clear colour only
  for (Program* program : {static_cast<Program*>(nullptr), ps}) {
    device().SetPixelShader(program);
    for (const Case& c : cases) {
      Render(D3DRS_ALPHAFUNC, c.func);
      const uint32_t refs[] = {0x90, 0x80, 0x70};
      for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(::testing::Message() << (program ? "program" : "fixed") << " func " << c.func
                                          << " ref " << std::hex << refs[i]);
        Render(D3DRS_ALPHAREF, refs[i]);
        ASSERT_EQ(device().Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FF0000, 1, 0), Result::Ok);
        DrawQuad(FullScreen(0.1f, 0x8000FF00));
        EXPECT_TRUE(NearRgb(Probe(320, 240), c.at_90_80_70[i], 1));
      }
    }
  }
  device().SetPixelShader(nullptr);
  device().ReleaseProgram(ps);
}

// test_blend.1 and test_line_antialiasing_blending.1, .2: factors of the
// source and of the target's alpha; ANTIALIASEDLINEENABLE leaves triangles
// unblended.
TEST_F(D3d9RasterTest, BlendFactors) {
  constexpr uint32_t kAntialiasedLineEnable = 176;
  struct Case {
    const char* id;
    uint32_t clear, color, src, dst, blend, antialias;
    uint32_t rgb;
    int tolerance;
  };
  const Case cases[] = {
      {"test_blend.1 a", 0x80ff0000, 0x4000ff00, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1, 0, 0xbf4000, 1},
      {"test_blend.1 b", 0x80ff0000, 0xc00000ff, D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA, 1, 0, 0x7f0080, 2},
      {"line_antialiasing_blending.1 a", 0xccff0000, 0x7f00ff00, D3DBLEND_SRCALPHA, D3DBLEND_DESTALPHA, 1, 0,
       0xcc7f00, 1},
      {"line_antialiasing_blending.1 b", 0x7f00ff00, 0xccff0000, D3DBLEND_SRCALPHA, D3DBLEND_DESTALPHA, 1, 0,
       0xcc7f00, 1},
      {"line_antialiasing_blending.2 a", 0xccff0000, 0x7f00ff00, D3DBLEND_SRCALPHA, D3DBLEND_DESTALPHA, 0, 0,
       0x00ff00, 1},
      {"line_antialiasing_blending.2 d", 0x7f00ff00, 0xccff0000, D3DBLEND_SRCALPHA, D3DBLEND_DESTALPHA, 0, 1,
       0xff0000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    device().ResetState();
    UseTarget();
    Render({{D3DRS_LIGHTING, 0}, {D3DRS_ZENABLE, 0}, {D3DRS_ALPHABLENDENABLE, c.blend},
            {D3DRS_SRCBLEND, c.src}, {D3DRS_DESTBLEND, c.dst}, {kAntialiasedLineEnable, c.antialias}});
    Clear(c.clear);
    DrawQuad(FullScreen(0.1f, c.color));
    EXPECT_TRUE(NearRgb(Probe(160, 240), c.rgb, c.tolerance));
  }
}

// The blend operations, which the reference cases do not draw, from the
// documented formulas with ONE / ONE factors (the show's blend modes 1..5):
// source (0.25, 0.5, 0.75) over target (0.5, 0.25, 0.5).
TEST_F(D3d9RasterTest, BlendOperations) {
  struct Case {
    uint32_t op, rgb;
  };
  const Case cases[] = {
      {D3DBLENDOP_ADD, 0xbfbfff},         // clamped blue
      {D3DBLENDOP_SUBTRACT, 0x004040},    // src - dst, clamped at 0
      {D3DBLENDOP_REVSUBTRACT, 0x400000}, // dst - src
      {D3DBLENDOP_MIN, 0x404080},
      {D3DBLENDOP_MAX, 0x8080bf},
  };
  Render({{D3DRS_LIGHTING, 0}, {D3DRS_ZENABLE, 0}, {D3DRS_ALPHABLENDENABLE, 1},
          {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ONE}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    Render(D3DRS_BLENDOP, c.op);
    Clear(0xFF804080);
    DrawQuad(FullScreen(0.1f, 0xFF4080BF));
    EXPECT_TRUE(NearRgb(Probe(320, 240), c.rgb, 1));
  }
}

// --- Feature 7 -----------------------------------------------------------

// zwriteenable_test.1, z_range_test.1 (top half) and .2: transformed
// geometry is clipped to 0 <= z <= w; zenable_test.2: even without depth
// testing, and a program's colours are clamped before interpolation.
TEST_F(D3d9RasterTest, DepthWritesAndClipping) {
  {
    SCOPED_TRACE("zwriteenable_test.1");
    Render({{D3DRS_LIGHTING, 0}, {D3DRS_ZFUNC, D3DCMP_LESSEQUAL}, {D3DRS_ZENABLE, 0}});
    Clear(0xFF0000FF);
    DrawQuad(FullScreen(0.1f, 0xFFFF0000));
    Render(D3DRS_ZENABLE, 1);
    DrawQuad(FullScreen(0.9f, 0xFF00FF00));
    ExpectAt({{320, 240}}, 0x00FF00, 1);
  }
  Program* vs = device().CreateProgram(
      "ColourC0", ProgramStage::Vertex,
      "void main() { gl_Position = vec4(in_position, 1.0); v_diffuse = c[0]; }");
  ASSERT_NE(vs, nullptr);
  for (const bool program : {false, true}) {
    SCOPED_TRACE(program ? "z_range_test.2" : "z_range_test.1");
    device().ResetState();
    UseTarget();
    Render({{D3DRS_LIGHTING, 0}, {D3DRS_ZWRITEENABLE, 0}});
    ASSERT_EQ(device().Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 0.75f, 0),
              Result::Ok);
    device().SetVertexShader(program ? vs : nullptr);
    // The top half, z = -1.1 x: red where z > 0.75 (GREATER), blue where less.
    auto quad = Quad(-1, 0, 1, 1, 0);
    for (Vertex& v : quad) v.z = -1.1f * v.x;
    for (const auto& [func, color] : {std::pair{D3DCMP_GREATER, 0xFFFF0000u}, {D3DCMP_LESS, 0xFF0000FFu}}) {
      Render(D3DRS_ZFUNC, func);
      const std::array<float, 4> c0 = test::GpuDrawTest::Unpack(color);
      device().SetVertexShaderConstantF(0, c0.data(), 1);
      for (Vertex& v : quad) v.color = color;
      DrawQuad(quad);
    }
    const auto rgba = ReadTarget();
    const struct {
      uint32_t x, rgb;
    } probes[] = {{28, 0xffffff}, {31, 0xff0000}, {100, 0xff0000}, {104, 0x0000ff},
                  {318, 0x0000ff}, {321, 0xffffff}};
    for (const auto& p : probes) EXPECT_TRUE(NearRgb(Probe(rgba, p.x, 238), p.rgb, 0)) << p.x;
  }
  device().SetVertexShader(nullptr);

  {
    // depth_clamp_test.1 quads 5 and 6: transformed z = 10 is clipped
    // whatever D3DRS_CLIPPING says.
    SCOPED_TRACE("depth_clamp_test.1");
    device().ResetState();
    UseTarget();
    Render({{D3DRS_LIGHTING, 0}, {D3DRS_ZFUNC, D3DCMP_LESSEQUAL}});
    Clear(0xFF00FF00, 1.0f);
    Render(D3DRS_CLIPPING, 0);
    DrawQuad(Quad(-0.5f, -0.5f, 0.5f, 0.5f, 10.0f, 0xFF14F914));
    Render(D3DRS_CLIPPING, 1);
    DrawQuad(Quad(-1, 0.25f, 1, 0.5f, 10.0f, 0xFFF91414));
    ExpectAt({{320, 240}, {320, 165}, {100, 165}}, 0x00ff00, 0);
  }

  {
    SCOPED_TRACE("zenable_test.2");
    Program* position = device().CreateProgram(
        "ColourIsPosition", ProgramStage::Vertex,
        "void main() { gl_Position = vec4(in_position, 1.0); v_diffuse = vec4(in_position, 1.0); }");
    Program* ps = device().CreateProgram("Diffuse", ProgramStage::Pixel,
                                         "void main() { mg_color = v_diffuse; }");
    ASSERT_TRUE(position && ps);
    device().ResetState();
    UseTarget();
    Render(D3DRS_ZENABLE, 0);
    device().SetVertexShader(position);
    device().SetPixelShader(ps);
    Clear(0xFFFF0000, 0.0f);
    auto quad = FullScreen(0);
    for (Vertex& v : quad) v.z = v.x + 0.5f;
    DrawQuad(quad);
    const auto rgba = ReadTarget();
    for (uint32_t y : {60u, 180u, 300u, 420u}) {
      EXPECT_TRUE(NearRgb(Probe(rgba, 80, y), 0xff0000, 1)) << y;
      EXPECT_TRUE(NearRgb(Probe(rgba, 560, y), 0xff0000, 1)) << y;
    }
    const struct {
      uint32_t x, y, rgb;
    } inner[] = {{240, 60, 0x60df60},  {400, 60, 0x9fdf9f},  {240, 180, 0x609f60}, {400, 180, 0x9f9f9f},
                 {240, 300, 0x606060}, {400, 300, 0x9f609f}, {240, 420, 0x602060}, {400, 420, 0x9f209f}};
    for (const auto& p : inner) EXPECT_TRUE(NearRgb(Probe(rgba, p.x, p.y), p.rgb, 1)) << p.x << "," << p.y;
    device().SetVertexShader(nullptr);
    device().SetPixelShader(nullptr);
    device().ReleaseProgram(position);
    device().ReleaseProgram(ps);
  }
  device().ReleaseProgram(vs);
}

// depth_buffer_test.1 and depth_buffer2_test.1: one depth buffer under
// targets of several sizes; each SetRenderTarget makes its whole target the
// viewport, so clears and draws reach only that much of the depth.
TEST_F(D3d9RasterTest, OneDepthBufferForTargetsOfEverySize) {
  const Surface back = UseTarget();  // the cases' 640 x 480 back buffer
  auto bind = [&](Surface s) { ASSERT_EQ(device().SetRenderTarget(0, s), Result::Ok); };
  Render({{D3DRS_LIGHTING, 0}, {D3DRS_ZFUNC, D3DCMP_LESSEQUAL}});
  {
    SCOPED_TRACE("depth_buffer_test.1");
    const Surface rt1{MakeTarget(320, 240)}, rt2{MakeTarget(480, 360)}, rt3{MakeTarget(640, 480)};
    bind(rt3);
    Clear(0xFF0000FF, 0.0f);
    bind(back);
    Clear(0xFF0000FF, 1.0f);
    bind(rt1);
    Clear(0xFFFFFFFF, 0.0f);
    bind(rt2);
    DrawQuad(FullScreen(0.5f, 0xFFFF00FF));
    bind(back);
    target_ = back;
    Render(D3DRS_ZWRITEENABLE, 0);
    DrawQuad(FullScreen(0.33f, 0xFF00FF00));
    DrawQuad(FullScreen(0.66f, 0xFFFF0000));
    ExpectAt({{80, 60}, {240, 60}, {80, 180}, {240, 180}}, 0x0000ff, 0);
    ExpectAt({{400, 60}, {400, 180}, {80, 300}, {240, 300}, {400, 300}}, 0x00ff00, 0);
    ExpectAt({{560, 60}, {560, 180}, {560, 300}, {80, 420}, {240, 420}, {400, 420}, {560, 420}},
             0xff0000, 0);
  }
  {
    SCOPED_TRACE("depth_buffer2_test.1");
    const Surface rt1{MakeTarget(640, 480)}, rt2{MakeTarget(480, 360)};
    Render(D3DRS_ZWRITEENABLE, 1);
    bind(rt1);
    Clear(0xFF0000FF, 1.0f);
    bind(back);
    Clear(0xFF00FF00, 0.5f);
    bind(rt2);
    Clear(0xFFFFFFFF, 0.0f);
    bind(back);
    Render(D3DRS_ZWRITEENABLE, 0);
    DrawQuad(FullScreen(0.66f, 0xFFFF0000));
    ExpectAt({{80, 60}, {560, 60}, {80, 180}, {400, 300}, {560, 300}, {80, 420}, {560, 420}}, 0x00ff00, 0);
  }
}

// --- Feature 8 -----------------------------------------------------------

// stretchrect_test.2-.5 for the surfaces we have (render-target texture
// levels, plain textures, the back buffer) and np2_stretch_rect_test.1.
TEST_F(D3d9RasterTest, StretchRectRulesAndPointDownscale) {
  auto filled = [&](uint32_t size, uint32_t color) {
    const Surface s{MakeTarget(size, size)};
    EXPECT_EQ(device().SetRenderTarget(0, s), Result::Ok);
    Clear(color);
    return s;
  };
  const Surface white = filled(64, 0xFFFFFFFF), red32 = filled(32, 0xFFFF0000);
  const Surface dest{MakeTarget(64, 64)};
  const Surface plain{MakeTexture({.width = 64, .height = 64, .levels = 1})};
  EXPECT_EQ(device().StretchRect(white, nullptr, dest, nullptr, D3DTEXF_NONE), Result::Ok);
  EXPECT_EQ(device().StretchRect(white, nullptr, plain, nullptr, D3DTEXF_NONE), Result::InvalidCall);
  EXPECT_EQ(device().StretchRect(plain, nullptr, dest, nullptr, D3DTEXF_NONE), Result::Ok);
  EXPECT_EQ(device().StretchRect(red32, nullptr, dest, nullptr, D3DTEXF_NONE), Result::Ok);
  target_ = dest;
  ExpectAt({{48, 48}}, 0xff0000, 0);
  const Rect flipped{0, 64, 64, 0};
  EXPECT_EQ(device().StretchRect(white, &flipped, dest, nullptr, D3DTEXF_NONE), Result::InvalidCall);
  EXPECT_EQ(device().StretchRect(white, nullptr, dest, &flipped, D3DTEXF_NONE), Result::InvalidCall);
  const Surface wide{MakeTarget(640, 480)};
  EXPECT_EQ(device().StretchRect(Surface{}, nullptr, wide, nullptr, D3DTEXF_NONE), Result::Ok);
  const Rect r{10, 10, 100, 100};
  EXPECT_EQ(device().StretchRect(Surface{}, &r, wide, &r, D3DTEXF_NONE), Result::Ok);

  // np2_stretch_rect_test.1: four colours of a 100 x 100 target, point
  // sampled into 25 x 25 while the source is still bound, then shown
  // upside down (v = 0 at the bottom).
  const Surface source{MakeTarget(100, 100)};
  const Surface small{MakeTarget(25, 25)};
  ASSERT_EQ(device().SetRenderTarget(0, small), Result::Ok);
  Clear(0xFFFF00FF);
  ASSERT_EQ(device().SetRenderTarget(0, source), Result::Ok);
  const struct {
    uint32_t x, y, color;
  } quarters[] = {{0, 0, 0xFFFF0000}, {50, 0, 0xFF00FF00}, {50, 50, 0xFF0000FF}, {0, 50, 0xFF000000}};
  for (const auto& q : quarters) {
    ASSERT_EQ(device().SetViewport({q.x, q.y, 50, 50, 0, 1}), Result::Ok);
    ASSERT_EQ(device().Clear(0, nullptr, D3DCLEAR_TARGET, q.color, 1, 0), Result::Ok);
  }
  ASSERT_EQ(device().StretchRect(source, nullptr, small, nullptr, D3DTEXF_POINT), Result::Ok);
  UseTarget();
  Render(D3DRS_LIGHTING, 0);
  ASSERT_EQ(device().SetTexture(0, small.texture), Result::Ok);
  Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  Clear(0xFF00FFFF);
  auto quad = FullScreen(0.1f);
  for (Vertex& v : quad) v.u = v.x < 0 ? 0.0f : 1.0f, v.v = v.y < 0 ? 0.0f : 1.0f;
  DrawQuad(quad);
  ExpectAt({{160, 360}}, 0xff0000, 0);
  ExpectAt({{480, 360}}, 0x00ff00, 0);
  ExpectAt({{480, 120}}, 0x0000ff, 0);
  ExpectAt({{160, 120}}, 0x000000, 0);
}

// maxmip_test.1, .2: MAXMIPLEVEL is ignored without mip filtering and picks
// the level with it, even where level 0 is magnified.
TEST_F(D3d9RasterTest, MaxMipLevel) {
  Texture* texture = MakeTexture({.width = 128, .height = 128, .levels = 3});
  const uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  for (uint32_t level = 0; level < 3; ++level) {
    const uint32_t size = 128 >> level;
    const std::vector<uint32_t> texels(size * size, colours[level]);
    ASSERT_EQ(device().WriteTextureLevel(texture, level, texels.data(), size), Result::Ok);
  }
  struct Quadrant {
    std::array<Vertex, 4> quad;
    uint32_t x, y, max_level;
    uint32_t none_rgb, point_rgb;
  };
  const Quadrant quadrants[] = {
      {BottomLeft(0.1f), 160, 360, 0, 0xff0000, 0xff0000},
      {BottomRight(0.1f), 480, 360, 1, 0xff0000, 0x00ff00},
      {TopRight(0.1f), 480, 120, 2, 0xff0000, 0x0000ff},
      {TopLeft(0.1f), 160, 120, 3, 0xff0000, 0x0000ff},
  };
  Render(D3DRS_LIGHTING, 0);
  ASSERT_EQ(device().SetTexture(0, texture), Result::Ok);
  for (const uint32_t mip : {D3DTEXF_NONE, D3DTEXF_POINT}) {
    SCOPED_TRACE(mip == D3DTEXF_NONE ? "maxmip_test.1" : "maxmip_test.2");
    Sampler(0, D3DSAMP_MIPFILTER, mip);
    Clear(0xFFFFFFFF);
    for (const Quadrant& q : quadrants) {
      Sampler(0, D3DSAMP_MAXMIPLEVEL, q.max_level);
      DrawQuad(q.quad);
    }
    const auto rgba = ReadTarget();
    for (const Quadrant& q : quadrants)
      EXPECT_TRUE(NearRgb(Probe(rgba, q.x, q.y), mip == D3DTEXF_NONE ? q.none_rgb : q.point_rgb, 0))
          << "max level " << q.max_level;
  }
}

// --- Feature 9 -----------------------------------------------------------

// test_filling_convention.1-.3: the diamond of four triangles on an 8 x 8
// viewport, between pixel centres, on them, and nudged by 1/512 of clip
// space, through the fixed-function vertex side and a pass-through program,
// on a texture target and on the back buffer.
TEST_F(D3d9RasterTest, FillingConvention) {
  using Map = std::array<const char*, 8>;
  struct Case {
    const char* id;
    float dx, dy;     // nudge in clip space
    bool on_centres;  // .2 and .3 geometry, else .1
    Map map;
  };
  constexpr float e = 1.0f / 512;
  const Case cases[] = {
      {".1", 0, 0, false, {"........", "........", "..TT....", "..LR....", "..LR....", "..BB....", "........", "........"}},
      {".2", 0, 0, true, {"........", "..TT....", "..LT....", "..LR....", "..LB....", "........", "........", "........"}},
      {".3 left", -e, 0, true, {"........", "..TT....", "..LT....", "..LR....", "..LB....", "........", "........", "........"}},
      {".3 right", e, 0, true, {"........", "...TT...", "...TR...", "...LR...", "...BR...", "........", "........", "........"}},
      {".3 top", 0, e, true, {"........", "..LT....", "..LT....", "..LB....", "..LB....", "........", "........", "........"}},
      {".3 bottom", 0, -e, true, {"........", "........", "..LT....", "..LT....", "..LB....", "..LB....", "........", "........"}},
  };
  const uint32_t L = 0xFFFF0000, T = 0xFF00FF00, R = 0xFF000000, B = 0xFFFFFF00;
  auto v = [](float x, float y, uint32_t color) { return Vertex{x / 4, y / 4, 0, 0, 0, -1, color}; };
  // In quarters of clip space: between centres (.1), on them (.2).
  const std::vector<Vertex> between = {
      v(-2.5f, -1.5f, L), v(-2.5f, 2.5f, L), v(-1.5f, 0.5f, L),  v(-1.5f, 0.5f, T),
      v(-2.5f, 2.5f, T),  v(-0.5f, 2.5f, T), v(-0.5f, -1.5f, R), v(-1.5f, 0.5f, R),
      v(-0.5f, 2.5f, R),  v(-2.5f, -1.5f, B), v(-1.5f, 0.5f, B), v(-0.5f, -1.5f, B)};
  const std::vector<Vertex> on = {
      v(-2, -1, L), v(-2, 3, L), v(-1, 1, L), v(-1, 1, T), v(-2, 3, T), v(0, 3, T),
      v(0, -1, R),  v(-1, 1, R), v(0, 3, R),  v(-2, -1, B), v(-1, 1, B), v(0, -1, B)};
  Program* vs = device().CreateProgram(
      "Pass", ProgramStage::Vertex,
      "void main() { gl_Position = vec4(in_position, 1.0); v_diffuse = in_color; }");
  ASSERT_NE(vs, nullptr);
  for (const bool back_buffer : {false, true})
    for (Program* program : {static_cast<Program*>(nullptr), vs})
      for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "test_filling_convention" << c.id
                                          << (program ? " program" : "") << (back_buffer ? " back buffer" : ""));
        device().ResetState();
        if (back_buffer) {
          target_ = Surface{};
          ASSERT_EQ(device().SetRenderTarget(0, target_), Result::Ok);
        } else {
          UseTarget(8, 8);
        }
        ASSERT_EQ(device().SetViewport({0, 0, 8, 8, 0, 1}), Result::Ok);
        Render({{D3DRS_LIGHTING, 0}, {D3DRS_ZENABLE, 0}, {D3DRS_CULLMODE, D3DCULL_NONE}});
        device().SetVertexShader(program);
        ASSERT_EQ(device().Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0), Result::Ok);
        std::vector<Vertex> tris = c.on_centres ? on : between;
        for (Vertex& t : tris) t.x += c.dx, t.y += c.dy;
        Draw(tris, D3DPT_TRIANGLELIST, 4);
        const auto rgba = ReadTarget();
        for (uint32_t y = 0; y < 8; ++y)
          for (uint32_t x = 0; x < 8; ++x) {
            const char cell = c.map[y][x];
            const uint32_t want = cell == 'L' ? 0xff0000 : cell == 'T' ? 0x00ff00 : cell == 'R' ? 0 :
                                  cell == 'B' ? 0xffff00 : 0x0000ff;
            EXPECT_TRUE(NearRgb(Probe(rgba, x, y), want, 1)) << "cell " << x << "," << y;
          }
      }
  device().SetVertexShader(nullptr);
  device().ReleaseProgram(vs);
}

// test_fragment_coords.1-.3: vPos is the integer pixel, top-left origin, on
// the target and in a 32 x 32 texture target.
TEST_F(D3d9RasterTest, FragmentCoordinates) {
  Program* sides = device().CreateProgram(
      "VPosSides", ProgramStage::Pixel,
      "void main() { mg_color = vec4(0.0, step(0.0, mg_vpos.x - c[0].z), step(0.0, mg_vpos.y - c[0].w), 1.0); }");
  Program* fraction = device().CreateProgram(
      "VPosFraction", ProgramStage::Pixel,
      "void main() { mg_color = vec4(fract(mg_vpos), 0.0, 1.0); }");
  ASSERT_TRUE(sides && fraction);
  struct Case {
    uint32_t size;  // 0: 640 x 480
    float cx, cy;
    Program* program;
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> probes;
  };
  const Case cases[] = {
      {0, 320, 240, sides, {{319, 239, 0x000000}, {320, 239, 0x00ff00}, {319, 240, 0x0000ff}, {320, 240, 0x00ffff}}},
      {32, 16, 16, sides, {{14, 14, 0x000000}, {18, 14, 0x00ff00}, {14, 18, 0x0000ff}, {18, 18, 0x00ffff}}},
      {32, 16, 16, fraction, {{14, 14, 0x000000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program->name() + " " + std::to_string(c.size));
    device().ResetState();
    if (c.size) UseTarget(c.size, c.size);
    else UseTarget();
    Render({{D3DRS_LIGHTING, 0}});
    const float c0[4] = {1, 0, c.cx, c.cy};
    device().SetPixelShaderConstantF(0, c0, 1);
    device().SetPixelShader(c.program);
    Clear(0xFF0000FF);
    DrawQuad(FullScreen(0.1f));
    const auto rgba = ReadTarget();
    for (auto [x, y, rgb] : c.probes) EXPECT_TRUE(NearRgb(Probe(rgba, x, y), rgb, 0)) << x << "," << y;
  }
  device().SetPixelShader(nullptr);
  device().ReleaseProgram(sides);
  device().ReleaseProgram(fraction);
}

// --- Feature 10 ----------------------------------------------------------

// stencil_cull_test.1 with colour in place of stencil: in each quadrant
// triangle {0,1,3} (lower right) is counter-clockwise on screen and
// {0,2,3} (upper left) clockwise; vface_register_test.1: clockwise is the
// front face, on the target and in a texture shown upside down.
TEST_F(D3d9RasterTest, FacingAndCulling) {
  auto quadrant = [](float x0, float y0, float x1, float y1) {
    return std::vector<Vertex>{{x0, y0, 0.1f, 0, 0, -1, 0xFF00FF00}, {x1, y0, 0.1f, 0, 0, -1, 0xFF00FF00},
                               {x1, y1, 0.1f, 0, 0, -1, 0xFF00FF00}, {x0, y0, 0.1f, 0, 0, -1, 0xFF0000FF},
                               {x0, y1, 0.1f, 0, 0, -1, 0xFF0000FF}, {x1, y1, 0.1f, 0, 0, -1, 0xFF0000FF}};
  };
  struct Case {
    const char* id;
    uint32_t cull;
    std::vector<Vertex> tris;
    uint32_t lower_x, lower_y, lower_rgb, upper_x, upper_y, upper_rgb;
  };
  // Green marks the counter-clockwise triangle, blue the clockwise one;
  // red is the clear.
  const Case cases[] = {
      {"bl CW", D3DCULL_CW, quadrant(-1, -1, 0, 0), 160, 420, 0x00ff00, 160, 300, 0xff0000},
      {"br NONE", D3DCULL_NONE, quadrant(0, -1, 1, 0), 480, 420, 0x00ff00, 480, 300, 0x0000ff},
      {"tr CW", D3DCULL_CW, quadrant(0, 0, 1, 1), 480, 180, 0x00ff00, 480, 60, 0xff0000},
      {"tl CCW", D3DCULL_CCW, quadrant(-1, 0, 0, 1), 160, 180, 0xff0000, 160, 60, 0x0000ff},
  };
  Render({{D3DRS_LIGHTING, 0}, {D3DRS_ZENABLE, 0}});
  Clear(0xFFFF0000);
  for (const Case& c : cases) {
    Render(D3DRS_CULLMODE, c.cull);
    Draw(c.tris, D3DPT_TRIANGLELIST, 2);
  }
  SavePng("culling");
  {
    const auto rgba = ReadTarget();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.id);
      EXPECT_TRUE(NearRgb(Probe(rgba, c.lower_x, c.lower_y), c.lower_rgb, 0));
      EXPECT_TRUE(NearRgb(Probe(rgba, c.upper_x, c.upper_y), c.upper_rgb, 0));
    }
  }

  Program* face = device().CreateProgram(
      "VFace", ProgramStage::Pixel,
      "void main() { mg_color = mg_vface >= 0.0 ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0); }");
  ASSERT_NE(face, nullptr);
  // Bottom half counter-clockwise on screen, top half clockwise.
  const std::vector<Vertex> halves = {
      {-1, -1, 0.1f}, {1, -1, 0.1f}, {-1, 0, 0.1f}, {1, -1, 0.1f}, {1, 0, 0.1f}, {-1, 0, 0.1f},
      {-1, 0, 0.1f},  {-1, 1, 0.1f}, {1, 0, 0.1f},  {1, 0, 0.1f},  {-1, 1, 0.1f}, {1, 1, 0.1f}};
  const Surface offscreen{MakeTarget(128, 128)};
  const Surface shown = UseTarget();
  Render({{D3DRS_LIGHTING, 0}, {D3DRS_ZENABLE, 0}, {D3DRS_CULLMODE, D3DCULL_NONE}});
  device().SetPixelShader(face);
  ASSERT_EQ(device().SetRenderTarget(0, offscreen), Result::Ok);
  Clear(0xFF0000FF);
  Draw(halves, D3DPT_TRIANGLELIST, 4);
  ASSERT_EQ(device().SetRenderTarget(0, shown), Result::Ok);
  Clear(0xFF0000FF);
  Draw(halves, D3DPT_TRIANGLELIST, 4);
  device().SetPixelShader(nullptr);
  // The offscreen picture on the right half, v = 0 at the bottom.
  ASSERT_EQ(device().SetTexture(0, offscreen.texture), Result::Ok);
  Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  auto right = Quad(0, -1, 1, 1, 0.1f);
  for (Vertex& v : right) v.u = v.x > 0 ? 1.0f : 0.0f, v.v = v.y > 0 ? 1.0f : 0.0f;
  DrawQuad(right);
  ExpectAt({{160, 360}}, 0xff0000, 0);
  ExpectAt({{160, 120}}, 0x00ff00, 0);
  ExpectAt({{480, 360}}, 0x00ff00, 0);
  ExpectAt({{480, 120}}, 0xff0000, 0);
  device().ReleaseProgram(face);
}

}  // namespace
}  // namespace mg::gpu
