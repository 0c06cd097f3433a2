// What needs no GL: the normalised fixed-function keys, the translations to
// GL values, and the device's change tracking, on a state-only device.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/gpu/device.h"
#include "platform/gpu/ff_key.h"
#include "platform/gpu/ff_shader.h"
#include "platform/gpu/gl_translate.h"

namespace mg::gpu {
namespace {

using Change = std::function<void(Device&)>;

// Takes a raw integer so that a test can also pass a number that is no D3D light type. Only Type
// is assigned, since the type is all the key tests below look at in a light.
Light OfType(uint32_t type) {
  Light light;
  light.Type = type;
  return light;
}

// States that differ only where the GLSL does not look share a key.
TEST(FfKeyTest, IgnoredStatesShareAKey) {
  struct Case {
    const char* what;
    Change change;
  };
  // Each row changes state that neither key may record. A row that breaks equality means the key
  // would split one shader into several identical ones.
  const Case cases[] = {
      {"stages after the first disabled one",
       [](Device& d) {
         // Stage 1 keeps its default, disabled operation, so the cascade ends there and nothing
         // set on stages 2 and 3 is reached.
         d.SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_ADD);
         d.SetTextureStageState(3, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
       }},
      {"an argument the operation does not read",
       [](Device& d) {
         // The operation changes too, yet the key must not. With no texture bound, the default
         // MODULATE(TEXTURE, CURRENT) and this SELECTARG1(TEXTURE) both reduce to
         // SELECTARG1(CURRENT).
         d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_SPECULAR);
         d.SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_TEMP);
       }},
      {"a disabled light's type", [](Device& d) { d.SetLight(5, OfType(D3DLIGHT_SPOT)); }},
      {"material sources and specular with lighting off",
       [](Device& d) {
         // These count only while vertices are lit, and the loop below turns lighting off on both
         // devices.
         d.SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
         d.SetRenderState(D3DRS_SPECULARENABLE, 1);
         d.SetRenderState(D3DRS_LOCALVIEWER, 0);
       }},
      {"fog modes with fog off",
       [](Device& d) {
         d.SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP);
         d.SetRenderState(D3DRS_RANGEFOGENABLE, 1);
       }},
      {"alpha function with the test off", [](Device& d) { d.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS); }},
      {"colours, matrices, distances",
       [](Device& d) {
         // These are values, not choices between pieces of GLSL. Render states are 32-bit
         // integers, so FOGSTART gets the bits of a float: 0x3F000000 is 0.5f.
         d.SetRenderState(D3DRS_TEXTUREFACTOR, 0x12345678);
         d.SetRenderState(D3DRS_FOGSTART, 0x3F000000);
         d.SetTransform(D3DTS_WORLD, Matrix{});
         Material m;
         m.Power = 3;
         d.SetMaterial(m);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh pair for each row, so no row sees what an earlier one set.
    Device base, changed;
    // Lighting goes off on the base as well; set on one device only, it would be a difference of
    // its own.
    base.SetRenderState(D3DRS_LIGHTING, 0);
    changed.SetRenderState(D3DRS_LIGHTING, 0);
    c.change(changed);
    EXPECT_EQ(MakeVertexKey(base.state()), MakeVertexKey(changed.state()));
    EXPECT_EQ(MakePixelKey(base.state(), false), MakePixelKey(changed.state(), false));
  }
}

TEST(FfKeyTest, StatesThatChangeTheGlslChangeTheKey) {
  struct Case {
    const char* what;
    Change change;
    // Picks the key that has to differ. The other key is not checked, so a row says nothing about
    // it.
    bool vertex_side;
  };
  const Case cases[] = {
      {"a second stage", [](Device& d) { d.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD); }, false},
      {"RESULTARG TEMP", [](Device& d) { d.SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_TEMP); }, false},
      {"alpha test", [](Device& d) {
         // Both states are needed: D3D9's default function is ALWAYS, which rejects no pixel, so
         // enabling the test alone need not change the GLSL.
         d.SetRenderState(D3DRS_ALPHATESTENABLE, 1);
         d.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS);
       }, false},
      {"table fog", [](Device& d) {
         // The same kind of table mode is ignored above while fog is off. With FOGENABLE set it
         // counts, and on the pixel side, whereas FOGVERTEXMODE below counts on the vertex side.
         d.SetRenderState(D3DRS_FOGENABLE, 1);
         d.SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
       }, false},
      {"an enabled light", [](Device& d) { d.LightEnable(2, true); }, true},
      {"vertex fog", [](Device& d) {
         d.SetRenderState(D3DRS_FOGENABLE, 1);
         d.SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP);
       }, true},
      {"a texture transform", [](Device& d) {
         d.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
       }, true},
      {"normal generation", [](Device& d) { d.SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0x10000); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Device base, changed;
    c.change(changed);
    if (c.vertex_side)
      EXPECT_NE(MakeVertexKey(base.state()), MakeVertexKey(changed.state()));
    else
      EXPECT_NE(MakePixelKey(base.state(), false), MakePixelKey(changed.state(), false));
  }
}

