/*
 * Holds the one render context of the program and the operations that keep its records and the
 * device in step. CreateRenderContext must succeed before anything else here is used, and
 * ReleaseRenderContext ends that span. Commands pass a small mode or index, which is checked and
 * turned into device calls; values outside the known range mostly change nothing. A grab copies
 * the recorded viewport area of the current target into a texture that can then be bound.
 */
#include "render/render_context.h"

#include <algorithm>

#include "effects/shader_library.h"
#include "effects/texture_set.h"
#include "geometry/loaded_meshes.h"
#include "geometry/mesh_slots.h"
#include "platform/message.h"
#include "sheet/sheet.h"
#include "shell/show_clock.h"

namespace mg {

using namespace gpu;

namespace {

RenderContext g_render;

constexpr Material kDefaultMaterial{
    .Diffuse = {1, 1, 1, 1}, .Ambient = {1, 1, 1, 1}, .Specular = {}, .Emissive = {}, .Power = 0};

// Zero levels asks for the full mip chain, which RegenerateMips relies on: it writes down to level
// 8, which is 2 pixels wide for size 512 and 4 for size 1024.
TextureDesc RenderTargetDesc(uint32_t size) {
  return {.width = size, .height = size, .levels = 0, .render_target = true};
}

}  // namespace

RenderContext& Render() { return g_render; }
// There is no null test, so this may be called only while a context exists.
gpu::Device& RenderDevice() { return *g_render.device; }

bool CreateRenderContext(std::unique_ptr<gpu::Device> device) {
  if (!device) return false;
  g_render = RenderContext{};
  g_render.device = std::move(device);
  gpu::Device& d = *g_render.device;

  g_render.default_material = kDefaultMaterial;
  d.Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 8.0f, 0);
  g_render.startup_view = g_render.camera_view = g_render.world_base = Matrix::Identity();
  AllocateSheets();
  CreateShaderLibrary();
  CreateMeshSlots(d);

  // The texture set-up: the font, the grab sets, the render-target slots,
  // then the built-in textures.
  CreateFontTexture();
  // The grab sets and the render-target slots. Their GL storage is made on
  // first use, so creating all of them up front costs nothing.
  for (int set = 0; set < 2; ++set)
    for (int i = 0; i < kGrabCount; ++i)
      g_render.grab_sets[set][i] = d.CreateTexture(RenderTargetDesc(set == 0 ? 512 : 1024));
  g_render.grab = g_render.grab_sets[0];
  g_render.render_target_slot_count = kRenderTargetSlotCount;
  for (int slot = 0; slot < kRenderTargetSlotCount; ++slot) {
    g_render.slot_size[slot] = kRenderTargetSlotSize;
    g_render.texture_slots[slot] = d.CreateTexture(RenderTargetDesc(kRenderTargetSlotSize));
    // A failed texture does not stop the start-up. The slot stays null, and code that uses a slot
    // has to test for that, as SetRenderTarget does.
    if (!g_render.texture_slots[slot]) ShowMessage("-1", "tex");
  }
  CreateBuiltinTextures();

  d.SetRenderTarget(0, Surface{});
  WriteCell(0, 0, 1);  // row 0 of the fresh sheet does nothing
  g_render.startup_view = g_render.world_base = Matrix::Identity();
  return true;
}

void ReleaseRenderContext() {
  // Their buffers and textures go with the device.
  ResetMeshSlots();
  ResetLoadedMeshes();
  ResetTextureSet();
  ResetShaderLibrary();
  // This destroys the device, so it comes after the resets above and also clears the raw texture
  // pointers the device owned.
  g_render = RenderContext{};
}

