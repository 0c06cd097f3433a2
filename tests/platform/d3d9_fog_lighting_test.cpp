// Reference cases of cases.md, features 1 (fog) and 2 (lighting and
// material sources), on the device's one vertex format (0x152: position,
// normal, diffuse, one 2D coordinate; no specular colour, no pretransformed
// vertices). A 640 x 480 target stands in for the cases' back buffer.
//
// Not ported:
// | case                              | why                                                   |
// |-----------------------------------|-------------------------------------------------------|
// | fog_test.3, fog_test.4            | pretransformed (XYZRHW) vertices                      |
// | fog_test.5 (pretransformed quad)  | the same; its transformed quads are ported            |
// | test_negative_fixedfunction_fog.1 | pretransformed vertices                               |
// | test_table_fog_zw.1               | pretransformed vertices (z and rhw)                   |
// | test_fog_interpolation.1 a        | needs a specular alpha that differs per vertex        |
// | test_fog.1, test_fog.2            | XYZW input, specular colour and DEPTHBIAS (none here) |
// | test_fog.3 a (RHW)                | pretransformed vertices; b and c are ported           |
// | fog_with_shader_test.1 e (table)  | ported; the "hardware dependent" rows are left out    |
// | lighting_test.2 d                 | a non-affine world matrix whose black result the      |
// |                                   | source does not explain; we light it                  |
// | test_color_vertex.1 b-f, .2       | need a specular vertex colour (COLOR2)                |
// | test_color_vertex.3 d             | a vertex without colours (ours always has one)        |

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/gpu_fixture.h"

