// Reference cases of cases.md, features 3 (texture stage operations), 4
// (bump environment mapping) and 5 (texture coordinates and transforms),
// on the device's one vertex format (one 2D coordinate set, no specular
// colour). Bump textures are A8R8G8B8 texels holding the bytes of the
// signed formats: du in blue, dv in green (a V8U8 word in the low half),
// luminance in red.
//
// Not ported:
// | case                                   | why                                             |
// |----------------------------------------|-------------------------------------------------|
// | test_color_clamping.1 e                | shader model 3 interpolators (ours clamp, as 2) |
// | test_default_diffuse.1 b, d            | vertices without a colour (ours always have one) |
// | texbem_test.1, texbem_test.2           | ps_1_x texbem; our programs are GLSL            |
// | texture_transform_flags_test.1 d       | pretransformed vertices                         |
// | texture_transform_flags_test.3 a-c,    | 3- and 4-component coordinates (ours are 2D)    |
// |   .4 a-c, .5, test_texture_transform_  |                                                 |
// |   flags.1 except ffp-2-104 and normal  |                                                 |
// | test_texcoordindex.1                   | three coordinate sets (ours has one)            |
// | fixed_function_bumpmap_test.2          | L6V5U5 has no 8-bit layout of ours: the         |
// |                                        | luminance is an 8-bit 0x41 (0.255), not 16/63   |
// |                                        | (ported with that value, tolerance unchanged)   |

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/gpu_fixture.h"