// While the lock is 1 nothing is bound. The grab number must be 0..2 even when the index does not
// ask for a grab, and an index below -3 does nothing.
void BindTextureByIndex(int stage, int index, int grab_number) {
  if (g_render.texture_lock == 1 || index > 255 || unsigned(stage) > 7 ||
      unsigned(grab_number) > 2)
    return;
  gpu::Device& d = RenderDevice();
  if (index >= 0) {
    d.SetTexture(stage, g_render.texture_slots[index]);
  } else if (index == kGrabTextureIndex) {
    // The grab is taken at the moment of binding, so the texture shows what has been drawn up to
    // this point.
    GrabScreen(grab_number);
    d.SetTexture(stage, g_render.grab[grab_number]);
  } else if (index == kFontTextureIndex) {
    d.SetTexture(stage, g_render.font_texture);
  } else if (index == kDepthTextureIndex) {
    d.SetTexture(stage, d.depth_texture());
  }
}

void GrabScreen(int n) {
  if (unsigned(n) >= unsigned(kGrabCount) || !g_render.grab[n]) return;
  const Viewport& v = g_render.viewport;
  const Rect rect{int32_t(v.X), int32_t(v.Y), int32_t(v.X + v.Width), int32_t(v.Y + v.Height)};
  gpu::Device& d = RenderDevice();
  Texture* grab = g_render.grab[n];
  bool copied = false;
  const Result result = d.Grab(d.GetRenderTarget(), rect, grab, g_render.grab_filter, &copied);
  if (!g_render.grab_mips) return;
  // A skipped copy keeps the smaller levels too, when the last rebuild made
  // them from this very picture and nothing has written the texture since.
  auto it = std::find_if(g_render.grab_mips_made.begin(), g_render.grab_mips_made.end(),
                         [&](const RenderContext::GrabMips& m) { return m.texture == grab; });
  // A version that differs means something else wrote the texture after the last rebuild, so its
  // smaller levels can no longer be relied on.
  if (result == Result::Ok && !copied && it != g_render.grab_mips_made.end() &&
      it->version == d.TextureVersion(grab))
    return;
  RegenerateMips(grab);
  if (it == g_render.grab_mips_made.end())
    it = std::find_if(g_render.grab_mips_made.begin(), g_render.grab_mips_made.end(),
                      [](const RenderContext::GrabMips& m) { return m.texture == nullptr; });
  // The version is read after the rebuild, so the next grab compares against the finished levels.
  // The table has six entries, one for each texture of the two grab sets; if none were free, the
  // rebuild would just not be remembered and would run again next time.
  if (it != g_render.grab_mips_made.end()) *it = {grab, d.TextureVersion(grab)};
}

void RegenerateMips(gpu::Texture* texture) {
  if (!texture) return;
  // Exactly eight smaller levels, each rebuilt from the one above.
  for (uint32_t level = 0; level < 8; ++level) {
    // The order must run downward, since each step reads the level the step before has just
    // written: 512 to 256, then 256 to 128, and so on to 2. A failed step is reported and the loop
    // goes on.
    const Result result = RenderDevice().StretchRect(Surface{texture, level}, nullptr,
                                               Surface{texture, level + 1}, nullptr,
                                               D3DTEXF_LINEAR);
    if (result != Result::Ok) ShowMessage("err", "err");
  }
}

void SetBlendMode(int mode) {
  g_render.blend_mode = mode;
  gpu::Device& d = RenderDevice();
  // Mode 0 does not turn depth writes back on, so after one of the modes 1 to 7 they stay off
  // until DepthOn or SetDepthWrite.
  if (mode == 0) {
    d.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d.SetRenderState(D3DRS_ALPHATESTENABLE, 0);
  } else if (mode >= 1 && mode <= 5) {
    d.SetRenderState(D3DRS_ZWRITEENABLE, 0);
    d.SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d.SetRenderState(D3DRS_BLENDOP, uint32_t(mode));  // add, sub, revsub, min, max
  } else if (mode == 6) {
    d.SetRenderState(D3DRS_ZWRITEENABLE, 0);
    d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    // With a reference of 1 and "greater or equal", only pixels whose alpha is 0 are dropped.
    d.SetRenderState(D3DRS_ALPHAREF, 1);
    d.SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    d.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    d.SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  } else if (mode == 7) {
    // Adds like mode 1 but leaves the alpha test alone: after mode 6 the test stays on, after mode
    // 1 it stays off.
    d.SetRenderState(D3DRS_ZWRITEENABLE, 0);
    d.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d.SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    d.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  }
}

