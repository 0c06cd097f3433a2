// Texture-slot, sampler and depth commands on a state-only device: what a
// re-created slot is and who holds it afterwards, sampler addressing and
// border colours, the copy of a slot, and the constants the depth passes
// hand their programs (depth scales, matrices, the captured light view).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "effects/depth_commands.h"
#include "effects/shader_library.h"
#include "platform/gpu/matrix_math.h"
#include "support/engine_fixture.h"

namespace mg::test {
namespace {

using namespace gpu;

constexpr float kM33 = 1.0012515783309937f;   // projection mode 1, as SetProjectionMode builds it
constexpr float kM43 = -0.015634771436452866f;

using TextureSlotCommandsTest = EngineTest;

// The named constant `name` of a program as 16 floats (or fewer).
std::vector<float> Named(int program, std::string_view name) {
  for (const Program::Named& n : ShaderLibrary()[program]->named())
    if (n.name == name) return n.values;
  return {};
}

void ExpectMatrix(const std::vector<float>& got, const Matrix& want, const char* what) {
  ASSERT_EQ(got.size(), 16u) << what;
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(got[i], want.m[i / 4][i % 4], 1e-5f) << what << " at " << i / 4 << ", " << i % 4;
}

TEST_F(TextureSlotCommandsTest, RecreatedSlotTakesTheSizeAndFormatOfItsCells) {
  RenderContext& r = Render();
  RunRow(181, {{1, 9}, {2, 6}, {4, 2}});
  const Texture* t = r.texture_slots[9];
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->desc().width, 2048u);
  EXPECT_EQ(t->desc().height, 2048u);
  EXPECT_EQ(t->desc().format, TextureFormat::A32B32G32R32F);
  EXPECT_TRUE(t->desc().render_target);
  EXPECT_EQ(t->level_count(), 12u);  // the full chain, 2048 down to 1
  EXPECT_EQ(r.slot_size[9], 2048);

  RunRow(181, {{1, 63}, {2, 0}, {4, 1}});
  EXPECT_EQ(r.texture_slots[63]->desc().width, 32u);
  EXPECT_EQ(r.texture_slots[63]->desc().format, TextureFormat::A16B16G16R16F);
  EXPECT_EQ(r.slot_size[63], 32);
  RunRow(181, {{1, 0}, {2, 3}, {3, 2}, {4, 0}});  // cell 3 is not read
  EXPECT_EQ(r.texture_slots[0]->desc().width, 256u);
  EXPECT_EQ(r.texture_slots[0]->desc().format, TextureFormat::A8R8G8B8);

