// The draw path on the GL backend: orientation, winding, vertex colours,
// pixel centres, primitive types, depth, sampler addressing, buffer storage
// and index bounds. Expected pixels follow from the device's documented
// conventions (top row first, clockwise culling, integer pixel centres).

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/gpu_fixture.h"

namespace mg::gpu {
namespace {

using test::NearRgb;
using test::Vertex;

class GpuDrawTest : public test::GpuDrawTest {};

// Clip-space y = +1 is the top row; the D3DCOLOR bytes land in the right
// channels; storage and read-back agree.
TEST_F(GpuDrawTest, ClipSpaceTopIsTheTopRowAndVertexColoursKeepTheirChannels) {
  UseTarget(64, 32);
  Render(D3DRS_LIGHTING, 0);
  Clear(0xFF000000);
  DrawQuad(TopLeft(0.5f, 0xFF102030));
  DrawQuad(BottomRight(0.5f, 0x80C0D0E0));
  SavePng("orientation");
  const auto rgba = ReadTarget();
  EXPECT_EQ(Probe(rgba, 5, 5), (test::Rgba{0x10, 0x20, 0x30, 0xFF}));
  EXPECT_EQ(Probe(rgba, 50, 25), (test::Rgba{0xC0, 0xD0, 0xE0, 0x80}));
  EXPECT_EQ(Probe(rgba, 50, 5), (test::Rgba{0, 0, 0, 0xFF}));
  EXPECT_EQ(Probe(rgba, 5, 25), (test::Rgba{0, 0, 0, 0xFF}));
}

// D3DCULL_CW removes triangles that are clockwise on the screen, on the back
// buffer and on a texture target alike.
TEST_F(GpuDrawTest, CullModesRemoveTrianglesByTheirWindingOnScreen) {
  struct Case {
    uint32_t cull;
    bool clockwise_drawn, counter_clockwise_drawn;
  };
  const Case cases[] = {
      {D3DCULL_NONE, true, true},
      {D3DCULL_CW, false, true},
      {D3DCULL_CCW, true, false},
      {0, true, true},  // unknown: no culling
  };
  // Left: top-left, top-middle, bottom-left (clockwise with y down).
  // Right: the same turn reversed.
  const Vertex tris[] = {
      {-1, 1, 0.5f, 0, 0, -1, 0xFFFF0000}, {0, 1, 0.5f, 0, 0, -1, 0xFFFF0000},
      {-1, -1, 0.5f, 0, 0, -1, 0xFFFF0000}, {0.1f, 1, 0.5f, 0, 0, -1, 0xFF00FF00},
      {0.1f, -1, 0.5f, 0, 0, -1, 0xFF00FF00}, {1, 1, 0.5f, 0, 0, -1, 0xFF00FF00},
  };
  Render(D3DRS_LIGHTING, 0);
  for (const bool back_buffer : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "cull " << c.cull << (back_buffer ? " back buffer" : ""));
      if (back_buffer) {
        target_ = Surface{};
        ASSERT_EQ(device().SetRenderTarget(0, target_), Result::Ok);
      } else {
        UseTarget(64, 64);
      }
      Render(D3DRS_CULLMODE, c.cull);
      Clear(0xFF000000);
      Draw(tris, D3DPT_TRIANGLELIST, 2);
      const uint32_t w = target_.width(), h = target_.height();
      const auto rgba = ReadTarget();
      EXPECT_TRUE(NearRgb(Probe(rgba, w / 16, h / 8), c.clockwise_drawn ? 0xFF0000 : 0, 0));
      EXPECT_TRUE(NearRgb(Probe(rgba, w - w / 16, h / 8), c.counter_clockwise_drawn ? 0x00FF00 : 0, 0));
    }
  }
}