namespace mg::gpu {
namespace {

using test::Bits;
using test::NearRgb;
using test::Rgba;
using test::StateValue;
using test::Vertex;

// One raw write of a texture stage state. Float states such as the bump matrix need their bit
// pattern in value, which the tests make with Bits().
struct StageState {
  uint32_t stage, type, value;
};

class D3d9StagesTest : public test::GpuDrawTest {
 protected:
  // A skip or a fatal failure inside the base SetUp returns only from that function, so this one
  // has to look at the result itself. Without the early return UseTarget() would run on a fixture
  // that was never fully set up.
  void SetUp() override {
    test::GpuDrawTest::SetUp();
    if (IsSkipped() || HasFailure()) return;
    UseTarget();
  }
  // Writes in list order, so a later entry for the same stage and type replaces an earlier one.
  // The bumped() lists in TextureBlendingSources depend on this.
  void Stages(std::span<const StageState> states) {
    for (const StageState& s : states) Stage(s.stage, s.type, s.value);
  }
  // Every stage as test_texture_blending resets it: both operations
  // DISABLE, ARG1 TEXTURE, the rest CURRENT, no texture.
  void ResetStages() {
    // Only the two operations and the texture are written here. The arguments keep whatever they
    // hold, so the caller runs device().ResetState() first.
    for (uint32_t i = 0; i < kTextureStageCount; ++i) {
      Stage(i, D3DTSS_COLOROP, D3DTOP_DISABLE);
      Stage(i, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
      device().SetTexture(i, nullptr);
    }
  }
  ::testing::AssertionResult NearArgb(const Rgba& got, uint32_t want, int tolerance) {
    // Reorders the A8R8G8B8 word into the red, green, blue, alpha order of Rgba: 0x80FF0000
    // becomes {255, 0, 0, 128}.
    const int w[4] = {int(want >> 16 & 0xFF), int(want >> 8 & 0xFF), int(want & 0xFF),
                      int(want >> 24)};
    // Fails on the first channel that is off, alpha included, but prints all four so that a
    // swapped or shifted colour can be recognised.
    for (int c = 0; c < 4; ++c)
      if (std::abs(int(got[c]) - w[c]) > tolerance)
        return ::testing::AssertionFailure()
               << "got (" << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << ","
               << int(got[3]) << "), want 0x" << std::hex << want;
    return ::testing::AssertionSuccess();
  }
};

// --- Feature 3 -----------------------------------------------------------

// texop_test.1: every colour operation with T = 0x9900ff00 (texture),
// F = 0xdd333333 (TFACTOR), D = 0x55ff0000 (diffuse, also ARG0).
TEST_F(D3d9StagesTest, EveryColourOperation) {
  // Alpha 0x99 is 0.6, a value that differs from the factor's alpha (0xDD, 0.867) and from the
  // diffuse alpha (0x55, one third). The blend operations therefore give different colours when
  // they take alpha from the wrong source.
  const uint32_t texel = 0x9900FF00;
  Texture* texture = MakeTexels(1, 1, {&texel, 1});
  struct Case {
    const char* name;
    uint32_t op, rgb;
  };
  // With T = (0, 1, 0), F = 0.2 grey and D = (1, 0, 0): blenddiffusealpha is T/3 + F*2/3, so green
  // is 0.467 = 0x77 and the rest 0.133 = 0x22. Dotproduct3 is 4 * (0.15 - 0.15 + 0.15) = 0.6 =
  // 0x99. Lerp takes D as the weight per channel, so red comes from T (0) and green and blue from
  // F (0x33). Blendcurrentalpha equals blenddiffusealpha because CURRENT in stage 0 is the diffuse
  // colour.
  const Case cases[] = {
      {"selectarg1", D3DTOP_SELECTARG1, 0x00ff00}, {"selectarg2", D3DTOP_SELECTARG2, 0x333333},
      {"modulate", D3DTOP_MODULATE, 0x003300},     {"modulate2x", D3DTOP_MODULATE2X, 0x006600},
      {"modulate4x", D3DTOP_MODULATE4X, 0x00cc00}, {"add", D3DTOP_ADD, 0x33ff33},
      {"addsigned", D3DTOP_ADDSIGNED, 0x00b200},   {"addsigned2x", D3DTOP_ADDSIGNED2X, 0x00ff00},
      {"subtract", D3DTOP_SUBTRACT, 0x00cc00},     {"addsmooth", D3DTOP_ADDSMOOTH, 0x33ff33},
      {"blenddiffusealpha", D3DTOP_BLENDDIFFUSEALPHA, 0x227722},
      {"blendtexturealpha", D3DTOP_BLENDTEXTUREALPHA, 0x14ad14},
      {"blendfactoralpha", D3DTOP_BLENDFACTORALPHA, 0x07e407},
      {"blendtexturealphapm", D3DTOP_BLENDTEXTUREALPHAPM, 0x14ff14},
      {"blendcurrentalpha", D3DTOP_BLENDCURRENTALPHA, 0x227722},
      {"modulatealpha_addcolor", D3DTOP_MODULATEALPHA_ADDCOLOR, 0x1fff1f},
      {"modulatecolor_addalpha", D3DTOP_MODULATECOLOR_ADDALPHA, 0x99cc99},
      {"modulateinvalpha_addcolor", D3DTOP_MODULATEINVALPHA_ADDCOLOR, 0x14ff14},
      {"modulateinvcolor_addalpha", D3DTOP_MODULATEINVCOLOR_ADDALPHA, 0xcc99cc},
      {"dotproduct3", D3DTOP_DOTPRODUCT3, 0x999999}, {"multiplyadd", D3DTOP_MULTIPLYADD, 0xff3300},
      {"lerp", D3DTOP_LERP, 0x003333},
  };
  // Set once for the whole table: the loop changes nothing but COLOROP, so the factor, the texture
  // and the three arguments stay valid for each case.
  Render({{D3DRS_LIGHTING, 0}, {D3DRS_TEXTUREFACTOR, 0xDD333333}});
  ASSERT_EQ(device().SetTexture(0, texture), Result::Ok);
  // Of the operations in the table, only MULTIPLYADD and LERP read ARG0. The others must ignore
  // it.
  Stage(0, D3DTSS_COLORARG0, D3DTA_DIFFUSE);
  Stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  Stage(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage(0, D3DTSS_COLOROP, c.op);
    // Clearing per case keeps the colour of the previous operation from passing for this one,
    // which matters where two neighbours give similar results.
    Clear(0);
    DrawQuad(FullScreen(0.1f, 0x55FF0000));
    EXPECT_TRUE(NearRgb(Probe(320, 240), c.rgb, 3));
  }
}

// Stage chains: clamping between stages, TEMP, DISABLE and CURRENT in
// stage 0, per-stage constants with modifiers, DOTPRODUCT3 into alpha.
TEST_F(D3d9StagesTest, StageChainsClampAndRoute) {
  // A zero texel makes the first stage of the "at least 0" case compute 0 - 0.5, the negative
  // value that has to be clamped.
  const uint32_t black = 0x00000000;
  Texture* zero = MakeTexels(1, 1, {&black, 1});
  struct Case {
    const char* id;
    // Render and stage states are laid over a freshly reset device, so a case lists only what
    // differs from the defaults.
    std::vector<StateValue> render;
    std::vector<StageState> stages;
    bool texture0;  // the zero texel on stage 0
    uint32_t diffuse;
    uint32_t rgb;
    int tolerance;
  };
  const uint32_t C = D3DTSS_COLOROP, CA1 = D3DTSS_COLORARG1, CA2 = D3DTSS_COLORARG2,
                 A = D3DTSS_ALPHAOP, AA1 = D3DTSS_ALPHAARG1, R = D3DTSS_RESULTARG;
  // At most 1: white + white must clamp to 1 before 0x80 is subtracted, giving about 0x7F;
  // carrying 2 over would end in 0xFF. At least 0: 0 - 0x80 must clamp to 0 before white is added,
  // or the result would be 0x7F. In the TEMP case stage 1 writes green to TEMP and leaves red in
  // CURRENT, so stage 2 adds them to yellow. In the last case the dot product, about 0x83, must
  // replace the alpha that SELECTARG1 would set to 0x40, since ALPHAREPLICATE then shows it as
  // grey.
  const Case cases[] = {
      {"texop_range_test.1: at most 1", {{D3DRS_TEXTUREFACTOR, 0x80808080}},
       {{0, C, D3DTOP_ADD}, {0, CA1, D3DTA_DIFFUSE}, {0, CA2, D3DTA_DIFFUSE},
        {1, C, D3DTOP_SUBTRACT}, {1, CA1, D3DTA_CURRENT}, {1, CA2, D3DTA_TFACTOR}, {1, A, D3DTOP_SELECTARG1}},
       false, 0xFFFFFFFF, 0x808080, 1},
      {"texop_range_test.2: at least 0", {{D3DRS_TEXTUREFACTOR, 0x80808080}},
       {{0, C, D3DTOP_SUBTRACT}, {0, CA1, D3DTA_TEXTURE}, {0, CA2, D3DTA_TFACTOR},
        {1, C, D3DTOP_ADD}, {1, CA1, D3DTA_CURRENT}, {1, CA2, D3DTA_DIFFUSE}, {1, A, D3DTOP_SELECTARG1}},
       true, 0xFFFFFFFF, 0xFFFFFF, 1},
      {"tssargtemp_test.1", {{D3DRS_TEXTUREFACTOR, 0x0000FF00}},
       {{0, C, D3DTOP_SELECTARG1}, {0, CA1, D3DTA_DIFFUSE}, {1, C, D3DTOP_SELECTARG1},
        {1, CA1, D3DTA_TFACTOR}, {1, R, D3DTA_TEMP}, {1, A, D3DTOP_SELECTARG1},
        {2, C, D3DTOP_ADD}, {2, CA1, D3DTA_CURRENT}, {2, CA2, D3DTA_TEMP}, {2, A, D3DTOP_SELECTARG1}},
       false, 0x00FF0000, 0xFFFF00, 0},
      {"dp3_alpha_test.1", {{D3DRS_TEXTUREFACTOR, 0xFFFFFFFF}},
       {{0, C, D3DTOP_DOTPRODUCT3}, {0, CA1, D3DTA_DIFFUSE}, {0, CA2, D3DTA_TFACTOR},
        {0, A, D3DTOP_SELECTARG1}, {0, AA1, D3DTA_DIFFUSE}, {1, C, D3DTOP_SELECTARG1},
        {1, CA1, D3DTA_CURRENT | D3DTA_ALPHAREPLICATE}},
       false, 0x408080C0, 0x808080, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The cases use different numbers of stages, so a stage left over from the previous case would
    // join the chain. The target is bound again after the reset, before the states of the case are
    // written.
    device().ResetState();
    UseTarget();
    Render(D3DRS_LIGHTING, 0);
    Render(c.render);
    Stages(c.stages);
    // Only the case whose stage 0 reads TEXTURE binds the texel; the others run without a texture.
    if (c.texture0) {
      ASSERT_EQ(device().SetTexture(0, zero), Result::Ok);
    }
    Clear(0);
    DrawQuad(FullScreen(0.1f, c.diffuse));
    EXPECT_TRUE(NearRgb(Probe(320, 240), c.rgb, c.tolerance));
  }
}

// test_texture_blending.1, .2 and .4 (with its bump stage), and .3 (the bump
// stage passes CURRENT on and ignores its alpha operation), alpha included.
TEST_F(D3d9StagesTest, TextureBlendingSources) {
  const uint32_t bump_texel = 0x0000FF00;  // du 0, dv -1/127
  const uint32_t red_texel = 0x00FF0000;
  Texture* bump = MakeTexels(1, 1, {&bump_texel, 1});
  // A 1 x 1 texture returns the same red wherever the bump offset moves the coordinates. These
  // cases therefore check how colours and alpha are routed, not the size of the offset, which
  // BumpEnvironmentMapping measures. Its alpha of 0 shows when the texel's alpha gets into the
  // result.
  Texture* red = MakeTexels(1, 1, {&red_texel, 1});
  const uint32_t C = D3DTSS_COLOROP, CA1 = D3DTSS_COLORARG1, CA2 = D3DTSS_COLORARG2,
                 A = D3DTSS_ALPHAOP, AA0 = D3DTSS_ALPHAARG0, AA1 = D3DTSS_ALPHAARG1,
                 AA2 = D3DTSS_ALPHAARG2, R = D3DTSS_RESULTARG, K = D3DTSS_CONSTANT;
  const uint32_t SEL = D3DTOP_SELECTARG1, BUMP = D3DTOP_BUMPENVMAP;
  struct Case {
    const char* id;
    std::vector<StageState> stages;
    // Indexed by stage. Entries left out of the initialiser are nullptr.
    std::array<Texture*, 4> textures;
    uint32_t argb;
  };
  // Variants 7 to 14 share this: bump on stage 0, RED modulated on stage 1.
  auto bumped = [&](std::vector<StageState> more) {
    // The shared entries go first so that the case's own can override them: case 14 replaces the
    // TEXTURE in stage 1's COLORARG1 with CURRENT.
    std::vector<StageState> s = {{0, C, BUMP}, {1, C, D3DTOP_MODULATE},
                                 {1, CA1, D3DTA_TEXTURE}, {1, CA2, D3DTA_CURRENT}};
    s.insert(s.end(), more.begin(), more.end());
    return s;
  };
  // Case 5 gives 0xFF - 0x0F = 0xF0, with blue 0x02 - 0x0F clamped to 0, and keeps alpha 0x80
  // because stage 1 has no alpha operation. Case 6 subtracts there too: 0x80 - 0x0F = 0x71. In
  // case 12 an applied ADD would give alpha 0x8F instead of 0x80, and in case 13 MODULATE2X would
  // give about 0x01. Case 16 differs from 15 in that stage 3 takes only its colour from TEMP, so
  // the alpha is the 0 that stage 2 put in CURRENT.
  const Case cases[] = {
      {"0 stage 0 disabled", {}, {}, 0x80ffff02},
      {"1 SELECTARG1 CURRENT, alpha disabled", {{0, C, SEL}, {0, CA1, D3DTA_CURRENT}}, {}, 0x80ffff02},
      {"2 CURRENT both", {{0, C, SEL}, {0, CA1, D3DTA_CURRENT}, {0, A, SEL}, {0, AA1, D3DTA_CURRENT}}, {},
       0x80ffff02},
      {"3 DIFFUSE both", {{0, C, SEL}, {0, CA1, D3DTA_DIFFUSE}, {0, A, SEL}, {0, AA1, D3DTA_DIFFUSE}}, {},
       0x80ffff02},
      {"4 TEMP starts at 0", {{0, C, SEL}, {0, CA1, D3DTA_TEMP}, {0, A, SEL}, {0, AA1, D3DTA_TEMP}}, {},
       0x00000000},
      {"5 SUBTRACT CONSTANT, colour",
       {{0, C, SEL}, {0, CA1, D3DTA_CURRENT}, {1, C, D3DTOP_SUBTRACT}, {1, CA1, D3DTA_CURRENT},
        {1, CA2, D3DTA_CONSTANT}, {1, K, 0x0f0f0f0f}}, {}, 0x80f0f000},
      {"6 SUBTRACT CONSTANT, colour and alpha",
       {{0, C, SEL}, {0, CA1, D3DTA_CURRENT}, {0, A, SEL}, {0, AA1, D3DTA_CURRENT},
        {1, C, D3DTOP_SUBTRACT}, {1, CA1, D3DTA_CURRENT}, {1, CA2, D3DTA_CONSTANT},
        {1, A, D3DTOP_SUBTRACT}, {1, AA1, D3DTA_CURRENT}, {1, AA2, D3DTA_CONSTANT}, {1, K, 0x0f0f0f0f}},
       {}, 0x71f0f000},
      {"7", bumped({{0, A, SEL}, {0, AA1, D3DTA_TEXTURE}}), {bump, red}, 0x80ff0000},
      {"8", bumped({{0, A, SEL}, {0, AA1, D3DTA_DIFFUSE}}), {bump, red}, 0x80ff0000},
      {"9", bumped({{0, A, SEL}, {0, AA1, D3DTA_TEMP}, {1, A, SEL}, {1, AA1, D3DTA_CURRENT}}), {bump, red},
       0x80ff0000},
      {"10", bumped({{0, A, SEL}, {0, AA1, D3DTA_TEMP}, {1, A, SEL}, {1, AA1, D3DTA_TEMP}}), {bump, red},
       0x00ff0000},
      {"11", bumped({{0, A, SEL}, {0, AA1, D3DTA_CURRENT}, {1, A, SEL}, {1, AA1, D3DTA_CURRENT}}),
       {bump, red}, 0x80ff0000},
      {"12 the bump stage's ADD is not applied",
       bumped({{0, A, D3DTOP_ADD}, {0, AA1, D3DTA_DIFFUSE}, {0, AA2, D3DTA_CONSTANT}, {0, K, 0x0fffffff},
               {1, A, SEL}, {1, AA1, D3DTA_CURRENT}}),
       {bump, red}, 0x80ff0000},
      {"13", bumped({{0, A, D3DTOP_MODULATE2X}, {0, AA1, D3DTA_DIFFUSE}, {0, AA2, D3DTA_CONSTANT},
                     {0, K, 0x01ffffff}, {1, A, SEL}, {1, AA1, D3DTA_CURRENT}}),
       {bump, red}, 0x80ff0000},
      {"14 CURRENT after the bump stage is the diffuse colour",
       bumped({{0, A, D3DTOP_MODULATE2X}, {0, AA1, D3DTA_CURRENT}, {0, AA2, D3DTA_CONSTANT},
               {0, K, 0x01ffffff}, {1, CA1, D3DTA_CURRENT}, {1, CA2, D3DTA_CURRENT}, {1, A, SEL},
               {1, AA1, D3DTA_CURRENT}, {1, AA2, D3DTA_CONSTANT}, {1, AA0, D3DTA_CONSTANT}}),
       {bump, red}, 0x80ffff00},
      {"15 TEMP survives the bump stage",
       {{0, C, SEL}, {0, CA1, D3DTA_CONSTANT}, {0, A, SEL}, {0, AA1, D3DTA_CONSTANT}, {0, K, 0x01234567},
        {0, R, D3DTA_TEMP}, {1, C, BUMP}, {1, A, SEL}, {1, AA1, D3DTA_TEMP}, {1, R, D3DTA_TEMP},
        {2, C, SEL}, {2, CA1, D3DTA_TEXTURE}, {2, A, SEL}, {2, AA1, D3DTA_TEXTURE},
        {3, C, SEL}, {3, CA1, D3DTA_TEMP}, {3, A, SEL}, {3, AA1, D3DTA_TEMP}},
       {nullptr, bump, red, nullptr}, 0x01234567},
      {"16 alpha from the RED texel",
       {{0, C, SEL}, {0, CA1, D3DTA_CONSTANT}, {0, A, SEL}, {0, AA1, D3DTA_CONSTANT}, {0, K, 0x01234567},
        {0, R, D3DTA_TEMP}, {1, C, BUMP}, {1, A, SEL}, {1, AA1, D3DTA_TEMP},
        {2, C, SEL}, {2, CA1, D3DTA_TEXTURE}, {2, A, SEL}, {2, AA1, D3DTA_TEXTURE},
        {3, C, SEL}, {3, CA1, D3DTA_TEMP}},
       {nullptr, bump, red, nullptr}, 0x00234567},
      {"18 CURRENT stays the stage-0 constant",
       {{0, C, SEL}, {0, CA1, D3DTA_CONSTANT}, {0, A, SEL}, {0, AA1, D3DTA_CONSTANT}, {0, K, 0x01234567},
        {1, C, BUMP}, {1, A, SEL}, {1, AA1, D3DTA_TEMP}, {1, R, D3DTA_TEMP},
        {2, C, SEL}, {2, CA1, D3DTA_TEXTURE}, {2, A, SEL}, {2, AA1, D3DTA_TEXTURE}, {2, R, D3DTA_TEMP},
        {3, C, SEL}, {3, CA1, D3DTA_CURRENT}, {3, A, SEL}, {3, AA1, D3DTA_CURRENT}},
       {nullptr, bump, red, nullptr}, 0x01234567},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    device().ResetState();
    UseTarget();
    Render(D3DRS_LIGHTING, 0);
    // Has to come before the case's own list, which it would otherwise wipe out. It also turns
    // stage 0 off, which the reset alone leaves on, so case 0 really tests a disabled stage 0.
    ResetStages();
    for (uint32_t i = 0; i < kTextureStageCount; ++i) {
      Stage(i, D3DTSS_BUMPENVMAT00, Bits(1.0f));
      Stage(i, D3DTSS_BUMPENVMAT01, Bits(1.0f));
      // The vertices carry one coordinate set, while the default index of a stage is its own
      // number. Each stage is therefore pointed at set 0.
      Stage(i, D3DTSS_TEXCOORDINDEX, 0);
    }
    // Null entries are bound as well, so the bindings match the case exactly.
    for (uint32_t i = 0; i < 4; ++i) ASSERT_EQ(device().SetTexture(i, c.textures[i]), Result::Ok);
    Stages(c.stages);
    // Opaque green is not the result of any case, so a quad that was not drawn fails. Blending
    // stays off, which lets the probe read the alpha of the last stage directly.
    Clear(0xFF00FF00);
    // Blue 2 is the smallest value that a tolerance of 1 can tell from 0. It has to survive in
    // cases 0 to 3, and in case 14 it has to vanish, as 2/255 squared rounds to 0.
    DrawQuad(FullScreen(0.1f, 0x80FFFF02));
    EXPECT_TRUE(NearArgb(Probe(320, 240), c.argb, 1));
  }
}

// test_per_stage_constant.1, blended over the clear with SRCALPHA /
// INVSRCALPHA; test_color_clamping.1 a, c, d; test_default_diffuse.1 a, c, e.
TEST_F(D3d9StagesTest, ConstantsClampingAndDefaultColours) {
  struct Constant {
    const char* id;
    // D3DTA_DIFFUSE has the value 0 too, so this table cannot ask for diffuse alpha explicitly.
    uint32_t color_arg, alpha_arg;  // alpha_arg 0: the default ALPHAOP
    uint32_t rgb;
  };
  // The complement is taken per channel: 0xFF - 0xA1 = 0x5E, 0xFF - 0xB2 = 0x4D, 0xFF - 0xC3 =
  // 0x3C. Cases a to c need source alpha 1 for the colour to land unmixed. Case d draws the red
  // diffuse colour at alpha 0x80 over the blue clear, which leaves 0x80 red and 0xFF - 0x80 = 0x7F
  // blue.
  const Constant constants[] = {
      {"a CONSTANT", D3DTA_CONSTANT, 0, 0xa1b2c3},
      {"b CONSTANT|COMPLEMENT", D3DTA_CONSTANT | D3DTA_COMPLEMENT, 0, 0x5e4d3c},
      {"c CONSTANT|ALPHAREPLICATE", D3DTA_CONSTANT | D3DTA_ALPHAREPLICATE, 0, 0x808080},
      {"d alpha from CONSTANT", D3DTA_CURRENT, D3DTA_CONSTANT, 0x80007f},
  };
  for (const Constant& c : constants) {
    SCOPED_TRACE(std::string("test_per_stage_constant.1 ") + c.id);
    device().ResetState();
    UseTarget();
    // Blending turns the stage alpha into something NearRgb can see, since that check compares
    // colour only.
    Render({{D3DRS_LIGHTING, 0}, {D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
            {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}});
    Stage(0, D3DTSS_CONSTANT, 0x80a1b2c3);
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_COLORARG1, c.color_arg);
    if (c.alpha_arg) Stage(0, D3DTSS_ALPHAARG1, c.alpha_arg);
    Clear(0x000000FF);
    DrawQuad(FullScreen(0.1f, 0xFFFF0000));
    EXPECT_TRUE(NearRgb(Probe(320, 240), c.rgb, 1));
  }

  // Writes 2.0 to both colours, outside the range that a shader model 2 interpolator carries, so
  // that the clamp to 1 can be seen further on.
  Program* vs = device().CreateProgram(
      "TwoColours", ProgramStage::Vertex,
      "void main() { gl_Position = vec4(in_position, 1.0); v_diffuse = vec4(2.0); v_specular = vec4(2.0); }");
  // The factor 0.25 makes the clamp visible: clamped inputs give (1 + 1) * 0.25 = 0.5, or 0x7F,
  // where unclamped ones would give (2 + 2) * 0.25 = 1, or 0xFF.
  Program* ps = device().CreateProgram("QuarterSum", ProgramStage::Pixel,
                                       "void main() { mg_color = (v_diffuse + v_specular) * 0.25; }");
  // A null program means the fixed function in the table below. If vs were null, case c would
  // silently become case a, which has the same expected colour, so both are checked first.
  ASSERT_TRUE(vs && ps);
  struct Clamping {
    const char* id;
    Program *vertex, *pixel;
    uint32_t rgb;
  };
  for (const Clamping& c : {Clamping{"a", nullptr, nullptr, 0x404040}, Clamping{"c", vs, nullptr, 0x404040},
                            Clamping{"d", vs, ps, 0x7f7f7f}}) {
    SCOPED_TRACE(std::string("test_color_clamping.1 ") + c.id);
    device().ResetState();
    UseTarget();
    Render({{D3DRS_LIGHTING, 0}, {D3DRS_ZENABLE, 0}, {D3DRS_TEXTUREFACTOR, 0xFF404040},
            {D3DRS_CULLMODE, D3DCULL_NONE}});
    // Stage 0 adds diffuse and specular and clamps the sum to 1; stage 1 scales it by the factor
    // 0x40. In case a specular is 0 and the sum is already 1; in case c it has to be cut to 1.
    // Both end at 0x40. Case d replaces these stages with its pixel program.
    Stage(0, D3DTSS_COLOROP, D3DTOP_ADD);
    Stage(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Stage(0, D3DTSS_COLORARG2, D3DTA_SPECULAR);
    Stage(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    Stage(1, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    Stage(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    Stage(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // Bound after the reset, and for null entries too, so that a case never runs with the program
    // of the one before.
    device().SetVertexShader(c.vertex);
    device().SetPixelShader(c.pixel);
    Clear(0xFF00FF00);
    // Vertex colour white: what a vertex without one reads.
    DrawQuad(FullScreen(0.1f, 0xFFFFFFFF));
    EXPECT_TRUE(NearRgb(Probe(320, 240), c.rgb, 1));
  }

  Program* copy = device().CreateProgram(
      "CopyColour", ProgramStage::Vertex,
      "void main() { gl_Position = vec4(in_position, 1.0); v_diffuse = in_color; }");
  // Leaves v_diffuse unwritten on purpose: the pixel stage must then read white, neither the
  // vertex colour nor leftover data.
  Program* silent = device().CreateProgram(
      "NoColour", ProgramStage::Vertex, "void main() { gl_Position = vec4(in_position, 1.0); }");
  ASSERT_TRUE(copy && silent);
  struct Default {
    const char* id;
    Program* vertex;
    uint32_t rgb;
  };
  // The three possible outcomes have different colours: blue is the vertex colour, white the
  // default for an unwritten output, and red the clear, which means nothing was drawn. That is why
  // the tolerance can be 0.
  for (const Default& d : {Default{"a", nullptr, 0x0000ff}, Default{"c", copy, 0x0000ff},
                           Default{"e unwritten diffuse is white", silent, 0xffffff}}) {
    SCOPED_TRACE(std::string("test_default_diffuse.1 ") + d.id);
    device().ResetState();
    UseTarget();
    Render({{D3DRS_LIGHTING, 0}, {D3DRS_ZENABLE, 0}});
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Stage(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device().SetVertexShader(d.vertex);
    Clear(0xFFFF0000);
    DrawQuad(FullScreen(0.1f, 0xFF0000FF));
    EXPECT_TRUE(NearRgb(Probe(320, 240), d.rgb, 0));
  }
  // The last loop leaves a program bound, so both slots are emptied before the programs are
  // released.
  device().SetVertexShader(nullptr);
  device().SetPixelShader(nullptr);
  for (Program* p : {vs, ps, copy, silent}) device().ReleaseProgram(p);
}

// --- Feature 4 -----------------------------------------------------------

// fixed_function_bumpmap_test.1: an asymmetric matrix, u' = u + M00 du +
// M10 dv, v' = v + M01 du + M11 dv; and .2, the luminance factor clamped.
TEST_F(D3d9StagesTest, BumpEnvironmentMapping) {
  // The offset map is cut along its diagonals into four wedges, each pushing along a single axis,
  // so each probe below tests one matrix entry and one sign.
  std::vector<uint32_t> offsets(128 * 128), gradient(128 * 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      // The signed bytes 0x40 and 0xC0 are +64 and -64, about +0.504 and -0.504 after division by
      // 127. The left and right wedges set dv, the upper and lower rows du.
      uint32_t texel;  // V8U8 words: low byte du, high byte dv
      if (std::abs(x - 64) > std::abs(y - 64))
        texel = x < 64 ? 0xc000 : 0x4000;
      else
        texel = y < 64 ? 0x0040 : 0x00c0;
      offsets[y * 128 + x] = texel;
      // Red is twice the column and green twice the row, so a probed colour gives the coordinates
      // that stage 1 sampled with.
      gradient[y * 128 + x] = 0xFF000000 | uint32_t(2 * x) << 16 | uint32_t(2 * y) << 8;
    }
  Texture* bump = MakeTexels(128, 128, offsets);
  Texture* colours = MakeTexels(128, 128, gradient);
  Render({{D3DRS_LIGHTING, 0}});
  ASSERT_EQ(device().SetTexture(0, bump), Result::Ok);
  ASSERT_EQ(device().SetTexture(1, colours), Result::Ok);
  for (uint32_t i = 0; i < 2; ++i) {
    // Offset coordinates can leave 0..1 near the border. Clamping holds them at the edge, where
    // wrapping would bring in the colours of the opposite side.
    Sampler(i, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    Sampler(i, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  }
  // With these entries u' = u - 0.5 dv and v' = v + 0.5 du. The two have opposite signs, so a
  // transposed matrix would move each probe the wrong way instead of giving the same picture.
  Stage(0, D3DTSS_BUMPENVMAT00, Bits(0.0f));
  Stage(0, D3DTSS_BUMPENVMAT01, Bits(0.5f));
  Stage(0, D3DTSS_BUMPENVMAT10, Bits(-0.5f));
  Stage(0, D3DTSS_BUMPENVMAT11, Bits(0.0f));
  Stage(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
  Stage(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  Stage(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  // Stage 1 would by default read coordinate set 1, which these vertices do not have.
  Stage(1, D3DTSS_TEXCOORDINDEX, 0);
  Clear(0xFFFF00FF);
  // (0, 0) at the bottom-left vertex, (1, 1) at the top-right.
  auto quad = FullScreen(0.1f);
  for (Vertex& v : quad) v.u = v.x < 0 ? 0.0f : 1.0f, v.v = v.y < 0 ? 0.0f : 1.0f;
  DrawQuad(quad);
  SavePng("bump");
  const auto rgba = ReadTarget();
  // Traced for (240, 60): u = 0.375 and v = 1 - 60/480 = 0.875, which is texel (48, 112) in the
  // wedge with du = -0.504. So v' = 0.875 - 0.252 = 0.623, about row 80, and the colour is about
  // (0x60, 0xA0, 0), within the tolerance of 4.
  const struct {
    uint32_t x, y, rgb;
  } probes[] = {{240, 60, 0x5ea000}, {400, 60, 0x9ea000}, {80, 180, 0x5ea000}, {560, 180, 0x9ea000},
                {80, 300, 0x5e6000}, {560, 300, 0x9e6000}, {240, 420, 0x5e6000}, {400, 420, 0x9e6000}};
  for (const auto& p : probes)
    EXPECT_TRUE(NearRgb(Probe(rgba, p.x, p.y), p.rgb, 4)) << p.x << "," << p.y;

  // Luminance 0x41 in red, du = dv = 0.
  const uint32_t luminance = 0x00410000, colour = 0x00FF80C0;
  ASSERT_EQ(device().SetTexture(0, MakeTexels(1, 1, {&luminance, 1})), Result::Ok);
  ASSERT_EQ(device().SetTexture(1, MakeTexels(1, 1, {&colour, 1})), Result::Ok);
  // The matrix, samplers and stage 1 stay as set above. With du = dv = 0 the matrix has no effect,
  // so only the luminance factor changes the colour.
  Stage(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAPLUMINANCE);
  struct Lum {
    float scale, offset;
    uint32_t rgb;
    int tolerance;
  };
  // The factor is L * scale + offset with L = 0x41/255 = 0.255. The first case gives 0.61, so red
  // is 255 * 0.61 = 155, within 5 of 0x99. The other two give 12.5 and 254 and must clamp to 1,
  // which leaves the texel colour unchanged.
  for (const Lum& l : {Lum{2.0f, 0.1f, 0x994c72, 5}, Lum{10.0f, 10.0f, 0xff80c0, 1},
                       Lum{1000.0f, -1.0f, 0xff80c0, 1}}) {
    SCOPED_TRACE(l.scale);
    Stage(0, D3DTSS_BUMPENVLSCALE, Bits(l.scale));
    Stage(0, D3DTSS_BUMPENVLOFFSET, Bits(l.offset));
    Clear(0);
    DrawQuad(FullScreen(0.1f));
    EXPECT_TRUE(NearRgb(Probe(320, 240), l.rgb, l.tolerance));
  }
}

// --- Feature 5 -----------------------------------------------------------

// texture_transform_flags_test.1 a-c and .2: a 2D coordinate enters the
// matrix as (u, v, 1, 0); COUNT1 is DISABLE. The texel's red is its row
// and green its column, so the colour reads back (v, u).
TEST_F(D3d9StagesTest, TextureTransformsOfTwoDimensionalCoordinates) {
  // With 256 texels per side, one step in the texture is one step of an 8-bit channel, so the
  // colour is the coordinate times 255 to within a level.
  constexpr uint32_t kSize = 256;
  std::vector<uint32_t> ramp(kSize * kSize);
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x) ramp[y * kSize + x] = 0xFF000000 | y << 16 | x << 8;
  Texture* texture = MakeTexels(kSize, kSize, ramp);
  Matrix zero{};
  // Matrices multiply row vectors, so m[i][j] carries input component i to output component j.
  // Here the input z, which is 1, goes to u' and the input w, which is 0, goes to v'.
  Matrix z_w = zero;  // u' = input z, v' = input w
  z_w.m[2][0] = 1, z_w.m[3][1] = 1;
  Matrix v_one = zero;  // v' = the third coordinate
  v_one.m[2][1] = 1;
  struct Case {
    const char* id;
    Matrix matrix;
    uint32_t flags;
    float u, v;
    uint32_t rgb;
    int tolerance;
  };
  // In .1 c the outputs are u' = 1 and v' = 0, hence pure green. In .2 a the third component alone
  // reaches v', hence pure red. In .2 b the matrix must be skipped: v = 0.2 gives red 0x33 and u =
  // 0.8 gives green 0xCC.
  const Case cases[] = {
      {".1 a DISABLE ignores the matrix", zero, D3DTTFF_DISABLE, 1, 1, 0xffff00, 1},
      {".1 b COUNT2, zero matrix", zero, D3DTTFF_COUNT2, 1, 1, 0x000000, 0},
      {".1 c (u, v, 1, 0) through COUNT4", z_w, D3DTTFF_COUNT4, 0.5f, 0.5f, 0x00ff00, 1},
      {".2 a COUNT2 reads the default 1", v_one, D3DTTFF_COUNT2, 0.8f, 0.2f, 0xff0000, 1},
      {".2 b COUNT1 is DISABLE", v_one, D3DTTFF_COUNT1, 0.8f, 0.2f, 0x33cc00, 1},
      {".2 c COUNT2, zero matrix", zero, D3DTTFF_COUNT2, 0.5f, 1, 0x000000, 0},
      {".2 d COUNT1 is DISABLE", zero, D3DTTFF_COUNT1, 0.5f, 1, 0xff8000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("texture_transform_flags_test") + c.id);
    device().ResetState();
    UseTarget();
    Render(D3DRS_LIGHTING, 0);
    ASSERT_EQ(device().SetTexture(0, texture), Result::Ok);
    // Several cases sample at exactly 1. Clamping reads the last texel, 0xFF, where wrapping would
    // go back to texel 0 and look like a zero matrix.
    Sampler(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    Sampler(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS, c.flags);
    ASSERT_EQ(device().SetTransform(D3DTS_TEXTURE0, c.matrix), Result::Ok);
    // Every expected colour has blue 0, so a quad that was not drawn cannot pass.
    Clear(0xFF0000FF);
    auto quad = FullScreen(0.1f);
    // All vertices get the same coordinate, so the quad has one colour and the probe position does
    // not matter.
    for (Vertex& v : quad) v.u = c.u, v.v = c.v;
    DrawQuad(quad);
    EXPECT_TRUE(NearRgb(Probe(320, 240), c.rgb, c.tolerance));
  }
}

// texture_transform_flags_test.3 d and .4 d: a white texel (1, 1) of a 4 x 4
// texture under 2D coordinates s, t = 0..4 over the top-right quadrant:
// COUNT3|PROJECTED divides by the generated 1, COUNT1 is not projected.
TEST_F(D3d9StagesTest, ProjectionOfTwoDimensionalCoordinates) {
  std::array<uint32_t, 16> texels{};
  texels.fill(0xFF000000);
  // Row 1, column 1: the one texel whose place on screen shows how the coordinates were scaled.
  texels[1 * 4 + 1] = 0xFFFFFFFF;
  Texture* texture = MakeTexels(4, 4, texels);
  for (const uint32_t flags : {D3DTTFF_COUNT3 | D3DTTFF_PROJECTED, uint32_t(D3DTTFF_COUNT1)}) {
    SCOPED_TRACE(flags);
    device().ResetState();
    UseTarget();
    Render(D3DRS_LIGHTING, 0);
    ASSERT_EQ(device().SetTexture(0, texture), Result::Ok);
    Sampler(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    Sampler(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS, flags);
    // Neither white nor black, so a probe that hits an uncovered pixel fails whichever colour it
    // expects.
    Clear(0xFF203040);
    auto quad = TopRight(0.1f);
    // The quadrant is 320 x 240 pixels, so one repeat of the texture takes 80 x 60 and one texel
    // 20 x 15, counted from the bottom-left corner at (320, 240). Texel (1, 1) therefore covers x
    // from 340 to 360 and y from 225 up to 210. Past coordinate 1 the clamp repeats the black edge
    // texels.
    for (Vertex& v : quad) v.u = v.x > 0 ? 4.0f : 0.0f, v.v = v.y > 0 ? 4.0f : 0.0f;
    DrawQuad(quad);
    // White over {340, 210, 360, 225}; probed a pixel away from each edge.
    const auto rgba = ReadTarget();
    for (auto [x, y] : {std::pair{341, 212}, {358, 223}})
      EXPECT_TRUE(NearRgb(Probe(rgba, x, y), 0xFFFFFF, 0)) << x << "," << y;
    // One point beyond each of the four edges, so a white area that is shifted or too large in one
    // direction is caught.
    for (auto [x, y] : {std::pair{338, 218}, {361, 218}, {350, 208}, {350, 226}})
      EXPECT_TRUE(NearRgb(Probe(rgba, x, y), 0x000000, 0)) << x << "," << y;
  }
}

// test_texture_transform_flags.1 ffp-2-104, normal-3, normal-2p: the
// reversing matrix (out = (w, z, y, x)) on coordinates (0.8, 0.2) and on the
// camera-space normal (0.1, 0.3, 0.6); a 200 x 200 texture whose texel
// (x, y) is (x / 200, y / 200), wrapped.
TEST_F(D3d9StagesTest, TextureTransformRuleTable) {
  // Red follows x and green follows y here, the reverse of the ramp in
  // TextureTransformsOfTwoDimensionalCoordinates.
  std::vector<uint32_t> ramp(200 * 200);
  for (uint32_t y = 0; y < 200; ++y)
    for (uint32_t x = 0; x < 200; ++x)
      ramp[y * 200 + x] = uint32_t(std::lround(x * 255.0 / 200)) << 16 |
                          uint32_t(std::lround(y * 255.0 / 200)) << 8;
  Texture* texture = MakeTexels(200, 200, ramp);
  const Matrix reverse{{{0, 0, 0, 1}, {0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}}};
  struct Case {
    const char* id;
    // The upper half of the index selects a generated source, here 0x10000 for the camera-space
    // normal; 0 reads the coordinates of the vertex.
    uint32_t index, flags;
    float x, y;  // expected red and green
  };
  // The 2D input (0.8, 0.2, 1, 0) becomes (0, 1, 0.2, 0.8); dividing by the last gives (0, 1.25),
  // which wraps to (0, 0.25). The normal (0.1, 0.3, 0.6, 1) becomes (1, 0.6, 0.3, 0.1): with
  // COUNT3 u = 1 wraps to 0 and v is 0.6. With COUNT2 and projection the second component divides,
  // giving (1.667, 1), which wraps to (0.667, 0).
  const Case cases[] = {
      {"ffp-2-104", 0, D3DTTFF_COUNT4 | D3DTTFF_PROJECTED, 0, 0.25f},
      {"normal-3", 0x10000, D3DTTFF_COUNT3, 0, 0.6f},
      {"normal-2p", 0x10000, D3DTTFF_COUNT2 | D3DTTFF_PROJECTED, 0.6667f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    device().ResetState();
    UseTarget();
    Render(D3DRS_LIGHTING, 0);
    // The address modes stay at the default, wrap, as the expected values are what is left after
    // wrapping.
    ASSERT_EQ(device().SetTexture(0, texture), Result::Ok);
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Stage(0, D3DTSS_TEXCOORDINDEX, c.index);
    Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS, c.flags);
    ASSERT_EQ(device().SetTransform(D3DTS_TEXTURE0, reverse), Result::Ok);
    Clear(0);
    auto quad = FullScreen(0.5f);
    // The normal is not of unit length and has to reach the matrix as it is: normalised, its z
    // would be about 0.88 and not the 0.6 that normal-3 expects.
    for (Vertex& v : quad) v.u = 0.8f, v.v = 0.2f, v.nx = 0.1f, v.ny = 0.3f, v.nz = 0.6f;
    DrawQuad(quad);
    const Rgba got = Probe(0, 0);
    // 0.006 of the case, plus the 8-bit steps of our texture.
    EXPECT_NEAR(got[0] / 255.0, c.x, 0.006 + 2.0 / 255) << "red";
    EXPECT_NEAR(got[1] / 255.0, c.y, 0.006 + 2.0 / 255) << "green";
  }
}

// Camera-space reflection vectors as the show's TextureStage uses them
// (COUNT2, identity matrix): R = 2 (E.N) N - E with E the unit vector to the
// eye, here the non-local (0, 0, -1). A normal turned 45 degrees right
// reflects the view straight right, R = (1, 0, 0), and left to (-1, 0, 0);
// a 2 x 1 black-white texture, clamped, shows which.
TEST_F(D3d9StagesTest, ReflectionVectorGeneration) {
  // One texel for each direction: black on the left for R.x = -1, white on the right for R.x = 1.
  const uint32_t texels[] = {0xFF000000, 0xFFFFFFFF};
  Texture* texture = MakeTexels(2, 1, texels);
  const float k = std::sqrt(0.5f);
  struct Case {
    float nx;
    uint32_t rgb;
  };
  for (const Case& c : {Case{k, 0xFFFFFF}, Case{-k, 0x000000}}) {
    SCOPED_TRACE(c.nx);
    Render({{D3DRS_LIGHTING, 0}, {D3DRS_LOCALVIEWER, 0}});
    ASSERT_EQ(device().SetTexture(0, texture), Result::Ok);
    // Clamping is what separates the two cases: 1 stays at the right texel and -1 at the left one,
    // whereas wrapping would send both to coordinate 0.
    Sampler(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    Stage(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Selects the camera-space reflection vector as the source in place of the vertex coordinates.
    Stage(0, D3DTSS_TEXCOORDINDEX, 0x30000);
    Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    Clear(0xFF0000FF);
    auto quad = FullScreen(0.5f);
    // For N = (k, 0, -k) and E = (0, 0, -1), E.N is k, so R = 2k * (k, 0, -k) - E = (1, 0, -1) +
    // (0, 0, 1) = (1, 0, 0). A negative nx flips only the sign of R.x.
    for (Vertex& v : quad) v.nx = c.nx, v.ny = 0, v.nz = -k;
    DrawQuad(quad);
    EXPECT_TRUE(NearRgb(Probe(320, 240), c.rgb, 0));
  }
}

}  // namespace
}  // namespace mg::gpu