void SetMaterialUnlessLocked(const gpu::Material& material) {
  if (g_render.texture_lock != 1) RenderDevice().SetMaterial(material);
}

// Mode 0 uses the camera only while the show runs, and the start-up view otherwise. A camera must
// therefore store camera_view before it calls this. Modes other than 0 and 1 keep the current
// view.
void SelectView(int mode) {
  if (mode == 1)
    RenderDevice().SetTransform(D3DTS_VIEW, Matrix::Identity());
  else if (mode == 0)
    RenderDevice().SetTransform(D3DTS_VIEW,
                          ShowRunning() ? g_render.camera_view : g_render.startup_view);
}

void SelectWorld(int mode) {
  if (mode == 1)
    RenderDevice().SetTransform(D3DTS_WORLD, Matrix::Identity());
  else if (mode == 0)
    RenderDevice().SetTransform(D3DTS_WORLD, g_render.world_base);
}

bool ProjectionForMode(int mode, gpu::Matrix* out) {
  float m22;
  switch (mode) {
    // 768 * 0.0009765625 is 0.75, so the factor is 1.3333. At depth 2 a y of 1.5 becomes 2, and
    // divided by w = 2 that is 1, the top edge.
    case 0: m22 = float(1.0 / (768 * 0.0009765625)); break;
    case 1: m22 = 1.0f; break;
    case 2: m22 = 0.7501875758171082f; break;
    default: return false;
  }
  Matrix m{};
  m.m[0][0] = 1;
  m.m[1][1] = m22;
  // After the division by w, depth z becomes about 1.00125 - 0.01563 / z. That is 0 near z =
  // 0.0156 and 1 near z = 12.49, and geometry outside this span is clipped.
  m.m[2][2] = 1.0012515783309937f;
  m.m[2][3] = 1;
  m.m[3][2] = -0.015634771436452866f;
  *out = m;
  return true;
}

void SetProjectionMode(int mode) {
  Matrix m;
  // An unknown mode leaves both the device and the recorded projection as they were, so the two
  // stay equal.
  if (!ProjectionForMode(mode, &m)) return;
  RenderDevice().SetTransform(D3DTS_PROJECTION, m);
  g_render.projection = m;
}

void SetViewportMode(int mode) {
  struct Mode { uint32_t x, y, w, h; float sx; };
  // Mode 1 is a 512 square in the middle of 1024 x 768, at x = 256 and y = 128; its horizontal
  // scale is 1.3333.
  constexpr Mode kModes[] = {
      {0, 0, 1024, 768, 1.0f},
      {256, (768 - 512) / 2, 512, 512, 1024.0f / 768.0f},
      {0, 0, 1280, 800, 1.0f},
      {0, 0, 1024, 1024, 1.0f},
  };
  if (mode < 0 || mode > 3) return;
  const Mode& m = kModes[mode];
  g_render.viewport = {m.x, m.y, m.w, m.h, 0, 1};
  g_render.viewport_sx = m.sx;
  g_render.viewport_sy = 1.0f;
  // The device refuses a viewport larger than its target (modes 2 and 3 on
  // the back buffer) and keeps its own; the record above still changes.
  RenderDevice().SetViewport(g_render.viewport);
}

void SetColorWriteMode(int mode) {
  switch (mode) {
    // The mask bits are red 1, green 2, blue 4 and alpha 8, so 7 writes colour only, 15 everything
    // and 8 alpha only. The flag follows bit 8 and must change together with the mask.
    case 0:
      RenderDevice().SetRenderState(D3DRS_COLORWRITEENABLE, 7);
      g_render.color_write_alpha = false;
      break;
    case 1:
      RenderDevice().SetRenderState(D3DRS_COLORWRITEENABLE, 15);
      g_render.color_write_alpha = true;
      break;
    case 2:
      RenderDevice().SetRenderState(D3DRS_COLORWRITEENABLE, 8);
      g_render.color_write_alpha = true;
      break;
    default: break;
  }
}

}  // namespace mg