  struct Bad { const char* what; int slot, size, format; };
  for (const Bad& b : {Bad{"slot -1", -1, 2, 0}, Bad{"slot 64", 64, 2, 0},
                       Bad{"size -1", 4, -1, 0}, Bad{"size 7", 4, 7, 0},
                       Bad{"format -1", 4, 2, -1}, Bad{"format 3", 4, 2, 3}}) {
    SCOPED_TRACE(b.what);
    const Texture* before = r.texture_slots[4];
    RunRow(181, {{1, b.slot}, {2, b.size}, {4, b.format}});
    EXPECT_EQ(r.texture_slots[4], before);
    EXPECT_EQ(r.slot_size[4], 512);
    EXPECT_EQ(r.texture_slots[64], nullptr);
    EXPECT_EQ(r.slot_size[64], 0);
  }
}

TEST_F(TextureSlotCommandsTest, RecreatingTheBoundTargetSlotHandsOverTheNewTexture) {
  // Slot 5 is the render target with a 256-square viewport and sits on
  // stages 0 and 3; slot 6 on stage 1 stays as it is.
  SheetBuilder sheet;
  sheet.row(182, {{1, 5}});
  sheet.row(62, {{3, 256}, {4, 256}});
  sheet.row(0);
  Load(sheet);
  RunFrame();
  RenderContext& r = Render();
  Device& d = RenderDevice();
  Texture* const old = r.texture_slots[5];
  d.SetTexture(0, old);
  d.SetTexture(3, old);
  d.SetTexture(1, r.texture_slots[6]);

  RunRow(181, {{1, 5}, {2, 5}, {4, 1}});
  Texture* const fresh = r.texture_slots[5];
  ASSERT_NE(fresh, old);
  EXPECT_EQ(fresh->desc().width, 1024u);
  EXPECT_EQ(device_state().render_target, (Surface{fresh, 0}));
  EXPECT_EQ(r.current_target_slot, 5);
  EXPECT_EQ(device_state().viewport, (Viewport{0, 0, 256, 256, 0, 1}));
  EXPECT_EQ(device_state().textures[0], fresh);
  EXPECT_EQ(device_state().textures[3], fresh);
  EXPECT_EQ(device_state().textures[1], r.texture_slots[6]);

  // Shrunk below the viewport, the device's viewport becomes the whole slot.
  RunRow(181, {{1, 5}, {2, 1}, {4, 0}});
  EXPECT_EQ(device_state().render_target, (Surface{r.texture_slots[5], 0}));
  EXPECT_EQ(device_state().viewport, (Viewport{0, 0, 64, 64, 0, 1}));
  // The recorded viewport is the command's business, not this one's.
  EXPECT_EQ(r.viewport, (Viewport{0, 0, 256, 256, 0, 1}));
}

TEST_F(TextureSlotCommandsTest, SamplerAddressingMapsCellsOntoAddressModes) {
  const auto& sampler = device_state().sampler;
  // Cell values 0 wrap, 1 clamp, 2 mirror, 3 border.
  constexpr uint32_t kModes[] = {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP, D3DTADDRESS_MIRROR,
                                 D3DTADDRESS_BORDER};
  for (int cell = 0; cell < 4; ++cell) {
    RunRow(180, {{1, 15}, {2, cell}, {3, 3 - cell}});
    EXPECT_EQ(sampler[15][D3DSAMP_ADDRESSU], kModes[cell]) << cell;
    EXPECT_EQ(sampler[15][D3DSAMP_ADDRESSV], kModes[3 - cell]) << cell;
  }

  // An unknown U mode changes only the border colour and V. Each colour
  // cell gives its low 8 bits: alpha << 24 | red << 16 | green << 8 | blue.
  RenderDevice().SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
  RenderDevice().SetSamplerState(2, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  const auto before = sampler[2];
  RunRow(180, {{1, 2}, {2, 5}, {3, 1}, {4, 0x112}, {5, 0x34}, {6, -1}, {7, 0x180}});
  EXPECT_EQ(sampler[2][D3DSAMP_BORDERCOLOR], 0x8012'34FFu);
  EXPECT_EQ(sampler[2][D3DSAMP_ADDRESSU], D3DTADDRESS_MIRROR);
  EXPECT_EQ(sampler[2][D3DSAMP_ADDRESSV], D3DTADDRESS_CLAMP);
  for (uint32_t type = 0; type < kSamplerStateCount; ++type) {
    if (type == D3DSAMP_BORDERCOLOR || type == D3DSAMP_ADDRESSV) continue;
    EXPECT_EQ(sampler[2][type], before[type]) << "state " << type;
  }
  RunRow(180, {{1, 2}, {2, -1}, {3, 4}, {4, 1}});  // neither mode known: only the colour
  EXPECT_EQ(sampler[2][D3DSAMP_BORDERCOLOR], 0x0001'0000u);
  EXPECT_EQ(sampler[2][D3DSAMP_ADDRESSU], D3DTADDRESS_MIRROR);
  EXPECT_EQ(sampler[2][D3DSAMP_ADDRESSV], D3DTADDRESS_CLAMP);

  // No such sampler: nothing at all, not even the colour.
  const DeviceState all = device_state();
  for (int s : {-1, 16, 256}) RunRow(180, {{1, s}, {2, 1}, {3, 1}, {4, 255}, {7, 255}});
  EXPECT_EQ(device_state().sampler, all.sampler);
}

TEST_F(TextureSlotCommandsTest, CopyTextureSlotDrawsOnlyExistingSlots) {
  for (int slot : {-1, 64, 200, 256}) {  // 64..255 are empty until something loads them
    const uint64_t draws = RenderDevice().draw_count();
    RunRow(77, {{1, slot}});
    EXPECT_EQ(RenderDevice().draw_count(), draws) << slot;
    EXPECT_EQ(device_state().pixel_program, nullptr);
  }

  // An existing slot goes straight to stage 0, the texture lock notwithstanding.
  Render().texture_lock = 1;
  const uint64_t draws = RenderDevice().draw_count();
  RunRow(77, {{1, 12}});
  EXPECT_EQ(RenderDevice().draw_count(), draws + 1);
  const auto& rs = device_state().render;
  EXPECT_EQ(device_state().textures[0], Render().texture_slots[12]);
  // Blend mode 6 set its factors and alpha test; the pass then turned
  // blending and the test off and took its colours from the vertices.
  EXPECT_EQ(rs[D3DRS_SRCBLEND], D3DBLEND_SRCALPHA);
  EXPECT_EQ(rs[D3DRS_DESTBLEND], D3DBLEND_INVSRCALPHA);
  EXPECT_EQ(rs[D3DRS_ALPHAREF], 1u);
  EXPECT_EQ(rs[D3DRS_ALPHABLENDENABLE], 0u);
  EXPECT_EQ(rs[D3DRS_ALPHATESTENABLE], 0u);
  EXPECT_EQ(rs[D3DRS_COLORVERTEX], 1u);
  EXPECT_EQ(rs[D3DRS_AMBIENTMATERIALSOURCE], D3DMCS_COLOR1);
  EXPECT_EQ(Render().blend_mode, 0);
  EXPECT_EQ(device_state().pixel_program, nullptr);
  EXPECT_EQ(device_state().vertex_program, nullptr);
}

TEST_F(TextureSlotCommandsTest, DepthScalesFollowTheRenderTarget) {
  // ShowDepth's c0 and c1, and DepthToPositionImage's rx and ry by name.
  struct Case { const char* what; int target; int recreate_size; float rx, ry; };
  for (const Case& c : {Case{"back buffer", -1, -1, 0.5f, 0.375f},   // 1024 and 768 of 2048
                        Case{"512 slot", 3, -1, 0.25f, 0.25f},
                        Case{"2048 slot", 3, 6, 1.0f, 1.0f},
                        Case{"back buffer again", -1, -1, 0.5f, 0.375f}}) {
    SCOPED_TRACE(c.what);
    SheetBuilder sheet;
    if (c.recreate_size >= 0) sheet.row(181, {{1, c.target}, {2, c.recreate_size}, {4, 2}});
    sheet.row(182, {{1, c.target}});
    sheet.row(185);
    sheet.row(177, {{1, -3}});
    sheet.row(0);
    Load(sheet);
    const uint64_t draws = RenderDevice().draw_count();
    RunFrame();
    EXPECT_EQ(RenderDevice().draw_count(), draws + 2);
    EXPECT_FLOAT_EQ(device_state().pixel_constants[0][0], c.rx);
    EXPECT_FLOAT_EQ(device_state().pixel_constants[1][0], c.ry);
    EXPECT_EQ(Named(kDepthToPosition, "rx"), std::vector<float>{c.rx});
    EXPECT_EQ(Named(kDepthToPosition, "ry"), std::vector<float>{c.ry});
    EXPECT_EQ(device_state().textures[0], RenderDevice().depth_texture());
    EXPECT_EQ(device_state().pixel_program, nullptr);
  }
}

TEST_F(TextureSlotCommandsTest, PositionImageGetsTheProjectionAndTheInverses) {
  RunRow(184, {{1, 1}});
  RenderDevice().SetTransform(D3DTS_VIEW, MatrixTranslation(1, 2, 3));
  RunRow(177, {{1, 7}});
  EXPECT_EQ(device_state().textures[0], Render().texture_slots[7]);
  // Mode 1: x' = x, y' = y, z' = q z + r w, w' = z; so back: x, y, z = w',
  // w = (z' - q w') / r.
  const Matrix projection{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, kM33, 1}, {0, 0, kM43, 0}}};
  const Matrix inverse{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1 / kM43}, {0, 0, 1, -kM33 / kM43}}};
  ExpectMatrix(Named(kDepthToPosition, "tP"), projection, "tP");
  ExpectMatrix(Named(kDepthToPosition, "tPI"), inverse, "tPI");
  ExpectMatrix(Named(kDepthToPosition, "tVI"), MatrixTranslation(-1, -2, -3), "tVI");