namespace mg::gpu {
namespace {

using test::Bits;
using test::NearRgb;
using test::Vertex;
using Verts = std::array<Vertex, 4>;

// One probe: the pixel to read, the colour expected there as 0xRRGGBB, and the tolerance handed to
// NearRgb. Alpha is not compared.
struct Want {
  uint32_t x, y, rgb;
  int tolerance;
};

class D3d9CasesTest : public test::GpuDrawTest {
 protected:
  // GTEST_SKIP and fatal assertions leave only the function they occur in, so the base SetUp can
  // return here after a skip or a failure. The check keeps UseTarget from running on a device that
  // did not come up.
  void SetUp() override {
    test::GpuDrawTest::SetUp();
    if (IsSkipped() || HasFailure()) return;
    UseTarget();
  }
  // Reads the target back once and checks each probe against that copy. EXPECT rather than ASSERT
  // lets one run report each wrong pixel of a case.
  void ExpectProbes(std::span<const Want> probes) {
    const auto rgba = ReadTarget();
    for (const Want& p : probes)
      EXPECT_TRUE(NearRgb(Probe(rgba, p.x, p.y), p.rgb, p.tolerance)) << "at " << p.x << "," << p.y;
  }
  // A fullscreen quad whose z runs from z_left at x = -1 to z_right at x = +1.
  static Verts ZRamp(float z_left, float z_right, uint32_t color) {
    Verts q = FullScreen(0, color);
    // Corners are told apart by the sign of x alone, so after interpolation the depth at x = 0 is
    // the mean of the two ends.
    for (Vertex& v : q) v.z = v.x < 0 ? z_left : z_right;
    return q;
  }
};

// Vectors are rows multiplied from the left, so the offsets sit in row 3: Translation(0, 0, -0.5)
// turns z = 1.5 into 1.0. Transposing the matrix would change w instead of moving the point.
Matrix Translation(float x, float y, float z) {
  Matrix m = Matrix::Identity();
  m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
  return m;
}

// --- Feature 1: fog --------------------------------------------------------

struct FogCase {
  const char* id;
  // Applied on top of freshly reset state, so what a case does not list has its device default,
  // such as fog start 0, fog end 1 and density 1.
  std::vector<test::StateValue> states;
  // Drawn in this order after a single clear.
  std::vector<Verts> quads;
  std::vector<Want> probes;
  uint32_t clear;
  Matrix world = Matrix::Identity();
  Matrix projection = Matrix::Identity();
};

TEST_F(D3d9CasesTest, FixedFunctionFog) {
  const uint32_t kRed = 0xFFFF0000, kBlue = 0x000000FF;
  const float z01 = 0.1f;
  Matrix offset_z = Matrix::Identity();
  offset_z.m[3][2] = -1;  // clip z = z - 1
  Matrix flat_z = Matrix::Identity();
  flat_z.m[2][2] = 0;  // clip z = 0
  const std::vector<test::StateValue> base = {
      {D3DRS_ZENABLE, 0}, {D3DRS_LIGHTING, 0}, {D3DRS_FOGENABLE, 1}, {D3DRS_FOGCOLOR, 0xFF00FF00}};
  // Returns a copy of base with the extra states appended, so no case alters the list that the
  // others start from.
  auto with = [&](std::initializer_list<test::StateValue> more) {
    std::vector<test::StateValue> s = base;
    s.insert(s.end(), more);
    return s;
  };
  // Linear fog gives f = (end - d) / (end - start), clamped to 0..1, and the pixel is f x colour +
  // (1 - f) x fog colour. In fog_test.6 start 0.8 lies beyond end 0.2: z = 0.4 gives -0.2 / -0.6 =
  // 0.333, hence 0x00AA55, while z = 0.1 clamps to full fog and z = 0.9 to none. In fog_test.8 the
  // projection undoes the world offset; table fog sees depth 0.1 and gives 0xE51900, where the eye
  // depth of 1.1 would give pure fog.
  const FogCase cases[] = {
      // Both modes NONE: the factor is the specular alpha, which our
      // vertices (no specular colour) give as 1.
      {"fog_test.1", with({}), {BottomLeft(z01, kRed)}, {{160, 360, 0xFF0000, 0}}, 0xFFFF00FF},
      {"fog_test.2", with({{D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR}}), {TopLeft(1.0f, kRed)},
       {{160, 120, 0x00FF00, 1}}, 0xFFFF00FF},
      {"fog_test.5 (transformed quads)",
       with({{D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR}, {D3DRS_FOGSTART, Bits(512)}, {D3DRS_FOGEND, Bits(512)}}),
       {BottomLeft(z01, kRed), TopLeft(1.0f, kRed)},
       {{160, 360, 0x00FF00, 1}, {160, 120, 0x00FF00, 1}}, 0xFF0000FF},
      {"fog_test.6",
       with({{D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR}, {D3DRS_FOGSTART, Bits(0.8f)}, {D3DRS_FOGEND, Bits(0.2f)}}),
       {BottomLeft(0.1f, kBlue), BottomRight(0.9f, kBlue), TopRight(0.4f, kBlue), TopLeft(0.7f, kBlue)},
       {{160, 360, 0x00FF00, 1}, {160, 120, 0x002BD4, 2}, {480, 120, 0x00AA55, 2}, {480, 360, 0x0000FF, 0}},
       0xFFFF0000},
      {"fog_test.7", with({{D3DRS_FOGTABLEMODE, D3DFOG_LINEAR}}),
       {BottomLeft(0.5f, kRed), TopLeft(1.5f, kRed)},
       {{160, 360, 0xFF0000, 4}, {160, 120, 0x00FF00, 1}}, 0xFFFF00FF, Translation(0, 0, -0.5f)},
      {"fog_test.8", with({{D3DRS_FOGTABLEMODE, D3DFOG_LINEAR}}),
       {BottomLeft(0.1f, kRed), TopLeft(1.0f, kRed)},
       {{160, 360, 0xE51900, 4}, {160, 120, 0x00FF00, 1}}, 0xFFFF00FF, Translation(0, 0, 1), offset_z},
      {"fog_test.9 a: table fog ignores range",
       with({{D3DRS_RANGEFOGENABLE, 1}, {D3DRS_FOGSTART, Bits(0.75f)}, {D3DRS_FOGEND, Bits(0.75001f)},
             {D3DRS_FOGTABLEMODE, D3DFOG_LINEAR}}),
       {FullScreen(0.5f, kRed)},
       {{10, 10, 0xFF0000, 0}, {630, 10, 0xFF0000, 0}, {10, 470, 0xFF0000, 0}, {630, 470, 0xFF0000, 0}},
       0xFFFF00FF},
      {"fog_test.9 b: vertex range fog",
       with({{D3DRS_RANGEFOGENABLE, 1}, {D3DRS_FOGSTART, Bits(0.75f)}, {D3DRS_FOGEND, Bits(0.75001f)},
             {D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR}}),
       {FullScreen(0.5f, kRed)},
       {{10, 10, 0x00FF00, 1}, {630, 10, 0x00FF00, 1}, {10, 470, 0x00FF00, 1}, {630, 470, 0x00FF00, 1}},
       0xFFFF00FF},
      {"fog_special_test.1 a: vertex fog, start == end",
       {{D3DRS_LIGHTING, 0}, {D3DRS_FOGENABLE, 1}, {D3DRS_FOGCOLOR, 0xFFFF0000},
        {D3DRS_FOGSTART, Bits(0.5f)}, {D3DRS_FOGEND, Bits(0.5f)}, {D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR}},
       {ZRamp(0, 1, 0xFF00FF00)}, {{310, 240, 0xFF0000, 1}, {330, 240, 0xFF0000, 1}}, 0xFF0000FF},
      {"fog_special_test.1 b: table fog, start == end",
       {{D3DRS_LIGHTING, 0}, {D3DRS_FOGENABLE, 1}, {D3DRS_FOGCOLOR, 0xFFFF0000},
        {D3DRS_FOGSTART, Bits(0.5f)}, {D3DRS_FOGEND, Bits(0.5f)}, {D3DRS_FOGTABLEMODE, D3DFOG_LINEAR}},
       {ZRamp(0, 1, 0xFF00FF00)}, {{310, 240, 0x00FF00, 1}, {330, 240, 0xFF0000, 1}}, 0xFF0000FF},
  };
  // The two fog_test.9 cases share one quad at z = 0.5. Depth 0.5 is nearer than start 0.75, so
  // table fog leaves it red, but a corner is sqrt(1 + 1 + 0.25) = 1.5 from the eye, so vertex
  // range fog covers it. With start == end, vertex fog covers both sides of the ramp, while table
  // fog switches at 0.5: x = 310 has z of about 0.485 and stays clear, x = 330 has about 0.516 and
  // is fogged.
  for (const FogCase& c : cases) {
    SCOPED_TRACE(c.id);
    // Must come before the case's states. fog_test.7, for instance, names only the table mode and
    // would otherwise inherit the reversed 0.8 to 0.2 range of fog_test.6.
    device().ResetState();
    UseTarget();
    Render(c.states);
    ASSERT_EQ(device().SetTransform(D3DTS_WORLD, c.world), Result::Ok);
    ASSERT_EQ(device().SetTransform(D3DTS_PROJECTION, c.projection), Result::Ok);
    // Each case's clear colour differs from the colours it expects, so a quad that was not drawn
    // cannot pass.
    Clear(c.clear);
    for (const Verts& q : c.quads) DrawQuad(q);
    ExpectProbes(c.probes);
  }
  // Saves whatever the last case left in the target, so the name is right only while
  // fog_special_test.1 b ends the table.
  SavePng("fog_special_b");

  // test_negative_fixedfunction_fog.2: |eye z| goes into the formula.
  struct Negative {
    const char* id;
    uint32_t mode;
    float start, end;
    uint32_t rgb;
  };
  // The eye depth is -0.5 and enters as 0.5. Case a: (1 - 0.5) / 1 = 0.5, an even mix of red and
  // green. Case b: (0 - 0.5) / (0 + 1) is negative and clamps to full fog; the signed depth would
  // have given 0.5. Case c: exp(-0.5) = 0.607, so red is 0x9B. Start and end play no part in c.
  for (const Negative& n : {Negative{"a linear 0..1", D3DFOG_LINEAR, 0, 1, 0x808000},
                            Negative{"b linear -1..0", D3DFOG_LINEAR, -1, 0, 0x00FF00},
                            Negative{"c exp", D3DFOG_EXP, 0, 1, 0x9B6400}}) {
    SCOPED_TRACE(std::string("test_negative_fixedfunction_fog.2 ") + n.id);
    device().ResetState();
    UseTarget();
    Render({{D3DRS_LIGHTING, 0}, {D3DRS_ZENABLE, 0}, {D3DRS_FOGENABLE, 1}, {D3DRS_FOGCOLOR, 0x0000FF00},
            {D3DRS_FOGVERTEXMODE, n.mode}, {D3DRS_FOGSTART, Bits(n.start)}, {D3DRS_FOGEND, Bits(n.end)}});
    // The quad lies at z = -0.5, outside the 0 <= z <= w clip range. Flattening clip z to 0 keeps
    // it visible, while the eye depth that vertex fog uses is still -0.5.
    ASSERT_EQ(device().SetTransform(D3DTS_PROJECTION, flat_z), Result::Ok);
    Clear(0x000000FF);
    DrawQuad(FullScreen(-0.5f, kRed));
    const Want probe{320, 240, n.rgb, 2};
    ExpectProbes({&probe, 1});
  }
}

// test_fog_interpolation.1 b-d: the factor is interpolated between
// vertices (vertex fog) or computed per pixel (table fog, which wins).
TEST_F(D3d9CasesTest, FogFactorInterpolationAndTablePrecedence) {
  struct Case {
    const char* id;
    uint32_t vertex_mode, table_mode;
    // Expected colour at z of about 0.5 with density 5. Vertex fog averages the factors of the two
    // ends, (1 + exp(-5)) / 2 = 0.503, which leaves blue at 0x80. Table fog evaluates exp(-2.5) =
    // 0.082 at the pixel, which leaves blue at 0x15.
    uint32_t middle;
  };
  const Case cases[] = {
      {"b vertex exp", D3DFOG_EXP, D3DFOG_NONE, 0x007F80},
      {"c table exp", D3DFOG_NONE, D3DFOG_EXP, 0x00EA15},
      {"d both: table wins", D3DFOG_EXP, D3DFOG_EXP, 0x00EA15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    device().ResetState();
    UseTarget();
    // Flat shading stops the interpolation of colours but must not stop that of the fog factor:
    // case b still expects the halfway value in the middle.
    Render({{D3DRS_LIGHTING, 0}, {D3DRS_ZENABLE, 0}, {D3DRS_FOGENABLE, 1}, {D3DRS_FOGCOLOR, 0x0000FF00},
            {D3DRS_FOGDENSITY, Bits(5.0f)}, {D3DRS_TEXTUREFACTOR, 0x000000FF},
            {D3DRS_FOGVERTEXMODE, c.vertex_mode}, {D3DRS_FOGTABLEMODE, c.table_mode},
            {D3DRS_SHADEMODE, D3DSHADE_FLAT}});
    // The stage outputs the blue texture factor, so the red of the vertices must not appear in any
    // probe.
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    Clear(0x00808080);
    DrawQuad(ZRamp(0, 1, 0xFFFF0000));
    const Want probes[] = {{0, 240, 0x0000FF, 2}, {320, 240, c.middle, 2}, {639, 240, 0x00FD02, 2}};
    ExpectProbes(probes);
  }
}

// test_fog.3 b and c: with a projection that is not affine, table fog runs
// on W: the fixed-function output w (the input has no W), or the w a
// vertex program writes. A float target, read back as bytes; the green
// channel is the fog amount 1 - f.
TEST_F(D3d9CasesTest, TableFogUsesWWithANonAffineProjection) {
  struct Case {
    const char* id;
    uint32_t mode;
    float program_w;  // 0: fixed-function vertices
    // Expected 1 - f at the centre. The fixed-function w is 2 x 1.01 = 2.02, so linear fog over
    // 0..10 gives 0.202, exp gives 1 - exp(-2.02) = 0.8673 and exp2 gives 1 - exp(-4.0804) =
    // 0.9831. With a program's w of 0.5, linear gives 0.05.
    float amount;
  };
  const Case cases[] = {
      {"b-linear", D3DFOG_LINEAR, 0, 0.2020f}, {"b-exp", D3DFOG_EXP, 0, 0.8673f},
      {"b-exp2", D3DFOG_EXP2, 0, 0.9831f},     {"c-linear w 0.5", D3DFOG_LINEAR, 0.5f, 0.05f},
      {"c-exp w 0.9", D3DFOG_EXP, 0.9f, 0.5934f}, {"c-exp2 w 0.5", D3DFOG_EXP2, 0.5f, 0.2212f},
  };
  // Position and w are both scaled by c[0].x, so the perspective divide restores the original
  // position. The quad still fills the target and only the w seen by fog changes.
  Program* vs = device().CreateProgram(
      "PassW", ProgramStage::Vertex,
      "void main() { gl_Position = vec4(in_position * c[0].x, c[0].x); v_diffuse = in_color; }");
  ASSERT_NE(vs, nullptr);
  Matrix view = Matrix::Identity();
  // The view sets w to 2 and z to 3 x 0.2 = 0.6, so fog run on depth would give amounts clearly
  // different from fog run on w.
  view.m[2][2] = 3, view.m[3][3] = 2;
  Matrix projection = Matrix::Identity();
  // This entry makes the projection non-affine, which is what selects w. The divide by 2.02 also
  // shrinks the fixed-function quad to about half the target's width and height, so only a probe
  // near the centre is sure to hit it.
  projection.m[3][3] = 1.01f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    device().ResetState();
    UseTarget(640, 480, TextureFormat::A32B32G32R32F);
    Render({{D3DRS_LIGHTING, 0}, {D3DRS_FOGENABLE, 1}, {D3DRS_FOGCOLOR, 0xFF00FFFF},
            {D3DRS_FOGSTART, Bits(0)}, {D3DRS_FOGEND, Bits(10)}, {D3DRS_FOGTABLEMODE, c.mode}});
    ASSERT_EQ(device().SetTransform(D3DTS_VIEW, view), Result::Ok);
    ASSERT_EQ(device().SetTransform(D3DTS_PROJECTION, projection), Result::Ok);
    if (c.program_w != 0) {
      const float w[4] = {c.program_w, 0, 0, 0};
      device().SetVertexShaderConstantF(0, w, 1);
      device().SetVertexShader(vs);
    }
    Clear(0xFFFF0000);
    DrawQuad(FullScreen(0.2f, 0xFF0000FF));
    // Quad blue and fog cyan share a full blue channel and differ only in green, so green alone
    // carries the amount: 0.2020 x 255 rounds to 52, and the probe expects 0x34FF.
    const uint32_t g = uint32_t(std::lround(c.amount * 255));
    const Want probe{320, 240, g << 8 | 0xFF, 1};
    ExpectProbes({&probe, 1});
  }
  // Unbound before the release, so the device does not keep a released program as its current one.
  device().SetVertexShader(nullptr);
  device().ReleaseProgram(vs);
}

// fog_with_shader_test.1: which fog source wins with and without vertex
// and pixel programs, over eleven depths.
TEST_F(D3d9CasesTest, FogWithPrograms) {
  using Sequence = std::array<uint32_t, 11>;
  // Linear fog from 0.1 to 0.9. Frame 2 has z = 0.2006, so f = 0.6994 / 0.8 = 0.874 and red is
  // 0xDF.
  const Sequence kLin = {0xff0000, 0xff0000, 0xdf2000, 0xbf4000, 0x9f6000, 0x7f8000,
                         0x5fa000, 0x40bf00, 0x20df00, 0x00ff00, 0x00ff00};
  // The factor the fog program writes, (z - 0.9) x -1.25, is the same line as kLin. It runs from
  // about 1.12 down to -0.12, so the first and last frames also need the device to clamp it.
  const Sequence kFoggy = {0xff0000, 0xfe0100, 0xde2100, 0xbf4000, 0x9f6000, 0x7f8000,
                           0x5fa000, 0x3fc000, 0x1fe000, 0x00ff00, 0x00ff00};
  // exp(-z) at the default density of 1: frame 5 has z = 0.5, f = 0.607 and red 0x9B.
  const Sequence kExp = {0xff0000, 0xe71800, 0xd12e00, 0xbd4200, 0xab5400, 0x9b6400,
                         0x8d7200, 0x7f8000, 0x738c00, 0x689700, 0x5ea100};
  // exp(-z x z) at density 1: frame 5 gives exp(-0.25) = 0.779 and red 0xC7. It meets kExp in the
  // last frame, where z is almost 1.
  const Sequence kExp2 = {0xfd0200, 0xf50200, 0xf50a00, 0xe91600, 0xd92600, 0xc73800,
                          0xb24d00, 0x9c6300, 0x867900, 0x728d00, 0x5ea100};
  // A vertex program that writes no fog, with no table mode set, must give factor 0, that is pure
  // fog colour at each depth.
  Sequence kAllFog;
  kAllFog.fill(0x00ff00);
  enum Vs { kNoVs, kPlainVs, kFogVs };
  struct Case {
    const char* id;
    Vs vs;
    bool ps;
    uint32_t table, vertex;
    // Refers to one of the sequences above, which therefore have to outlive the table.
    const Sequence& want;
  };
  // The rows fix the precedence: a table mode wins over everything else; without one, a vertex
  // program's own fog output counts and the vertex mode is ignored (both g rows expect kFoggy
  // under LINEAR and EXP2); the vertex mode counts only for fixed-function vertices. A pixel
  // program changes none of this.
  const Case cases[] = {
      {"a table linear", kNoVs, true, D3DFOG_LINEAR, D3DFOG_EXP, kLin},
      {"b vertex linear", kNoVs, true, D3DFOG_NONE, D3DFOG_LINEAR, kLin},
      {"c plain vs, no fog output", kPlainVs, false, D3DFOG_NONE, D3DFOG_NONE, kAllFog},
      {"d plain vs, table linear", kPlainVs, false, D3DFOG_LINEAR, D3DFOG_NONE, kLin},
      {"f1 plain vs + ps, table exp", kPlainVs, true, D3DFOG_EXP, D3DFOG_NONE, kExp},
      {"f2 plain vs + ps, table exp2", kPlainVs, true, D3DFOG_EXP2, D3DFOG_NONE, kExp2},
      {"g fog vs", kFogVs, false, D3DFOG_NONE, D3DFOG_LINEAR, kFoggy},
      {"g fog vs + ps", kFogVs, true, D3DFOG_NONE, D3DFOG_EXP2, kFoggy},
      {"h1 fog vs + ps, table exp", kFogVs, true, D3DFOG_EXP, D3DFOG_NONE, kExp},
      {"h3 fog vs + ps, table linear", kFogVs, true, D3DFOG_LINEAR, D3DFOG_NONE, kLin},
  };
  Program* plain = device().CreateProgram(
      "PlainVs", ProgramStage::Vertex,
      "void main() { gl_Position = vec4(in_position, 1.0); v_diffuse = in_color; }");
  Program* foggy = device().CreateProgram(
      "FogVs", ProgramStage::Vertex,
      "void main() { gl_Position = vec4(in_position, 1.0); v_diffuse = in_color;"
      " v_fog = (in_position.z - 0.9) * -1.25; }");
  Program* ps = device().CreateProgram("DiffusePs", ProgramStage::Pixel,
                                       "void main() { mg_color = v_diffuse; }");
  ASSERT_TRUE(plain && foggy && ps);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    device().ResetState();
    UseTarget();
    Render({{D3DRS_LIGHTING, 0}, {D3DRS_FOGENABLE, 1}, {D3DRS_FOGCOLOR, 0xFF00FF00},
            {D3DRS_FOGSTART, Bits(0.1f)}, {D3DRS_FOGEND, Bits(0.9f)},
            {D3DRS_FOGTABLEMODE, c.table}, {D3DRS_FOGVERTEXMODE, c.vertex}});
    device().SetVertexShader(c.vs == kPlainVs ? plain : c.vs == kFogVs ? foggy : nullptr);
    device().SetPixelShader(c.ps ? ps : nullptr);
    // The depths run from 0.001 to 0.999, so no frame is clipped at either end of the range. Each
    // frame clears first and is probed on its own.
    for (uint32_t j = 0; j <= 10; ++j) {
      Clear(0xFFFF00FF);
      DrawQuad(FullScreen(0.001f + float(j) / 10.02f, 0xFFFF0000));
      EXPECT_TRUE(NearRgb(Probe(128, 240), c.want[j], 13)) << "frame " << j;
    }
  }
  device().SetVertexShader(nullptr);
  device().SetPixelShader(nullptr);
  for (Program* p : {plain, foggy, ps}) device().ReleaseProgram(p);
}

// --- Feature 2: lighting and material sources ------------------------------

struct LightCase {
  const char* id;
  std::vector<test::StateValue> states;
  Verts quad;
  uint32_t probe_x, probe_y, rgb;
  // The rows below are positional, and the fields from here on have defaults so that short rows
  // can stop early. A field inserted in the middle would shift the values of the longer rows.
  int tolerance = 0;
  bool light0 = false;  // LightEnable(0) without SetLight
  Matrix world = Matrix::Identity();
  Material material{};
  bool replicate = false;  // stage 0 shows the diffuse alpha
  uint32_t clear = 0xFFFFFFFF;
};

TEST_F(D3d9CasesTest, LightingAndMaterialSources) {
  auto normal = [](Verts q, float nx, float ny, float nz) {
    for (Vertex& v : q) v.nx = nx, v.ny = ny, v.nz = nz;
    return q;
  };
  const std::vector<test::StateValue> base = {
      {D3DRS_CLIPPING, 0}, {D3DRS_ZENABLE, 0}, {D3DRS_CULLMODE, D3DCULL_NONE}};
  auto with = [&](std::initializer_list<test::StateValue> more) {
    std::vector<test::StateValue> s = base;
    s.insert(s.end(), more);
    return s;
  };
  Matrix singular = Matrix::Identity();
  // Rows 0 and 2 become equal in x, y and z, so the determinant is 0 and no inverse exists for
  // transforming normals. The quad must still be fully lit. At the centre z becomes 0.5, inside
  // the depth range.
  singular.m[0][2] = 1, singular.m[2][0] = 1, singular.m[3][2] = 0.5f;
  // Maps x to z and z to -x, then adds 10. The corner (-10, -11, 11) lands on (-1, -1, 0), so the
  // plane fills the screen, and its normal (-1, 0, 0) turns into (0, 0, -1), facing the light. An
  // untransformed normal would be at right angles to the light and give black.
  Matrix turn{{{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {10, 10, 10, 1}}};
  // The plane x = -10 quad of lighting_test.2 c.
  Verts plane = {Vertex{-10, -11, 11, -1, 0, 0, 0xFF0000FF}, Vertex{-10, -9, 11, -1, 0, 0, 0xFF0000FF},
                Vertex{-10, -9, 9, -1, 0, 0, 0xFF0000FF}, Vertex{-10, -11, 9, -1, 0, 0, 0xFF0000FF}};
  Material diffuse_alpha{};
  // Only alpha is set: the material's 1.0 shows as white under alpha replication, where the vertex
  // alpha of 0x80 would show as mid grey.
  diffuse_alpha.Diffuse.a = 1.0f;
  const LightCase cases[] = {
      {"lighting_test.1 a: unlit", with({{D3DRS_LIGHTING, 0}}), BottomLeft(0.1f, 0xFFFF0000), 160, 360, 0xFF0000},
      {"lighting_test.1 b: lit, no lights", with({}), TopLeft(0.1f, 0xFF00FF00), 160, 120, 0x000000},
      {"lighting_test.1 c: unlit with normals", with({{D3DRS_LIGHTING, 0}}),
       normal(BottomRight(0.1f, 0xFF0000FF), 1, 1, 1), 480, 360, 0x0000FF},
      {"lighting_test.1 d: lit with normals", with({}), normal(TopRight(0.1f, 0xFFFFFF00), 1, 1, 1), 480, 120, 0},
      {"lighting_test.2 a: default light", with({}), normal(FullScreen(0, 0xFF0000FF), 0, 0, -1),
       320, 240, 0x0000FF, 0, true},
      {"lighting_test.2 b: singular world", with({}), normal(FullScreen(0, 0xFF0000FF), 0, 0, -1),
       320, 240, 0x0000FF, 0, true, singular},
      {"lighting_test.2 c: world turns the normal", with({}), plane, 320, 240, 0x0000FF, 0, true, turn},
      {"lighting_test.3: lit alpha from the material",
       with({{D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL}, {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL}}),
       FullScreen(0.1f, 0x8000FF00), 320, 240, 0xFFFFFF, 0, false, Matrix::Identity(), diffuse_alpha,
       true},
      {"alphareplicate_test.1: lit alpha from the vertex", {}, FullScreen(0.1f, 0x80FF00FF), 320, 240,
       0x808080, 1, false, Matrix::Identity(), Material{}, true, 0x00000000},
  };
  for (const LightCase& c : cases) {
    SCOPED_TRACE(c.id);
    device().ResetState();
    UseTarget();
    Render(c.states);
    ASSERT_EQ(device().SetTransform(D3DTS_WORLD, c.world), Result::Ok);
    ASSERT_EQ(device().SetMaterial(c.material), Result::Ok);
    if (c.light0) {
      // A light enabled without having been set takes Direct3D's default: directional, white
      // diffuse, shining along +z. Against a normal of (0, 0, -1) it yields the full vertex
      // colour.
      ASSERT_EQ(device().LightEnable(0, true), Result::Ok);
    }
    // Probes compare colour only, so the lit alpha is copied into the colour channels to make it
    // visible.
    if (c.replicate) {
      Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
      Stage(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE);
    }
    Clear(c.clear);
    DrawQuad(c.quad);
    const Want probe{c.probe_x, c.probe_y, c.rgb, c.tolerance};
    ExpectProbes({&probe, 1});
  }
}

// test_color_vertex.3 a-c, and .1 a (whose specular colour COLORVERTEX
// FALSE ignores): lit colour = emissive source + ambient source x white
// global ambient; a source naming the missing COLOR2 falls back to the
// material.
TEST_F(D3d9CasesTest, MaterialSourcesWithOnlyADiffuseColour) {
  // Both sources are blue with different strengths, so the sum tells which were used: 0.5 + 0.25 =
  // 0.75 gives 0xC0, and emissive alone gives 0x40. The red vertex colour shows when COLOR1
  // supplies the ambient part.
  Material m{};
  m.Ambient = {0, 0, 0.5f, 0};
  m.Emissive = {0, 0, 0.25f, 0};
  struct Case {
    const char* id;
    uint32_t color_vertex, ambient_source, emissive_source;
    uint32_t rgb;
  };
  const Case cases[] = {
      {"test_color_vertex.1 a", 0, D3DMCS_COLOR1, D3DMCS_COLOR2, 0x0000C0},
      {"test_color_vertex.3 a", 1, D3DMCS_COLOR1, D3DMCS_COLOR2, 0xFF0040},
      {"test_color_vertex.3 b", 1, D3DMCS_COLOR1, D3DMCS_MATERIAL, 0xFF0040},
      {"test_color_vertex.3 c", 1, D3DMCS_COLOR2, D3DMCS_MATERIAL, 0x0000C0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    device().ResetState();
    UseTarget();
    // Lighting stays at its default of on and no light is enabled, so only the ambient and
    // emissive terms reach the pixel.
    Render({{D3DRS_AMBIENT, 0xFFFFFFFF}, {D3DRS_COLORVERTEX, c.color_vertex},
            {D3DRS_AMBIENTMATERIALSOURCE, c.ambient_source},
            {D3DRS_EMISSIVEMATERIALSOURCE, c.emissive_source}});
    ASSERT_EQ(device().SetMaterial(m), Result::Ok);
    Clear(0x77777777);
    DrawQuad(FullScreen(0, 0xFFFF0000));
    const Want probe{320, 240, c.rgb, 1};
    ExpectProbes({&probe, 1});
  }
}

// test_specular_lighting.1-.5, probed at vertices of a 5 x 5 grid (so the
// per-vertex values read back directly): the non-local viewer's (0, 0, -1),
// 1/d^2 attenuation, the spot cone, the Euclidean Range cut-off, and no
// specular from a light behind the surface even with Power 0.
TEST_F(D3d9CasesTest, SpecularLighting) {
  // Rows run from the top down in steps of 0.5 at z = 1, with normals facing the viewer.
  std::vector<Vertex> grid;
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c)
      grid.push_back({-1 + 0.5f * c, 1 - 0.5f * r, 1.0f, 0, 0, -1, 0xFFFFFFFF});
  std::vector<uint32_t> indices;
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t c = 0; c < 4; ++c) {
      const uint32_t a = r * 5 + c, b = a + 5;
      // Both triangles of a cell run clockwise on screen, so the default culling of
      // counter-clockwise faces keeps them.
      indices.insert(indices.end(), {a, a + 1, b + 1, a, b + 1, b});
    }
  auto light = [](uint32_t type, float range, Vector3 position = {}) {
    Light l;
    l.Type = type;
    l.Specular = {1, 1, 1, 0};
    l.Direction = {0, 0, 1};
    l.Position = position;
    l.Range = range;
    l.Attenuation2 = type == D3DLIGHT_DIRECTIONAL ? 0.0f : 1.0f;
    l.Falloff = 1.0f;
    // Theta and Phi are full cone angles, 15 and 60 degrees, so light ends 30 degrees off the
    // axis. An edge probe lies at 26.6 degrees and is partly lit; a corner probe at 35.3 degrees
    // is black.
    l.Theta = 3.14159265f / 12;
    l.Phi = 3.14159265f / 3;
    return l;
  };
  struct Case {
    const char* id;
    Light light;
    bool local;
    float power;
    uint32_t corner, edge, centre;
  };
  // For .2 a the corner is at distance sqrt(1.5) and the half vector is 17.6 degrees off the
  // normal: 0.953^30 / 1.5 = 0.157, or 0x28. In .4 that distance, 1.225, exceeds the range of 1.2,
  // while the edge at 1.118 stays lit. In .5 the light lies at z = 1.1 behind the surface at z =
  // 1; anything to the power 0 is 1, so the highlight has to be suppressed by the facing test, not
  // by the exponent.
  const Case cases[] = {
      {".1 a directional", light(D3DLIGHT_DIRECTIONAL, 0), false, 30, 0xffffff, 0xffffff, 0xffffff},
      {".1 b directional, local viewer", light(D3DLIGHT_DIRECTIONAL, 0), true, 30, 0x3c3c3c, 0x717171, 0xffffff},
      {".2 a point", light(D3DLIGHT_POINT, 100), false, 30, 0x282828, 0x5a5a5a, 0xffffff},
      {".2 b point, local viewer", light(D3DLIGHT_POINT, 100), true, 30, 0x000000, 0x070707, 0xffffff},
      {".3 a spot", light(D3DLIGHT_SPOT, 100), false, 30, 0x000000, 0x141414, 0xffffff},
      {".3 b spot, local viewer", light(D3DLIGHT_SPOT, 100), true, 30, 0x000000, 0x020202, 0xffffff},
      {".4 range 1.2", light(D3DLIGHT_POINT, 1.2f), false, 30, 0x000000, 0x5a5a5a, 0xffffff},
      {".5 behind the surface", light(D3DLIGHT_POINT, 100, {-1.1f, 0, 1.1f}), true, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("test_specular_lighting") + c.id);
    device().ResetState();
    UseTarget();
    Render({{D3DRS_CLIPPING, 0}, {D3DRS_ZENABLE, 0}, {D3DRS_SPECULARENABLE, 1},
            {D3DRS_LOCALVIEWER, c.local ? 1u : 0u}});
    Material m{};
    m.Specular = {1, 1, 1, 1};
    m.Power = c.power;
    ASSERT_EQ(device().SetMaterial(m), Result::Ok);
    ASSERT_EQ(device().SetLight(0, c.light), Result::Ok);
    ASSERT_EQ(device().LightEnable(0, true), Result::Ok);
    Clear(0xFF00FF00);
    DrawIndexed(grid, indices, D3DPT_TRIANGLELIST, uint32_t(indices.size() / 3));
    // Pixel (160, 120) is clip position (-0.5, 0.5), a grid vertex, and the others fall on
    // vertices likewise. By symmetry the four corners share one value and the four edges another.
    const Want probes[] = {{160, 120, c.corner, 1}, {480, 120, c.corner, 1}, {160, 360, c.corner, 1},
                           {480, 360, c.corner, 1}, {320, 120, c.edge, 1},   {160, 240, c.edge, 1},
                           {480, 240, c.edge, 1},   {320, 360, c.edge, 1},   {320, 240, c.centre, 1}};
    ExpectProbes(probes);
  }
}

}  // namespace
}  // namespace mg::gpu