// A full-target pass with texture coordinates offset by half a texel hits
// every texel centre: point and linear filtering both copy bit for bit.
TEST_F(GpuDrawTest, HalfTexelOffsetPassCopiesExactly) {
  constexpr uint32_t kW = 64, kH = 48;
  std::vector<uint32_t> texels(kW * kH);
  uint32_t seed = 12345;
  for (uint32_t& t : texels) t = seed = seed * 1664525u + 1013904223u;
  Texture* source = MakeTexels(kW, kH, texels);
  for (const uint32_t filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
    SCOPED_TRACE(filter);
    UseTarget(kW, kH);
    Render(D3DRS_LIGHTING, 0);
    Render(D3DRS_ZENABLE, 0);
    ASSERT_EQ(device().SetTexture(0, source), Result::Ok);
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Sampler(0, D3DSAMP_MAGFILTER, filter);
    Sampler(0, D3DSAMP_MINFILTER, filter);
    Clear(0);
    auto quad = FullScreen(0.5f);
    for (Vertex& v : quad) {
      v.u += 0.5f / kW;
      v.v += 0.5f / kH;
    }
    DrawQuad(quad);
    const auto rgba = ReadTarget();
    for (uint32_t i = 0; i < kW * kH; ++i) {
      const uint32_t t = texels[i];
      const test::Rgba want{uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t), uint8_t(t >> 24)};
      ASSERT_EQ(Probe(rgba, i % kW, i / kW), want) << "pixel " << i % kW << "," << i / kW;
    }
  }
}

// Every primitive type the device draws, each probed where only it lands.
TEST_F(GpuDrawTest, PrimitiveTypes) {
  // Pixel centre (x, y) of a 32 x 32 target in clip space.
  auto at = [](float x, float y, uint32_t color) {
    return Vertex{(x) / 16.0f - 1.0f, 1.0f - (y) / 16.0f, 0.5f, 0, 0, -1, color};
  };
  struct Case {
    const char* name;
    uint32_t type, primitives;
    std::vector<Vertex> vertices;
    std::vector<std::pair<uint32_t, uint32_t>> lit, dark;
  };
  const uint32_t c = 0xFFFFFFFF;
  const Case cases[] = {
      {"points", D3DPT_POINTLIST, 2, {at(3, 4, c), at(20, 9, c)}, {{3, 4}, {20, 9}}, {{4, 4}, {3, 5}}},
      {"line list", D3DPT_LINELIST, 1, {at(2, 10, c), at(12, 10, c)}, {{2, 10}, {11, 10}}, {{2, 11}, {14, 10}}},
      {"line strip", D3DPT_LINESTRIP, 2, {at(2, 2, c), at(2, 12, c), at(12, 12, c)},
       {{2, 6}, {8, 12}}, {{4, 6}, {8, 14}}},
      {"triangle strip", D3DPT_TRIANGLESTRIP, 2,
       {at(0, 0, c), at(16, 0, c), at(0, 16, c), at(16, 16, c)}, {{2, 2}, {14, 14}}, {{20, 20}}},
      {"triangle fan", D3DPT_TRIANGLEFAN, 2,
       {at(0, 0, c), at(32, 0, c), at(32, 16, c), at(0, 32, c)}, {{30, 2}, {2, 28}}, {{31, 31}}},
  };
  Render(D3DRS_LIGHTING, 0);
  Render(D3DRS_CULLMODE, D3DCULL_NONE);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    UseTarget(32, 32);
    Clear(0xFF000000);
    Draw(k.vertices, k.type, k.primitives);
    const auto rgba = ReadTarget();
    for (auto [x, y] : k.lit) EXPECT_TRUE(NearRgb(Probe(rgba, x, y), 0xFFFFFF, 0)) << x << "," << y;
    for (auto [x, y] : k.dark) EXPECT_TRUE(NearRgb(Probe(rgba, x, y), 0, 0)) << x << "," << y;
  }
}

