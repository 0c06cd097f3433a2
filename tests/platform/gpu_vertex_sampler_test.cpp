// The vertex texture samplers (D3DVERTEXTEXTURESAMPLER0..3): state of their
// own, and on GL units of their own, so a vertex program's s0 is not the
// pixel side's s0.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/gpu_fixture.h"

namespace mg::gpu {
namespace {

using test::NearRgb;

TEST(DeviceVertexSamplers, KeepTheirOwnStateAndTexturesBesideThePixelSamplers) {
  Device device;  // state only
  const DeviceState& s = device.state();
  for (uint32_t i = 0; i < kVertexSamplerCount; ++i) EXPECT_EQ(s.vertex_sampler[i], s.sampler[0]);

  const uint32_t samplers = s.version_of(Dirty::Samplers);
  EXPECT_EQ(device.SetSamplerState(D3DVERTEXTEXTURESAMPLER2, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP),
            Result::Ok);
  EXPECT_EQ(s.vertex_sampler[2][D3DSAMP_ADDRESSU], D3DTADDRESS_CLAMP);
  EXPECT_EQ(s.sampler[2][D3DSAMP_ADDRESSU], D3DTADDRESS_WRAP);
  EXPECT_NE(s.version_of(Dirty::Samplers), samplers);
  for (uint32_t bad : {uint32_t(D3DDMAPSAMPLER), D3DVERTEXTEXTURESAMPLER3 + 1u, kSamplerCount})
    EXPECT_EQ(device.SetSamplerState(bad, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR), Result::InvalidCall)
        << bad;
  EXPECT_EQ(device.SetSamplerState(D3DVERTEXTEXTURESAMPLER0, kSamplerStateCount, 1),
            Result::InvalidCall);

  Texture* texture = device.CreateTexture({.width = 4, .height = 4, .levels = 1});
  const uint32_t textures = s.version_of(Dirty::Textures);
  EXPECT_EQ(device.SetTexture(D3DVERTEXTEXTURESAMPLER3, texture), Result::Ok);
  EXPECT_EQ(s.vertex_textures[3], texture);
  EXPECT_EQ(s.textures[3], nullptr);
  EXPECT_NE(s.version_of(Dirty::Textures), textures);
  EXPECT_EQ(device.SetTexture(D3DDMAPSAMPLER, texture), Result::InvalidCall);
  EXPECT_EQ(device.SetTexture(D3DVERTEXTEXTURESAMPLER3 + 1, texture), Result::InvalidCall);
  device.ReleaseTexture(texture);  // a released texture is bound nowhere
  EXPECT_EQ(s.vertex_textures[3], nullptr);
}

// Moves each vertex right by the red of vertex sampler 0 at (u, 0.5) and
// passes the coordinates on.
std::string ShiftVertex(float u) {
  return "uniform sampler2D s0;\n"
         "void main() {\n"
         "  float shift = textureLod(s0, vec2(" + std::to_string(u) + ", 0.5), 0.0).r;\n"
         "  gl_Position = vec4(in_position.x + shift, in_position.y, in_position.z, 1.0);\n"
         "  v_texcoord[0] = vec4(in_texcoord, 0.0, 1.0);\n"
         "}\n";
}
constexpr const char* kStagePixel = "void main() { mg_color = texture(s0, v_texcoord[0].xy); }";

class GpuVertexSamplerTest : public test::GpuDrawTest {
 protected:
  void SetUp() override {
    test::GpuDrawTest::SetUp();
    if (IsSkipped() || HasFailure()) return;
    UseTarget(16, 16);
    Render(D3DRS_LIGHTING, 0);
    Render(D3DRS_ZENABLE, 0);
    Render(D3DRS_CULLMODE, D3DCULL_NONE);
  }
  void TearDown() override {
    device().SetVertexShader(nullptr);
    device().SetPixelShader(nullptr);
    for (Program* p : programs_) device().ReleaseProgram(p);
    programs_.clear();
    test::GpuDrawTest::TearDown();
  }
  Program* Make(const char* name, ProgramStage stage, const std::string& source) {
    Program* p = device().CreateProgram(name, stage, source);
    if (p) programs_.push_back(p);
    return p;
  }
  // Clears to black and draws a quad over the left half of the target.
  void DrawLeftHalf() {
    Clear(0xFF000000);
    DrawQuad(Quad(-1, -1, 0, 1, 0.5f));
  }
  std::vector<Program*> programs_;
};

TEST_F(GpuVertexSamplerTest, AVertexProgramReadsItsSamplerApartFromThePixelStage) {
  Program* vs = Make("Shift", ProgramStage::Vertex, ShiftVertex(0.5f));
  Program* ps = Make("Stage", ProgramStage::Pixel, kStagePixel);
  ASSERT_NE(vs, nullptr);
  ASSERT_NE(ps, nullptr);
  const uint32_t green[] = {0xFF00FF00}, white[] = {0xFFFFFFFF}, black[] = {0xFF000000};
  device().SetTexture(0, MakeTexels(1, 1, green));
  Texture* full = MakeTexels(1, 1, white);
  Texture* none = MakeTexels(1, 1, black);
  device().SetVertexShader(vs);
  device().SetPixelShader(ps);

  // White on the vertex sampler: the half moves right by a whole half,
  // coloured by stage 0.
  device().SetTexture(D3DVERTEXTEXTURESAMPLER0, full);
  DrawLeftHalf();
  EXPECT_TRUE(NearRgb(Probe(12, 8), 0x00FF00, 1));
  EXPECT_TRUE(NearRgb(Probe(3, 8), 0x000000, 1));
  // Black there: it stays where it was drawn.
  device().SetTexture(D3DVERTEXTEXTURESAMPLER0, none);
  DrawLeftHalf();
  EXPECT_TRUE(NearRgb(Probe(3, 8), 0x00FF00, 1));
  EXPECT_TRUE(NearRgb(Probe(12, 8), 0x000000, 1));
}

TEST_F(GpuVertexSamplerTest, VertexSamplerStatesApplyToTheVertexSamplerOnly) {
  // Black, white; read at u = 1.25: wrapped it is the black texel, clamped
  // the white one.
  Program* vs = Make("ShiftOutside", ProgramStage::Vertex, ShiftVertex(1.25f));
  Program* ps = Make("Stage", ProgramStage::Pixel, kStagePixel);
  ASSERT_NE(vs, nullptr);
  ASSERT_NE(ps, nullptr);
  const uint32_t green[] = {0xFF00FF00}, ramp[] = {0xFF000000, 0xFFFFFFFF};
  device().SetTexture(0, MakeTexels(1, 1, green));
  device().SetTexture(D3DVERTEXTEXTURESAMPLER0, MakeTexels(2, 1, ramp));
  device().SetVertexShader(vs);
  device().SetPixelShader(ps);
  struct Case {
    const char* what;
    uint32_t sampler;
    uint32_t address;
    uint32_t green_at_x;
  };
  const Case cases[] = {
      {"both wrap: stays", 0, D3DTADDRESS_WRAP, 3},
      {"pixel sampler 0 clamps: stays", 0, D3DTADDRESS_CLAMP, 3},
      {"vertex sampler 0 clamps: moves", D3DVERTEXTEXTURESAMPLER0, D3DTADDRESS_CLAMP, 12},
  };
  for (const Case& c : cases) {
    Sampler(c.sampler, D3DSAMP_ADDRESSU, c.address);
    DrawLeftHalf();
    EXPECT_TRUE(NearRgb(Probe(c.green_at_x, 8), 0x00FF00, 1)) << c.what;
    EXPECT_TRUE(NearRgb(Probe(15 - c.green_at_x, 8), 0x000000, 1)) << c.what;
  }
}

}  // namespace
}  // namespace mg::gpu
