/*
 * Carries out the render-state rows: a function reads its arguments from the row's cells and sets
 * device state directly or through the shared operations of the render context. The viewport, the
 * texture lock, the current grab set and the target slot are also recorded in that context, where
 * later commands find them.
 */
#include "render/render_commands.h"

#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"

namespace mg {

using namespace gpu;

namespace {

// Copies from the current render target into level 0 of the slot named by cell 1, scaled to fill
// it, with cell 2 as the filter. An empty slot is skipped.
void CopyRectToSlot(const Rect& rect) {
  const int slot = Cell(1);
  if (slot < 0 || slot > 255) return;
  gpu::Texture* texture = Render().texture_slots[slot];
  if (!texture) return;
  RenderDevice().StretchRect(RenderDevice().GetRenderTarget(), &rect, Surface{texture, 0}, nullptr,
                       uint32_t(Cell(2)));
}

}  // namespace

void ClearTarget() {
  // Cells 1 to 4 are r, g, b, a, packed as ARGB: 255, 128, 0, 255 gives 0xFFFF8000. The masks keep
  // the low 8 bits, so 256 counts as 0.
  const uint32_t color = uint32_t(Cell(4) & 0xFF) << 24 | uint32_t(Cell(1) & 0xFF) << 16 |
                         uint32_t(Cell(2) & 0xFF) << 8 | uint32_t(Cell(3) & 0xFF);
  RenderDevice().Clear(0, nullptr, D3DCLEAR_TARGET, color, 8.0f, 0);
}

// The depth passed is 8.0, not 1.0; the device clamps it.
void ClearDepth() { RenderDevice().Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 8.0f, 0); }

void SetBlendModeCommand() { SetBlendMode(Cell(1)); }

void DepthOn() {
  RenderDevice().SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  // Blend modes 1 to 7 turn depth writes off, so a row that needs both must come after the blend
  // row.
  RenderDevice().SetRenderState(D3DRS_ZWRITEENABLE, 1);
}

void DepthOff() {
  RenderDevice().SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  RenderDevice().SetRenderState(D3DRS_ZWRITEENABLE, 0);
}

void SetDepthWrite() {
  const int on = Cell(1);
  if (on == 0 || on == 1) RenderDevice().SetRenderState(D3DRS_ZWRITEENABLE, uint32_t(on));
}

void SetCullMode() {
  const int mode = Cell(1);
  // Direct3D counts cull modes from 1: 0 here is none, 1 clockwise, 2 counterclockwise.
  if (mode >= 0 && mode <= 2) RenderDevice().SetRenderState(D3DRS_CULLMODE, uint32_t(mode + 1));
}

void SetColorWrite() { SetColorWriteMode(Cell(1)); }

void SetViewportRect() {
  RenderContext& r = Render();
  r.viewport = {uint32_t(Cell(1)), uint32_t(Cell(2)), uint32_t(Cell(3)), uint32_t(Cell(4)), 0, 1};
  r.viewport_sx = r.viewport_sy = 1.0f;
  RenderDevice().SetViewport(r.viewport);
}

void SetTextureFilter() {
  const uint32_t sampler = uint32_t(Cell(1));
  RenderDevice().SetSamplerState(sampler, D3DSAMP_MAGFILTER, uint32_t(Cell(2)));
  RenderDevice().SetSamplerState(sampler, D3DSAMP_MINFILTER, uint32_t(Cell(3)));
}

void BindTexture() {
  RenderContext& r = Render();
  const int lock = Cell(2);
  if (lock == 1) r.texture_lock = 1;
  if (lock == 0) r.texture_lock = -1;
  const int stage = Cell(1);
  const int index = Cell(3);
  // This binding ignores the lock.
  if (index <= 255 && unsigned(stage) <= 7) {
    // Any negative index means a fresh grab here, while BindTextureByIndex gives -2 and -3
    // meanings of their own.
    if (index < 0) {
      GrabScreen(0);
      RenderDevice().SetTexture(uint32_t(stage), r.grab[0]);
    } else {
      RenderDevice().SetTexture(uint32_t(stage), r.texture_slots[index]);
    }
  }
  const int material = Cell(4);
  if (unsigned(material) <= 254) RenderDevice().SetMaterial(r.materials[material]);
}

void SelectGrabSet() {
  const int set = Cell(1);
  if (set == 0 || set == 1) Render().grab = Render().grab_sets[set];
}

void CopyViewportToSlot() {
  const Viewport& v = Render().viewport;
  CopyRectToSlot({int32_t(v.X), int32_t(v.Y), int32_t(v.X + v.Width), int32_t(v.Y + v.Height)});
}

void CopyScreenToSlot() { CopyRectToSlot({0, 0, 1024, 768}); }

void SetRenderTarget() {
  RenderContext& r = Render();
  const int target = Cell(1);
  if (target == -1) {
    // An empty surface selects the back buffer. The viewport is set afterwards because setting a
    // target resets the device's own.
    RenderDevice().SetRenderTarget(0, Surface{});
    SetViewportMode(0);
    r.current_target_slot = -1;
  } else if (target >= 0 && target < r.render_target_slot_count && r.texture_slots[target]) {
    // The device resets its own viewport to the slot; the recorded one stays.
    RenderDevice().SetRenderTarget(0, Surface{r.texture_slots[target], 0});
    r.current_target_slot = target;
  }
}

void SetProjection() { SetProjectionMode(Cell(1)); }

}  // namespace mg