  // A view that cannot be inverted (an eye on its own target) gives the identity.
  Matrix singular{};
  singular.m[3][3] = 1;
  RenderDevice().SetTransform(D3DTS_VIEW, singular);
  RunRow(177, {{1, 7}});
  ExpectMatrix(Named(kDepthToPosition, "tVI"), Matrix::Identity(), "tVI of a singular view");
}

TEST_F(TextureSlotCommandsTest, ShadowUsesTheCapturedLightView) {
  EXPECT_EQ(DepthCommands().light_view, Matrix::Identity());  // before any capture
  Device& d = RenderDevice();
  const Matrix light = MatrixTranslation(0, -1, 1);
  d.SetTransform(D3DTS_VIEW, light);
  RunRow(178, {});
  EXPECT_EQ(DepthCommands().light_view, light);

  // Another camera, a world transform, projection mode 1.
  RunRow(184, {{1, 1}});
  d.SetTransform(D3DTS_WORLD, MatrixTranslation(1, 2, 3));
  d.SetTransform(D3DTS_VIEW, MatrixScaling(2, 3, 4));
  RunRow(179, {{1, 20}, {2, 21}, {3, -1}, {4, 99}, {5, 51}});
  EXPECT_EQ(device_state().textures[0], Render().texture_slots[20]);
  EXPECT_EQ(device_state().textures[1], Render().texture_slots[21]);
  EXPECT_EQ(device_state().textures[2], Render().grab[0]);
  EXPECT_EQ(DepthCommands().light_view, light);  // read, not written

  const Matrix world_view{{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {2, 6, 12, 1}}};
  const Matrix projection{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, kM33, 1}, {0, 0, kM43, 0}}};
  const Matrix vp{{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4 * kM33, 4}, {2, 6, 12 * kM33 + kM43, 12}}};
  const Matrix lvp{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, kM33, 1}, {0, -1, kM33 + kM43, 1}}};
  ExpectMatrix(Named(kShadowApply, "light"), light, "light");
  ExpectMatrix(Named(kShadowApply, "view"), world_view, "view");
  ExpectMatrix(Named(kShadowApply, "proj"), projection, "proj");
  ExpectMatrix(Named(kShadowApply, "vp"), vp, "vp");
  ExpectMatrix(Named(kShadowApply, "lvp"), lvp, "lvp");
  EXPECT_EQ(Named(kShadowApply, "power"), std::vector<float>{0.2f});
  EXPECT_EQ(device_state().pixel_program, nullptr);

  ResetDepthCommands();
  EXPECT_EQ(DepthCommands().light_view, Matrix::Identity());
}

}  // namespace
}  // namespace mg::test
