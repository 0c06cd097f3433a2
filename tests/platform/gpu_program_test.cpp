// Vertex and pixel programs: errors are reported with the program's name,
// every pairing with the fixed-function sides draws, and constants reach
// the programs.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/gpu_fixture.h"

namespace mg::gpu {
namespace {

using test::NearRgb;

constexpr const char* kPassVertex = R"(
void main() {
  gl_Position = vec4(in_position, 1.0);
  v_diffuse = in_color;
  v_texcoord[0] = vec4(in_texcoord, 0.0, 1.0);
})";

// Colour from register c2 plus the integer register's x in the blue channel.
constexpr const char* kConstantPixel = R"(
void main() {
  mg_color = c[2] + vec4(0.0, 0.0, float(i0.x) / 255.0, 0.0);
})";

constexpr const char* kNamedPixel = R"(
uniform float gain;
uniform mat4 swap;
void main() {
  mg_color = (v_diffuse * gain) * swap;
})";

class GpuProgramTest : public test::GpuDrawTest {
 protected:
  void SetUp() override {
    test::GpuDrawTest::SetUp();
    if (IsSkipped() || HasFailure()) return;
    errors_.clear();
    device().SetProgramErrorHandler([this](const std::string& name, const std::string& log) {
      errors_.push_back(name + ": " + log);
    });
    UseTarget(16, 16);
    Render(D3DRS_LIGHTING, 0);
    Render(D3DRS_ZENABLE, 0);
  }
  void TearDown() override {
    device().SetVertexShader(nullptr);
    device().SetPixelShader(nullptr);
    for (Program* p : programs_) device().ReleaseProgram(p);
    programs_.clear();
    device().SetProgramErrorHandler(nullptr);
    test::GpuDrawTest::TearDown();
  }
  Program* Make(const char* name, ProgramStage stage, const char* source) {
    Program* p = device().CreateProgram(name, stage, source);
    if (p) programs_.push_back(p);
    return p;
  }

  std::vector<std::string> errors_;
  std::vector<Program*> programs_;
};

TEST_F(GpuProgramTest, ACompileErrorGivesNullAndNamesTheProgramWithTheLog) {
  std::string error;
  Program* bad = device().CreateProgram("Broken", ProgramStage::Pixel,
                                        "void main() { mg_color = undefined_thing; }", &error);
  EXPECT_EQ(bad, nullptr);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].rfind("Broken: ", 0), 0u) << errors_[0];
  EXPECT_NE(errors_[0].find("undefined_thing"), std::string::npos) << errors_[0];
  EXPECT_EQ(error, errors_[0]);
  // A vertex program is checked on its own side.
  EXPECT_EQ(Make("BrokenVertex", ProgramStage::Vertex, "void main() { gl_Position = 1; }"),
            nullptr);
  EXPECT_EQ(errors_.size(), 2u);
  // The wrong side is refused at binding.
  Program* vertex = Make("Pass", ProgramStage::Vertex, kPassVertex);
  ASSERT_NE(vertex, nullptr);
  EXPECT_EQ(device().SetPixelShader(vertex), Result::InvalidCall);
}

// A pairing whose sides compile but do not link is reported at its first
// draw, once, with both names; nothing is drawn.
TEST_F(GpuProgramTest, ALinkErrorIsReportedOnceWithBothNames) {
  // The two sides declare one uniform with two types.
  Program* vs = Make("VsClash", ProgramStage::Vertex,
                     "uniform vec3 clash;\nvoid main() { gl_Position = vec4(in_position + clash, 1.0); }");
  Program* ps = Make("PsClash", ProgramStage::Pixel,
                     "uniform vec4 clash;\nvoid main() { mg_color = clash; }");
  ASSERT_NE(vs, nullptr);
  ASSERT_NE(ps, nullptr);
  device().SetVertexShader(vs);
  device().SetPixelShader(ps);
  Clear(0xFF0000FF);
  DrawQuad(FullScreen(0.5f));
  DrawQuad(FullScreen(0.5f));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].rfind("VsClash + PsClash: ", 0), 0u) << errors_[0];
  EXPECT_TRUE(NearRgb(Probe(8, 8), 0x0000FF, 0));
}

