/*
 * Runs render rows, or calls the binding and viewport functions directly, and checks two records
 * that can differ: the state the device holds, and the context's own fields such as viewport,
 * target slot, blend mode and texture lock. Many checks feed an out-of-range cell right after a
 * valid one and expect the valid result to survive. Steps within a test therefore depend on the
 * state left by the steps before them.
 */
#include <gtest/gtest.h>

#include <iterator>

#include "render/render_commands.h"
#include "render/render_context.h"
#include "support/engine_fixture.h"

namespace mg::test {
namespace {

using namespace gpu;

class RenderCommandTest : public EngineTest {
 protected:
  uint32_t rs(uint32_t state) { return device_state().render[state]; }
};

// Every render state a blend mode may touch starts at a value of its own
// (kKept): a mode must set exactly its states to exactly their values and
// leave the others alone.
TEST_F(RenderCommandTest, BlendModesSetExactlyTheirRenderStates) {
  // A marker for the table only, never written to the device; no expected value is this large, so
  // the two cannot be confused.
  constexpr uint32_t kKept = 0xFFFFFFFFu;
  constexpr uint32_t kStates[] = {D3DRS_ZWRITEENABLE, D3DRS_ALPHATESTENABLE, D3DRS_ALPHABLENDENABLE,
                                  D3DRS_SRCBLEND,     D3DRS_DESTBLEND,       D3DRS_BLENDOP,
                                  D3DRS_ALPHAREF,     D3DRS_ALPHAFUNC};
  // Columns in the order of kStates.
  struct Case { int mode; uint32_t value[8]; };
  // Modes 1 to 5 differ only in the blend operation; mode 7 matches mode 1 but leaves the alpha
  // test alone.
  const Case kCases[] = {
      {0, {kKept, 0, 0, kKept, kKept, kKept, kKept, kKept}},
      {1, {0, 0, 1, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, kKept, kKept}},
      {2, {0, 0, 1, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT, kKept, kKept}},
      {3, {0, 0, 1, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, kKept, kKept}},
      {4, {0, 0, 1, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN, kKept, kKept}},
      {5, {0, 0, 1, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX, kKept, kKept}},
      {6, {0, 1, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 1, D3DCMP_GREATEREQUAL}},
      {7, {0, kKept, 1, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, kKept, kKept}},
      {8, {kKept, kKept, kKept, kKept, kKept, kKept, kKept, kKept}},
      {-1, {kKept, kKept, kKept, kKept, kKept, kKept, kKept, kKept}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    // Seeding again for each mode keeps one mode's states from passing as the next one's. The seed
    // encodes the column: in mode 0 the alpha reference, column 6, must still read 0x1006
    // afterwards.
    for (size_t k = 0; k < std::size(kStates); ++k)
      RenderDevice().SetRenderState(kStates[k], 0x1000 + uint32_t(k));
    RunRow(7, {{1, c.mode}});
    for (size_t k = 0; k < std::size(kStates); ++k) {
      const uint32_t expected = c.value[k] == kKept ? 0x1000 + uint32_t(k) : c.value[k];
      EXPECT_EQ(rs(kStates[k]), expected) << "render state " << kStates[k];
    }
    // The number is recorded even for modes 8 and -1, which set no render state.
    EXPECT_EQ(Render().blend_mode, c.mode);
  }
}

TEST_F(RenderCommandTest, DepthCullAndColourWriteCommandsMapTheirCells) {
  RunRow(44, {});
  EXPECT_EQ(rs(D3DRS_ZENABLE), 0u);
  EXPECT_EQ(rs(D3DRS_ZWRITEENABLE), 0u);
  RunRow(43, {});
  EXPECT_EQ(rs(D3DRS_ZENABLE), D3DZB_TRUE);
  EXPECT_EQ(rs(D3DRS_ZWRITEENABLE), 1u);
  // Row 197 follows row 43, which turned depth writes on, so the 0 here is a visible change.
  RunRow(197, {{1, 0}});
  EXPECT_EQ(rs(D3DRS_ZWRITEENABLE), 0u);
  // Writes are off at this point, so treating every nonzero cell as on would show up.
  RunRow(197, {{1, 2}});  // not 0 or 1: unchanged
  EXPECT_EQ(rs(D3DRS_ZWRITEENABLE), 0u);

  struct Cull { int cell; uint32_t mode; };
  for (Cull c : {Cull{0, D3DCULL_NONE}, Cull{1, D3DCULL_CW}, Cull{2, D3DCULL_CCW}, Cull{3, D3DCULL_CCW},
                 Cull{-1, D3DCULL_CCW}}) {
    RunRow(52, {{1, c.cell}});
    EXPECT_EQ(rs(D3DRS_CULLMODE), c.mode) << c.cell;
  }

  struct Write { int mode; uint32_t mask; bool alpha; };
  // The mask bits are red 1, green 2, blue 4 and alpha 8: 7 is colour without alpha, 8 alpha
  // alone, 15 all four. The context's flag follows the alpha bit.
  for (Write w : {Write{0, 7, false}, Write{2, 8, true}, Write{1, 15, true}, Write{3, 15, true}}) {
    RunRow(81, {{1, w.mode}});
    EXPECT_EQ(rs(D3DRS_COLORWRITEENABLE), w.mask) << w.mode;
    EXPECT_EQ(Render().color_write_alpha, w.alpha) << w.mode;
  }
}

TEST_F(RenderCommandTest, RenderTargetCommandKeepsTheRecordedViewport) {
  // Mode 1 records the centred square, x = (1024 - 512) / 2 = 256 and y = (768 - 512) / 2 = 128,
  // which differs from a slot's own full viewport and so tells the two records apart.
  SetViewportMode(1);
  RunRow(182, {{1, 5}});
  EXPECT_EQ(device_state().render_target.texture, Render().texture_slots[5]);
  EXPECT_EQ(Render().current_target_slot, 5);
  // The device reset its own viewport to the slot; the record is untouched.
  EXPECT_EQ(device_state().viewport, (Viewport{0, 0, 512, 512, 0, 1}));
  EXPECT_EQ(Render().viewport, (Viewport{256, 128, 512, 512, 0, 1}));

  RunRow(182, {{1, 64}});  // not a render-target slot
  EXPECT_EQ(Render().current_target_slot, 5);
  RunRow(182, {{1, -1}});
  EXPECT_TRUE(device_state().render_target.is_back_buffer());
  EXPECT_EQ(Render().current_target_slot, -1);
  // Going back to the back buffer, unlike choosing a slot, does replace the recorded viewport, so
  // record and device agree again.
  EXPECT_EQ(Render().viewport, (Viewport{0, 0, 1024, 768, 0, 1}));
  EXPECT_EQ(device_state().viewport, (Viewport{0, 0, 1024, 768, 0, 1}));
}

TEST_F(RenderCommandTest, ViewportModesAndRectangles) {
  struct Case { int mode; Viewport record; float sx; };
  const Case kCases[] = {
      {0, {0, 0, 1024, 768, 0, 1}, 1.0f},
      {1, {256, 128, 512, 512, 0, 1}, 1024.0f / 768.0f},
      {2, {0, 0, 1280, 800, 0, 1}, 1.0f},
      {3, {0, 0, 1024, 1024, 0, 1}, 1.0f},
  };
  // The order counts: mode 1 is the last one that fits the 1024 x 768 back buffer, and the device
  // check after the loop relies on that.
  for (const Case& c : kCases) {
    SetViewportMode(c.mode);
    EXPECT_EQ(Render().viewport, c.record) << c.mode;
    EXPECT_FLOAT_EQ(Render().viewport_sx, c.sx);
  }
  // Modes 2 and 3 do not fit the back buffer: the device keeps mode 1's.
  EXPECT_EQ(device_state().viewport, (Viewport{256, 128, 512, 512, 0, 1}));
  // An odd value planted so that the rectangle row's reset of the vertical scale to 1 can be seen;
  // the horizontal one is already 1 after mode 3.
  Render().viewport_sy = 3;
  RunRow(62, {{1, 10}, {2, 20}, {3, 300}, {4, 200}});
  EXPECT_EQ(Render().viewport, (Viewport{10, 20, 300, 200, 0, 1}));
  EXPECT_EQ(device_state().viewport, (Viewport{10, 20, 300, 200, 0, 1}));
  EXPECT_FLOAT_EQ(Render().viewport_sx, 1.0f);
  EXPECT_FLOAT_EQ(Render().viewport_sy, 1.0f);
}

TEST_F(RenderCommandTest, BindTextureIgnoresItsOwnLockButIndexBindingHonoursIt) {
  RenderContext& r = Render();
  // Gives record 3 a colour of its own so the bound material can be recognised.
  r.materials[3].Diffuse = {0.5f, 0.25f, 1, 1};
  RunRow(135, {{1, 2}, {2, 1}, {3, 7}, {4, 3}});  // lock on, slot 7 on stage 2, material 3
  EXPECT_EQ(r.texture_lock, 1);
  EXPECT_EQ(device_state().textures[2], r.texture_slots[7]);
  EXPECT_EQ(device_state().material, r.materials[3]);

  BindTextureByIndex(2, 9, 0);  // locked: nothing
  EXPECT_EQ(device_state().textures[2], r.texture_slots[7]);
  // The lock covers materials too: the default is refused and the row's material 3 stays bound.
  SetMaterialUnlessLocked(r.default_material);
  EXPECT_EQ(device_state().material, r.materials[3]);

  RunRow(135, {{1, 9}, {2, 0}, {3, 1}, {4, 255}});  // unlock; stage 9 and material 255 out of range
  // Cell 2 = 0 is stored as -1, not 0. Record 255 can be written, yet this row does not bind it,
  // so material 3 remains.
  EXPECT_EQ(r.texture_lock, -1);
  EXPECT_EQ(device_state().material, r.materials[3]);
  RunRow(135, {{1, 1}, {2, 2}, {3, -1}, {4, -1}});  // grab into texture 0 and bind it
  EXPECT_EQ(device_state().textures[1], r.grab[0]);
}

TEST_F(RenderCommandTest, BindTextureByIndexCoversSlotsGrabsFontAndDepth) {
  RenderContext& r = Render();
  BindTextureByIndex(0, 12, 0);
  EXPECT_EQ(device_state().textures[0], r.texture_slots[12]);
  // For index -1 the third argument picks the grab texture; for slots it plays no part in the
  // result.
  BindTextureByIndex(1, -1, 1);
  EXPECT_EQ(device_state().textures[1], r.grab[1]);
  BindTextureByIndex(2, -3, 0);
  EXPECT_EQ(device_state().textures[2], RenderDevice().depth_texture());
  BindTextureByIndex(0, -4, 0);  // unknown negative: nothing
  EXPECT_EQ(device_state().textures[0], r.texture_slots[12]);
  // Each tuple breaks a single argument: stage 8, index 256, grab 3, then stage -1. Stage 0 must
  // keep slot 12 throughout.
  for (auto [stage, index, grab] : {std::tuple{8, 0, 0}, std::tuple{0, 256, 0}, std::tuple{0, -1, 3},
                                    std::tuple{-1, 0, 0}}) {
    BindTextureByIndex(stage, index, grab);
    EXPECT_EQ(device_state().textures[0], r.texture_slots[12]) << stage << " " << index << " " << grab;
  }
  RunRow(136, {{1, 1}});
  // The row repoints the current grabs at another set, so pointers are compared, not contents. Set
  // 2 is refused below and set 1 stays current.
  EXPECT_EQ(r.grab[2], r.grab_sets[1][2]);
  EXPECT_EQ(r.grab[2]->desc().width, 1024u);
  RunRow(136, {{1, 2}});
  EXPECT_EQ(r.grab[2], r.grab_sets[1][2]);
}

TEST_F(RenderCommandTest, ProjectionModesAndTextureFilter) {
  // The modes change only the vertical scale; mode 0 uses 1024 / 768 = 1.3333334 to offset the
  // screen's shape.
  for (auto [mode, m22] : {std::pair{0, 1.3333334f}, std::pair{1, 1.0f}, std::pair{2, 0.75018758f}}) {
    RunRow(184, {{1, mode}});
    const Matrix& p = device_state().projection;
    EXPECT_FLOAT_EQ(p.m[1][1], m22);
    EXPECT_FLOAT_EQ(p.m[0][0], 1.0f);
    // With w equal to eye depth, these terms map depth 0.0156 or so to 0 and about 12.5 to 1, in
    // each mode.
    EXPECT_FLOAT_EQ(p.m[2][2], 1.0012515783309937f);
    EXPECT_FLOAT_EQ(p.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(p.m[3][2], -0.015634771436452866f);
    EXPECT_FLOAT_EQ(p.m[3][3], 0.0f);
  }
  // Mode 3 leaves the vertical scale at mode 2's value.
  RunRow(184, {{1, 3}});
  EXPECT_FLOAT_EQ(device_state().projection.m[1][1], 0.75018758f);

  // The two filters differ so that swapping the magnification and minification cells would fail.
  RunRow(134, {{1, 2}, {2, D3DTEXF_POINT}, {3, D3DTEXF_NONE}});
  EXPECT_EQ(device_state().sampler[2][D3DSAMP_MAGFILTER], D3DTEXF_POINT);
  EXPECT_EQ(device_state().sampler[2][D3DSAMP_MINFILTER], D3DTEXF_NONE);
}

}  // namespace
}  // namespace mg::test