// Lights are listed in index order, skipping disabled ones; COUNT1 and
// unknown counts are raw coordinates; a stage without a texture that reads
// one passes CURRENT on.
TEST(FfKeyTest, NormalisedFields) {
  Device d;
  d.SetLight(1, OfType(D3DLIGHT_POINT));
  d.SetLight(4, OfType(D3DLIGHT_SPOT));
  d.SetLight(6, OfType(9));  // unknown type: not a light
  // All three are enabled, so light 6 can drop out only because of its type. Lights 1 and 4 move
  // up to slots 0 and 1, which gives a count of 2.
  for (uint32_t i : {1u, 4u, 6u}) d.LightEnable(i, true);
  d.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT1);
  d.SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, 0xFFFFFFFF);
  const FfVertexKey v = MakeVertexKey(d.state());
  EXPECT_EQ(v.light_count, 2);
  EXPECT_EQ(v.light_type[0], D3DLIGHT_POINT);
  EXPECT_EQ(v.light_type[1], D3DLIGHT_SPOT);
  EXPECT_EQ(v.tex[0].count, 0);
  EXPECT_EQ(v.tex[1].count, 0);
  EXPECT_EQ(v.tex[1].source, kTexMissing);  // stage 1 reads set 1, which we do not have

  const FfPixelKey p = MakePixelKey(d.state(), false);
  EXPECT_EQ(p.stage[0].color_op, D3DTOP_SELECTARG1);  // MODULATE(TEXTURE, CURRENT), no texture
  EXPECT_EQ(p.stage[0].color_arg[1], D3DTA_CURRENT);
  EXPECT_EQ(p.stage[0].texture, 0);
  // Stage 1 is disabled by default, so its entry must equal an empty one; leftover arguments in it
  // would make equal shaders compare unequal.
  EXPECT_EQ(p.stage[1], FfStageKey{});
}

// The wrapper adds text ahead of the source. The #line directive directly before it keeps compiler
// messages counting from the program's own first line.
TEST(FfShaderTest, ProgramsAreWrappedWithTheirLinesNumberedFromOne) {
  const std::string vs = ProgramVertexShader("void main() { gl_Position = c[3]; }");
  EXPECT_NE(vs.find("#line 1\nvoid main() { gl_Position = c[3]; }"), std::string::npos);
  EXPECT_NE(vs.find("mg_to_gl(gl_Position)"), std::string::npos);
  const std::string ps = ProgramPixelShader("void main() { mg_color = vec4(1.0); }",
                                            FfOutputKey{.alpha_func = D3DCMP_GREATER});
  // The alpha test has to be written into the shader, as core GL has no fixed-function one;
  // GREATER can fail, so a discard must appear.
  EXPECT_NE(ps.find("discard"), std::string::npos);
}

TEST(GlTranslateDrawTest, CullFollowsTheScreenWinding) {
  // Clockwise on screen is GL's front face after the y flip.
  EXPECT_EQ(ToGlCull(D3DCULL_CW).face, uint32_t(GL_FRONT));
  EXPECT_TRUE(ToGlCull(D3DCULL_CW).enabled);
  EXPECT_EQ(ToGlCull(D3DCULL_CCW).face, uint32_t(GL_BACK));
  EXPECT_FALSE(ToGlCull(D3DCULL_NONE).enabled);
  // An unknown mode turns culling off, so a bad value cannot hide geometry.
  EXPECT_FALSE(ToGlCull(77).enabled);
}