TEST_F(GpuDrawTest, DepthTestWriteAndFunction) {
  struct Case {
    const char* name;
    uint32_t zenable, zwrite, zfunc;
    uint32_t colour;     // where the second quad (z 0.6) lands on the first (z 0.4)
    float depth;         // depth left there
  };
  const Case cases[] = {
      {"less keeps the nearer", 1, 1, D3DCMP_LESS, 0xFF0000, 0.4f},
      {"greater lets the farther in", 1, 1, D3DCMP_GREATER, 0x00FF00, 0.6f},
      {"no write: depth stays", 1, 0, D3DCMP_GREATER, 0x00FF00, 0.4f},
      {"never", 1, 1, D3DCMP_NEVER, 0xFF0000, 0.4f},
      // ZENABLE FALSE also stops depth writes (cases.md, zwriteenable_test).
      {"disabled: drawn, not written", 0, 1, D3DCMP_LESS, 0x00FF00, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseTarget(16, 16);
    Render(D3DRS_LIGHTING, 0);
    Clear(0xFF000000, 1.0f);
    Render(D3DRS_ZENABLE, c.zenable);
    Render(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    Render(D3DRS_ZWRITEENABLE, 1);
    DrawQuad(FullScreen(0.4f, 0xFFFF0000));
    Render(D3DRS_ZWRITEENABLE, c.zwrite);
    Render(D3DRS_ZFUNC, c.zfunc);
    DrawQuad(FullScreen(0.6f, 0xFF00FF00));
    EXPECT_TRUE(NearRgb(Probe(8, 8), c.colour, 0));
    std::vector<float> depth;
    ASSERT_TRUE(gl().read_depth(16, 16, depth));
    EXPECT_NEAR(depth[8 * 16 + 8], c.depth, 1e-5f);
  }
}

// A 4 x 1 texture of four colours sampled across u = -1..2 with each
// addressing mode (the documented definitions of wrap, mirror, clamp,
// border and mirror once), at twelve pixel centres.
TEST_F(GpuDrawTest, AddressModes) {
  const uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF;
  const uint32_t texels[] = {R, G, B, W};
  Texture* texture = MakeTexels(4, 1, texels);
  struct Case {
    uint32_t mode;
    std::array<uint32_t, 12> colours;  // texels met at u = (i + 0.5) / 4 - 1
  };
  const uint32_t K = 0xFF808080;  // the border colour
  const Case cases[] = {
      {D3DTADDRESS_WRAP, {R, G, B, W, R, G, B, W, R, G, B, W}},
      {D3DTADDRESS_MIRROR, {W, B, G, R, R, G, B, W, W, B, G, R}},
      {D3DTADDRESS_CLAMP, {R, R, R, R, R, G, B, W, W, W, W, W}},
      {D3DTADDRESS_BORDER, {K, K, K, K, R, G, B, W, K, K, K, K}},
      {D3DTADDRESS_MIRRORONCE, {W, B, G, R, R, G, B, W, W, W, W, W}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    UseTarget(12, 1);
    Render(D3DRS_LIGHTING, 0);
    Render(D3DRS_ZENABLE, 0);
    ASSERT_EQ(device().SetTexture(0, texture), Result::Ok);
    Sampler(0, D3DSAMP_ADDRESSU, c.mode);
    Sampler(0, D3DSAMP_BORDERCOLOR, K);
    auto quad = FullScreen(0.5f);
    // u runs -1..2 across the 12 pixels, shifted half a pixel so that
    // pixel i samples u = (i + 0.5) / 4 - 1, a texel centre.
    for (Vertex& v : quad) v.u = (v.x < 0 ? -1.0f : 2.0f) + 0.5f * 3.0f / 12.0f;
    DrawQuad(quad);
    const auto rgba = ReadTarget();
    for (uint32_t i = 0; i < 12; ++i)
      EXPECT_TRUE(NearRgb(Probe(rgba, i, 0), c.colours[i] & 0xFFFFFF, 0)) << "pixel " << i;
  }
}

// SHADEMODE FLAT colours a triangle by its first vertex (cases.md,
// behaviour 19), with the fixed-function vertex side and with a program;
// GOURAUD blends.
TEST_F(GpuDrawTest, FlatShadingTakesTheFirstVertex) {
  const Vertex tri[] = {{-1, 1, 0.5f, 0, 0, -1, 0xFFFF0000}, {1, 1, 0.5f, 0, 0, -1, 0xFF00FF00},
                        {-1, -1, 0.5f, 0, 0, -1, 0xFF0000FF}};
  Program* pass = device().CreateProgram(
      "Pass", ProgramStage::Vertex,
      "void main() { gl_Position = vec4(in_position, 1.0); v_diffuse = in_color; }");
  ASSERT_NE(pass, nullptr);
  UseTarget(16, 16);
  Render({{D3DRS_LIGHTING, 0}, {D3DRS_ZENABLE, 0}, {D3DRS_CULLMODE, D3DCULL_NONE}});
  for (Program* program : {static_cast<Program*>(nullptr), pass}) {
    SCOPED_TRACE(program ? "program" : "fixed function");
    device().SetVertexShader(program);
    Render(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    Clear(0xFF000000);
    Draw(tri, D3DPT_TRIANGLELIST, 1);
    // Near the green and the blue corner alike: the first vertex's red.
    EXPECT_TRUE(NearRgb(Probe(12, 1), 0xFF0000, 0));
    EXPECT_TRUE(NearRgb(Probe(1, 12), 0xFF0000, 0));
    Render(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    Clear(0xFF000000);
    Draw(tri, D3DPT_TRIANGLELIST, 1);
    // At clip (0.5, 0.875) the weights are 0.1875, 0.75, 0.0625.
    EXPECT_TRUE(NearRgb(Probe(12, 1), 0x30BF10, 1));
  }
  device().SetVertexShader(nullptr);
  device().ReleaseProgram(pass);
}

// The colour-write mask keeps masked channels; separate alpha blending
// gives alpha its own factors; fill mode WIREFRAME leaves the inside.
TEST_F(GpuDrawTest, WriteMaskSeparateAlphaAndFillMode) {
  UseTarget(16, 16);
  Render({{D3DRS_LIGHTING, 0}, {D3DRS_ZENABLE, 0}, {D3DRS_COLORWRITEENABLE,
           D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_ALPHA}});
  Clear(0x20406080);
  DrawQuad(FullScreen(0.5f, 0xF0C0B0A0));
  EXPECT_EQ(Probe(8, 8), (test::Rgba{0xC0, 0x60, 0x80, 0xF0}));  // clear: 0x40, 0x60, 0x80, 0x20

  Render({{D3DRS_COLORWRITEENABLE, 0xF}, {D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_SRCBLEND, D3DBLEND_ONE},
          {D3DRS_DESTBLEND, D3DBLEND_ZERO}, {D3DRS_SEPARATEALPHABLENDENABLE, 1},
          {D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO}, {D3DRS_DESTBLENDALPHA, D3DBLEND_ONE}});
  Clear(0x20406080);
  DrawQuad(FullScreen(0.5f, 0xF0C0B0A0));
  EXPECT_EQ(Probe(8, 8), (test::Rgba{0xC0, 0xB0, 0xA0, 0x20}));  // colour replaced, alpha kept

  Render({{D3DRS_ALPHABLENDENABLE, 0}, {D3DRS_FILLMODE, D3DFILL_WIREFRAME}, {D3DRS_CULLMODE, D3DCULL_NONE}});
  Clear(0xFF000000);
  DrawQuad(Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0xFFFFFFFF));
  const auto rgba = ReadTarget();
  EXPECT_TRUE(NearRgb(Probe(rgba, 4, 8), 0xFFFFFF, 0));  // the left edge, column 4
  EXPECT_TRUE(NearRgb(Probe(rgba, 6, 10), 0, 0));         // inside, off the diagonal
}

// Mip selection: MIPFILTER NONE uses level 0; with mips, a LOD bias of +1
// picks level 1 where level 0 maps 1:1.
TEST_F(GpuDrawTest, MipFilterAndLodBias) {
  Texture* texture = MakeTexture({.width = 16, .height = 16, .levels = 2});
  const std::vector<uint32_t> red(16 * 16, 0xFFFF0000), green(8 * 8, 0xFF00FF00);
  ASSERT_EQ(device().WriteTextureLevel(texture, 0, red.data(), 16), Result::Ok);
  ASSERT_EQ(device().WriteTextureLevel(texture, 1, green.data(), 8), Result::Ok);
  struct Case {
    uint32_t mip;
    float bias;
    uint32_t rgb;
  };
  UseTarget(16, 16);
  Render({{D3DRS_LIGHTING, 0}, {D3DRS_ZENABLE, 0}});
  ASSERT_EQ(device().SetTexture(0, texture), Result::Ok);
  for (const Case& c : {Case{D3DTEXF_NONE, 1.0f, 0xFF0000}, Case{D3DTEXF_POINT, 0.0f, 0xFF0000},
                        Case{D3DTEXF_POINT, 1.0f, 0x00FF00}}) {
    SCOPED_TRACE(::testing::Message() << "mip " << c.mip << " bias " << c.bias);
    Sampler(0, D3DSAMP_MIPFILTER, c.mip);
    Sampler(0, D3DSAMP_MIPMAPLODBIAS, test::Bits(c.bias));
    Clear(0);
    DrawQuad(FullScreen(0.5f));
    EXPECT_TRUE(NearRgb(Probe(8, 8), c.rgb, 0));
  }
}

// What a stage samples: texels written with a pitch wider than the level,
// a texture never written (its zeroed storage), and the depth texture (its
// depth in red).
TEST_F(GpuDrawTest, SampledContentOfTexturesAndTheDepthTexture) {
  Render({{D3DRS_LIGHTING, 0}, {D3DRS_ZENABLE, 0}, {D3DRS_ZWRITEENABLE, 0}});
  Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  Stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  // 2 x 2 texels in rows of 3 (the third texel of each row is padding).
  const uint32_t pitched[] = {0xFF112233, 0xFF445566, 0xDEADBEEF, 0x80778899, 0xFFAABBCC, 0xDEADBEEF};
  Texture* texels = MakeTexture({.width = 2, .height = 2, .levels = 1});
  ASSERT_EQ(device().WriteTextureLevel(texels, 0, pitched, 3), Result::Ok);
  UseTarget(2, 2);
  ASSERT_EQ(device().SetTexture(0, texels), Result::Ok);
  Clear(0xFFFFFFFF);
  auto quad = FullScreen(0.5f);
  for (Vertex& v : quad) v.u += 0.25f, v.v += 0.25f;  // texel centres at pixel centres
  DrawQuad(quad);
  auto rgba = ReadTarget();
  EXPECT_EQ(Probe(rgba, 0, 0), (test::Rgba{0x11, 0x22, 0x33, 0xFF}));
  EXPECT_EQ(Probe(rgba, 1, 0), (test::Rgba{0x44, 0x55, 0x66, 0xFF}));
  EXPECT_EQ(Probe(rgba, 0, 1), (test::Rgba{0x77, 0x88, 0x99, 0x80}));
  EXPECT_EQ(Probe(rgba, 1, 1), (test::Rgba{0xAA, 0xBB, 0xCC, 0xFF}));

  ASSERT_EQ(device().SetTexture(0, MakeTexture({.width = 8, .height = 8})), Result::Ok);
  Clear(0xFFFFFFFF);
  DrawQuad(quad);
  EXPECT_EQ(Probe(0, 0), (test::Rgba{0, 0, 0, 0}));

  // Depth 0.25 on the left column, 0.75 on the right, sampled into a
  // float target so the value survives.
  UseTarget(2, 2, TextureFormat::A32B32G32R32F);
  ASSERT_EQ(device().SetViewport({0, 0, 1, 2, 0, 1}), Result::Ok);
  ASSERT_EQ(device().Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.25f, 0), Result::Ok);
  ASSERT_EQ(device().SetViewport({1, 0, 1, 2, 0, 1}), Result::Ok);
  ASSERT_EQ(device().Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.75f, 0), Result::Ok);
  ASSERT_EQ(device().SetViewport({0, 0, 2, 2, 0, 1}), Result::Ok);
  ASSERT_EQ(device().SetTexture(0, device().depth_texture()), Result::Ok);
  ASSERT_EQ(device().Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0), Result::Ok);
  // The 2 x 2 corner of the 2048 x 2048 depth texture, texel centres.
  for (Vertex& v : quad) {
    v.u = (v.x < 0 ? 0.0f : 2.0f) / 2048 + 0.5f / 2048;
    v.v = (v.y > 0 ? 0.0f : 2.0f) / 2048 + 0.5f / 2048;
  }
  DrawQuad(quad);
  rgba = ReadTarget();
  EXPECT_NEAR(Probe(rgba, 0, 0)[0], 0.25 * 255, 1);
  EXPECT_NEAR(Probe(rgba, 1, 1)[0], 0.75 * 255, 1);
}

// The whole chain with the show's own perspective matrix (a left-handed
// projection, w = eye z): a sphere at z = 3 built as the show's grids are
// (rows top to bottom, triangles (a, a+1, b+1), (a, b+1, b)), which makes
// its near side clockwise on screen, so the default CCW culling keeps it;
// lit from the left by a directional light.
TEST_F(GpuDrawTest, LitSphereThroughTheShowsProjection) {
  constexpr int kRows = 24, kColumns = 32;
  constexpr float kPi = 3.14159265f;
  std::vector<Vertex> vertices;
  for (int r = 0; r <= kRows; ++r)
    for (int c = 0; c <= kColumns; ++c) {
      const float theta = kPi * float(r) / kRows, phi = 2 * kPi * float(c) / kColumns;
      const float nx = std::sin(theta) * std::sin(phi), ny = std::cos(theta),
                  nz = -std::sin(theta) * std::cos(phi);
      vertices.push_back({nx, ny, 3 + nz, nx, ny, nz, 0xFFFFFFFF});
    }
  std::vector<uint32_t> indices;
  for (uint32_t r = 0; r < kRows; ++r)
    for (uint32_t c = 0; c < kColumns; ++c) {
      const uint32_t a = r * (kColumns + 1) + c, b = a + kColumns + 1;
      indices.insert(indices.end(), {a, a + 1, b + 1, a, b + 1, b});
    }
  Matrix projection{};  // the show's projection mode 1 (square targets)
  projection.m[0][0] = 1;
  projection.m[1][1] = 1;
  projection.m[2][2] = 1.0012515783309937f;
  projection.m[2][3] = 1;
  projection.m[3][2] = -0.015634771436452866f;
  UseTarget(128, 128);
  ASSERT_EQ(device().SetTransform(D3DTS_PROJECTION, projection), Result::Ok);
  Light light;
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1, 0.8f, 0.6f, 1};
  light.Direction = {1, -0.5f, 0.5f};  // travelling right, down and away
  ASSERT_EQ(device().SetLight(0, light), Result::Ok);
  ASSERT_EQ(device().LightEnable(0, true), Result::Ok);
  Render(D3DRS_AMBIENT, 0xFF202020);
  Material material;
  material.Ambient = {1, 1, 1, 1};
  ASSERT_EQ(device().SetMaterial(material), Result::Ok);
  Clear(0xFF000040);
  DrawIndexed(vertices, indices, D3DPT_TRIANGLELIST, uint32_t(indices.size() / 3));
  SavePng("lit_sphere");
  const auto rgba = ReadTarget();
  // Radius 1 at distance 3: about 1/3 of the half-width, 21 pixels.
  const test::Rgba centre = Probe(rgba, 64, 64), upper_left = Probe(rgba, 52, 52),
                   lower_right = Probe(rgba, 76, 76);
  EXPECT_TRUE(NearRgb(Probe(rgba, 2, 2), 0x000040, 0));
  EXPECT_TRUE(NearRgb(Probe(rgba, 64, 40), 0x000040, 0));   // above the sphere
  EXPECT_TRUE(NearRgb(Probe(rgba, 64, 88), 0x000040, 0));   // below it
  EXPECT_GT(upper_left[0], centre[0]);
  EXPECT_GT(centre[0], lower_right[0]);
  EXPECT_GT(upper_left[0], upper_left[2]);  // the light's warm colour
}