// Program or fixed function on either side: four pairings, one picture each.
TEST_F(GpuProgramTest, EveryPairingOfProgramAndFixedFunctionDraws) {
  Program* vs = Make("Pass", ProgramStage::Vertex, kPassVertex);
  Program* ps = Make("Constant", ProgramStage::Pixel, kConstantPixel);
  ASSERT_NE(vs, nullptr);
  ASSERT_NE(ps, nullptr);
  const float c2[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  const int32_t i0[4] = {51, 0, 0, 0};
  ASSERT_EQ(device().SetPixelShaderConstantF(2, c2, 1), Result::Ok);
  ASSERT_EQ(device().SetPixelShaderConstantI(0, i0, 1), Result::Ok);
  EXPECT_EQ(device().SetPixelShaderConstantF(kPixelConstantCount, c2, 1), Result::InvalidCall);
  EXPECT_EQ(device().SetPixelShaderConstantI(1, i0, 1), Result::InvalidCall);

  struct Case {
    bool vertex_program, pixel_program;
    uint32_t want;
  };
  // The vertex colour is 0x808000 (red and green); the pixel program gives
  // (0.2, 0.4, 0.6 + 51 / 255).
  const Case cases[] = {
      {false, false, 0x808000},
      {true, false, 0x808000},
      {false, true, 0x3366CC},
      {true, true, 0x3366CC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.vertex_program << c.pixel_program);
    device().SetVertexShader(c.vertex_program ? vs : nullptr);
    device().SetPixelShader(c.pixel_program ? ps : nullptr);
    Clear(0xFF000000);
    // Only the top-left quadrant: the vertex side must place it there too.
    DrawQuad(TopLeft(0.5f, 0xFF808000));
    const auto rgba = ReadTarget();
    EXPECT_TRUE(NearRgb(Probe(rgba, 3, 3), c.want, 1));
    EXPECT_TRUE(NearRgb(Probe(rgba, 12, 12), 0, 0));
  }
  // Linked once each: drawing them again makes no new pairings.
  const size_t linked = gl().program_count();
  device().SetVertexShader(vs);
  device().SetPixelShader(ps);
  DrawQuad(TopLeft(0.5f));
  EXPECT_EQ(gl().program_count(), linked);
  EXPECT_TRUE(errors_.empty());
}

// Named constants: a float and a 4 x 4 matrix applied as the row-vector
// product (v * M swaps red and blue here).
TEST_F(GpuProgramTest, NamedConstantsReachTheirProgram) {
  Program* ps = Make("Named", ProgramStage::Pixel, kNamedPixel);
  ASSERT_NE(ps, nullptr);
  const float gain = 0.5f;
  const float swap[16] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  ASSERT_EQ(device().SetNamedConstant(ps, "gain", &gain, 1), Result::Ok);
  ASSERT_EQ(device().SetNamedConstant(ps, "swap", swap, 16), Result::Ok);
  EXPECT_EQ(device().SetNamedConstant(ps, "gain", &gain, 5), Result::InvalidCall);
  device().SetPixelShader(ps);
  Clear(0xFF000000);
  DrawQuad(FullScreen(0.5f, 0xFFFF0000));
  EXPECT_TRUE(NearRgb(Probe(8, 8), 0x000080, 1));
  // A changed value is sent again.
  const float full = 1.0f;
  ASSERT_EQ(device().SetNamedConstant(ps, "gain", &full, 1), Result::Ok);
  DrawQuad(FullScreen(0.5f, 0xFFFF0000));
  EXPECT_TRUE(NearRgb(Probe(8, 8), 0x0000FF, 0));
}

// The vertex program's registers; an unwritten diffuse output reads white
// (cases.md, test_default_diffuse.1 e).
TEST_F(GpuProgramTest, VertexRegistersAndDefaultOutputs) {
  Program* vs = Make("Offset", ProgramStage::Vertex,
                     "void main() { gl_Position = vec4(in_position, 1.0) + c[7]; }");
  ASSERT_NE(vs, nullptr);
  const float shift[4] = {1.0f, 0.0f, 0.0f, 0.0f};  // half the target to the right
  ASSERT_EQ(device().SetVertexShaderConstantF(7, shift, 1), Result::Ok);
  device().SetVertexShader(vs);
  Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  Stage(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  Clear(0xFFFF0000);
  DrawQuad(TopLeft(0.5f, 0xFF0000FF));
  const auto rgba = ReadTarget();
  EXPECT_TRUE(NearRgb(Probe(rgba, 12, 3), 0xFFFFFF, 0));
  EXPECT_TRUE(NearRgb(Probe(rgba, 3, 3), 0xFF0000, 0));
}

// A program sampling a stage with no texture reads (0, 0, 0, 1), as a
// pixel shader does from an empty sampler (cases.md, behaviour 19).
TEST_F(GpuProgramTest, AnEmptySamplerReadsOpaqueBlack) {
  Program* ps = Make("SampleS3", ProgramStage::Pixel,
                     "void main() { mg_color = texture(s3, vec2(0.5)) + vec4(0.0, 0.0, 0.25, 0.0); }");
  ASSERT_NE(ps, nullptr);
  device().SetPixelShader(ps);
  Clear(0x00FFFFFF);
  DrawQuad(FullScreen(0.5f));
  EXPECT_EQ(Probe(8, 8), (test::Rgba{0, 0, 64, 255}));
}

// Generated GLSL for the rarely drawn corners of the keys compiles and
// links: every light type with every vertex option, each texture-coordinate
// generator and transform, every stage operation in a chain with every
// argument modifier, each fog source and alpha function.
TEST_F(GpuProgramTest, GeneratedShadersCompileForEveryKeyFeature) {
  const uint32_t texel = 0xFF808080;
  Texture* texture = MakeTexels(1, 1, {&texel, 1});
  Render(D3DRS_LIGHTING, 1);
  for (uint32_t i = 0; i < 8; ++i) {
    Light light;
    light.Type = 1 + i % 3;
    light.Range = 10;
    light.Attenuation0 = 1;
    light.Theta = 0.5f;
    light.Phi = 1.0f;
    device().SetLight(i, light);
    device().LightEnable(i, true);
  }
  Render({{D3DRS_SPECULARENABLE, 1}, {D3DRS_NORMALIZENORMALS, 1}, {D3DRS_FOGENABLE, 1},
          {D3DRS_FOGVERTEXMODE, D3DFOG_EXP2}, {D3DRS_RANGEFOGENABLE, 1},
          {D3DRS_ALPHATESTENABLE, 1}, {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1}});
  for (uint32_t i = 0; i < 8; ++i) {
    device().SetTexture(i, texture);
    Stage(i, D3DTSS_TEXCOORDINDEX, i < 5 ? i << 16 : 0);  // each generator, then set 0
    Stage(i, D3DTSS_TEXTURETRANSFORMFLAGS, i % 2 ? (2 + i % 3) | D3DTTFF_PROJECTED : 0);
    Stage(i, D3DTSS_COLORARG0, D3DTA_SPECULAR | D3DTA_COMPLEMENT);
    Stage(i, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
    Stage(i, D3DTSS_COLORARG2, D3DTA_TEMP);
    Stage(i, D3DTSS_ALPHAARG2, D3DTA_CONSTANT);
    Stage(i, D3DTSS_RESULTARG, i % 2 ? D3DTA_TEMP : D3DTA_CURRENT);
  }
  // Operations 2..26 spread over the eight stages in turns.
  for (uint32_t first = D3DTOP_SELECTARG1; first <= D3DTOP_LERP; first += 8) {
    for (const uint32_t fog_table : {D3DFOG_NONE, D3DFOG_EXP, D3DFOG_LINEAR}) {
      SCOPED_TRACE(::testing::Message() << "ops from " << first << " fog " << fog_table);
      for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t op = std::min<uint32_t>(first + i, D3DTOP_LERP);
        Stage(i, D3DTSS_COLOROP, op);
        Stage(i, D3DTSS_ALPHAOP, op);
      }
      Render(D3DRS_FOGTABLEMODE, fog_table);
      Render(D3DRS_ALPHAFUNC, D3DCMP_NEVER + first % 7);
      const size_t linked = gl().program_count();
      DrawQuad(FullScreen(0.5f));
      EXPECT_EQ(gl().program_count(), linked + 1);
    }
  }
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

}  // namespace
}  // namespace mg::gpu