TEST(GlTranslateDrawTest, Tables) {
  struct Case {
    const char* what;
    uint32_t got, want;
  };
  // Unknown inputs fall back to a fixed GL value. Blend modes 12 and 13 given as the source set
  // both factors, so the ZERO passed as destination is overridden.
  const Case cases[] = {
      {"compare less", ToGlCompare(D3DCMP_LESS), GL_LESS},
      {"compare unknown", ToGlCompare(0), GL_ALWAYS},
      {"blend srcalphasat", ToGlBlendFactor(D3DBLEND_SRCALPHASAT), GL_SRC_ALPHA_SATURATE},
      {"blend factor", ToGlBlendFactor(D3DBLEND_BLENDFACTOR), GL_CONSTANT_COLOR},
      {"blend unknown", ToGlBlendFactor(99), GL_ONE},
      {"both src alpha: source", ToGlBlendFactors(12, D3DBLEND_ZERO).src, GL_SRC_ALPHA},
      {"both src alpha: dest", ToGlBlendFactors(12, D3DBLEND_ZERO).dst, GL_ONE_MINUS_SRC_ALPHA},
      {"both inv src alpha: dest", ToGlBlendFactors(13, D3DBLEND_ZERO).dst, GL_SRC_ALPHA},
      {"op revsubtract", ToGlBlendOp(D3DBLENDOP_REVSUBTRACT), GL_FUNC_REVERSE_SUBTRACT},
      {"op unknown", ToGlBlendOp(0), GL_FUNC_ADD},
      {"address border", ToGlAddress(D3DTADDRESS_BORDER, true), GL_CLAMP_TO_BORDER},
      {"mirror once", ToGlAddress(D3DTADDRESS_MIRRORONCE, true), GL_MIRROR_CLAMP_TO_EDGE},
      {"mirror once without the extension", ToGlAddress(D3DTADDRESS_MIRRORONCE, false),
       GL_MIRRORED_REPEAT},
      {"address unknown", ToGlAddress(0, true), GL_REPEAT},
      {"min point, no mips", ToGlMinFilter(D3DTEXF_POINT, D3DTEXF_NONE), GL_NEAREST},
      {"min linear, mip point", ToGlMinFilter(D3DTEXF_LINEAR, D3DTEXF_POINT), GL_LINEAR_MIPMAP_NEAREST},
      {"min point, mip linear", ToGlMinFilter(D3DTEXF_POINT, D3DTEXF_LINEAR), GL_NEAREST_MIPMAP_LINEAR},
      {"min anisotropic", ToGlMinFilter(D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR), GL_LINEAR_MIPMAP_LINEAR},
      {"fan", ToGlPrimitive(D3DPT_TRIANGLEFAN), GL_TRIANGLE_FAN},
      {"strip", ToGlPrimitive(D3DPT_LINESTRIP), GL_LINE_STRIP},
      {"wireframe", ToGlPolygonMode(D3DFILL_WIREFRAME), GL_LINE},
      {"fill unknown", ToGlPolygonMode(0), GL_FILL},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// Setters bump a group's version only when the value changes: a backend
// re-applies a group only then.
TEST(DeviceStateTest, VersionsMoveOnlyOnChange) {
  Device d;
  const auto render = d.state().version_of(Dirty::Render);
  d.SetRenderState(D3DRS_ZENABLE, d.GetRenderState(D3DRS_ZENABLE));
  EXPECT_EQ(d.state().version_of(Dirty::Render), render);
  // This counts as a change only because a new device starts with ZENABLE other than 0.
  d.SetRenderState(D3DRS_ZENABLE, 0);
  EXPECT_NE(d.state().version_of(Dirty::Render), render);

  const auto viewport = d.state().version_of(Dirty::Viewport);
  // A refused call must leave the version alone too, or a backend would re-apply a viewport that
  // never changed.
  EXPECT_EQ(d.SetViewport({0, 0, 2000, 10, 0, 1}), Result::InvalidCall);
  EXPECT_EQ(d.state().version_of(Dirty::Viewport), viewport);
  const auto samplers = d.state().version_of(Dirty::Samplers);
  // No sampler was altered before this, yet the version moves: a reset counts as a change even
  // where the values end up the same.
  d.ResetState();
  EXPECT_NE(d.state().version_of(Dirty::Samplers), samplers);
}

TEST(DeviceStateTest, ProgramsAndConstantsOnAStateOnlyDevice) {
  Device d;
  Program* vs = d.CreateProgram("V", ProgramStage::Vertex, "anything: nothing compiles here");
  ASSERT_NE(vs, nullptr);
  // A program binds only to the stage it was created for.
  EXPECT_EQ(d.SetPixelShader(vs), Result::InvalidCall);
  EXPECT_EQ(d.SetVertexShader(vs), Result::Ok);
  const float four[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Two registers of four floats from N - 2 fill exactly the last two; starting at N - 1 would run
  // one past the end.
  EXPECT_EQ(d.SetVertexShaderConstantF(kVertexConstantCount - 2, four, 2), Result::Ok);
  EXPECT_EQ(d.SetVertexShaderConstantF(kVertexConstantCount - 1, four, 2), Result::InvalidCall);
  // Register N - 1 holds 5 to 8, so its last component is 8. Had the refused call written its
  // first register, this would be 4.
  EXPECT_EQ(d.state().vertex_constants[kVertexConstantCount - 1][3], 8.0f);
  EXPECT_EQ(d.SetNamedConstant(vs, "m", four, 4), Result::Ok);
  EXPECT_EQ(d.SetNamedConstant(vs, "m", four, 5), Result::InvalidCall);  // 1..4 or 16
  // Releasing a bound program also unbinds it, so the state keeps no dangling pointer. The pointer
  // must not be used after this.
  d.ReleaseProgram(vs);
  EXPECT_EQ(d.state().vertex_program, nullptr);
}

TEST(DeviceStateTest, EnablingAnUnsetLightMakesTheDefaultLight) {
  Device d;
  ASSERT_EQ(d.LightEnable(3, true), Result::Ok);
  const Light& l = d.state().lights[3];
  EXPECT_EQ(l.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(l.Diffuse, (ColorValue{1, 1, 1, 0}));
  EXPECT_EQ(l.Direction, (Vector3{0, 0, 1}));
  // An index beyond the light table is refused, and no default light is made for it.
  EXPECT_EQ(d.LightEnable(8, true), Result::InvalidCall);
}

}  // namespace
}  // namespace mg::gpu