// Storage grows with what is written and drawn, never to the capacity of a
// mesh slot up front; indices that point past the declared vertex range are
// still inside the storage.
TEST_F(GpuDrawTest, BufferStorageGrowsOnDemandAndCoversEveryIndex) {
  constexpr uint32_t kSlotVertexBytes = 9734400, kSlotIndexBytes = 6489600;
  Buffer* vb = device().CreateVertexBuffer(kSlotVertexBytes);
  Buffer* ib = device().CreateIndexBuffer(kSlotIndexBytes);
  EXPECT_EQ(vb->backend_size, 0u);
  EXPECT_EQ(ib->backend_size, 0u);

  const auto quad = FullScreen(0.5f, 0xFF00FF00);
  ASSERT_EQ(device().WriteBuffer(vb, 0, quad.data(), sizeof quad), Result::Ok);
  // The draw declares four vertices, but an index names vertex 5000.
  const uint32_t indices[] = {0, 1, 2, 2, 3, 5000};
  ASSERT_EQ(device().WriteBuffer(ib, 0, indices, sizeof indices), Result::Ok);
  EXPECT_LT(vb->backend_size, kSlotVertexBytes / 8);
  EXPECT_LT(ib->backend_size, kSlotIndexBytes / 8);

  UseTarget(16, 16);
  Render(D3DRS_LIGHTING, 0);
  Clear(0xFF000000);
  ASSERT_EQ(device().SetStreamSource(0, vb, 0, sizeof(Vertex)), Result::Ok);
  ASSERT_EQ(device().SetIndices(ib), Result::Ok);
  ASSERT_EQ(device().BeginScene(), Result::Ok);
  ASSERT_EQ(device().DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), Result::Ok);
  ASSERT_EQ(device().EndScene(), Result::Ok);
  EXPECT_GE(vb->backend_size, 5001u * sizeof(Vertex));
  EXPECT_LE(vb->backend_size, kSlotVertexBytes);
  // The first triangle is whole; the second ends on a zeroed vertex.
  EXPECT_TRUE(NearRgb(Probe(2, 2), 0x00FF00, 0));

  // An index past the vertex buffer's capacity, or below zero with a
  // negative base vertex, would read outside it: the draw is not made.
  Buffer* small = device().CreateVertexBuffer(64 * sizeof(Vertex));
  ASSERT_EQ(device().WriteBuffer(small, 0, quad.data(), sizeof quad), Result::Ok);
  ASSERT_EQ(device().SetStreamSource(0, small, 0, sizeof(Vertex)), Result::Ok);
  struct Bad {
    uint32_t index;
    int32_t base;
  };
  for (const Bad bad : {Bad{64, 0}, Bad{1u << 30, 0}, Bad{0, -1}}) {
    SCOPED_TRACE(::testing::Message() << bad.index << " base " << bad.base);
    const uint32_t tri[] = {bad.index, 2, 3};
    ASSERT_EQ(device().WriteBuffer(ib, 64, tri, sizeof tri), Result::Ok);
    const uint64_t refused = gl().refused_draws();
    Clear(0xFF000000);
    ASSERT_EQ(device().BeginScene(), Result::Ok);
    // Declared range 1..3: valid for the device with either base.
    ASSERT_EQ(device().DrawIndexedPrimitive(D3DPT_TRIANGLELIST, bad.base, 1 - bad.base, 3, 16, 1),
              Result::Ok);
    ASSERT_EQ(device().EndScene(), Result::Ok);
    EXPECT_EQ(gl().refused_draws(), refused + 1);
    EXPECT_TRUE(NearRgb(Probe(2, 2), 0, 0));
    EXPECT_LE(small->backend_size, small->capacity());
  }
  // A stride shorter than the vertex would read past the last one.
  ASSERT_EQ(device().SetStreamSource(0, small, 0, 32), Result::Ok);
  const uint64_t refused = gl().refused_draws();
  ASSERT_EQ(device().BeginScene(), Result::Ok);
  ASSERT_EQ(device().DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), Result::Ok);
  ASSERT_EQ(device().EndScene(), Result::Ok);
  EXPECT_EQ(gl().refused_draws(), refused + 1);
  ASSERT_EQ(device().SetStreamSource(0, vb, 0, sizeof(Vertex)), Result::Ok);

  // A later write keeps what the grown storage held before.
  const Vertex far{0, 0, 0, 0, 0, 0, 0xFFFFFFFF};
  ASSERT_EQ(device().WriteBuffer(vb, 6000 * sizeof(Vertex), &far, sizeof far), Result::Ok);
  Clear(0xFF000000);
  ASSERT_EQ(device().BeginScene(), Result::Ok);
  ASSERT_EQ(device().DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), Result::Ok);
  ASSERT_EQ(device().EndScene(), Result::Ok);
  EXPECT_TRUE(NearRgb(Probe(2, 2), 0x00FF00, 0));
}

}  // namespace
}  // namespace mg::gpu
