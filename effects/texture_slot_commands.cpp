#include "effects/texture_slot_commands.h"

#include <cstdint>
#include <iterator>

#include "effects/passes.h"
#include "effects/shader_library.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"

namespace mg {

using namespace gpu;

namespace {

constexpr uint32_t kSlotEdges[] = {32, 64, 128, 256, 512, 1024, 2048};
constexpr TextureFormat kSlotFormats[] = {TextureFormat::A8R8G8B8, TextureFormat::A16B16G16R16F,
                                          TextureFormat::A32B32G32R32F};

// Cell values 0 wrap, 1 clamp, 2 mirror, 3 border; 0 for any other value.
uint32_t AddressMode(int cell) {
  switch (cell) {
    case 0: return D3DTADDRESS_WRAP;
    case 1: return D3DTADDRESS_CLAMP;
    case 2: return D3DTADDRESS_MIRROR;
    case 3: return D3DTADDRESS_BORDER;
    default: return 0;
  }
}

}  // namespace

void CopyTextureSlot() {
  const int slot = Cell(1);
  if (slot < 0 || slot >= kTextureSlotCount || !Render().texture_slots[slot]) return;
  Device& d = RenderDevice();
  // The pass puts its own blend mode and colour sources back before it
  // draws, so the copy lands unblended.
  d.SetRenderState(D3DRS_COLORVERTEX, 0);
  d.SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
  SetBlendMode(6);
  d.SetTexture(0, Render().texture_slots[slot]);  // straight to the stage, lock or not
  d.SetVertexShader(ShaderLibrary()[kPassThroughVertex]);
  d.SetPixelShader(ShaderLibrary()[kCopy]);
  FullScreenPass();
  d.SetPixelShader(nullptr);
  d.SetVertexShader(nullptr);
}

void SetSamplerAddressing() {
  const int sampler = Cell(1);
  if (sampler < 0 || sampler >= int(kSamplerCount)) return;
  Device& d = RenderDevice();
  const uint32_t s = uint32_t(sampler);
  const uint32_t border = (uint32_t(Cell(7)) & 0xFF) << 24 | (uint32_t(Cell(4)) & 0xFF) << 16 |
                          (uint32_t(Cell(5)) & 0xFF) << 8 | (uint32_t(Cell(6)) & 0xFF);
  d.SetSamplerState(s, D3DSAMP_BORDERCOLOR, border);
  if (const uint32_t u = AddressMode(Cell(2))) d.SetSamplerState(s, D3DSAMP_ADDRESSU, u);
  if (const uint32_t v = AddressMode(Cell(3))) d.SetSamplerState(s, D3DSAMP_ADDRESSV, v);
}

void RecreateTextureSlot() {
  RenderContext& r = Render();
  const int slot = Cell(1), size = Cell(2), format = Cell(4);
  if (slot < 0 || slot >= r.render_target_slot_count || !r.texture_slots[slot]) return;
  if (size < 0 || size >= int(std::size(kSlotEdges))) return;
  if (format < 0 || format >= int(std::size(kSlotFormats))) return;

  Device& d = RenderDevice();
  // The new texture comes first: if it cannot be made, the slot keeps the
  // one it has and nothing changes.
  Texture* const fresh = d.CreateTexture({.width = kSlotEdges[size],
                                          .height = kSlotEdges[size],
                                          .levels = 0,
                                          .render_target = true,
                                          .format = kSlotFormats[format]});
  if (!fresh) return;
  Texture* const old = r.texture_slots[slot];

  // Releasing unbinds the old texture everywhere the device holds it (stages
  // go empty, a render target falls back to the back buffer). Whatever held
  // the slot holds the slot's new texture instead.
  bool stages[kTextureStageCount] = {};
  for (uint32_t s = 0; s < kTextureStageCount; ++s) stages[s] = d.state().textures[s] == old;
  const bool was_target = d.GetRenderTarget().texture == old;
  const Viewport viewport = d.GetViewport();
  d.ReleaseTexture(old);
  r.texture_slots[slot] = fresh;
  r.slot_size[slot] = int(kSlotEdges[size]);
  for (uint32_t s = 0; s < kTextureStageCount; ++s)
    if (stages[s]) d.SetTexture(s, fresh);
  // Setting the target resets the device's viewport; the one it had comes
  // back where it fits the new size (the device refuses it otherwise and
  // keeps the whole target). The recorded viewport is not touched.
  if (was_target) {
    d.SetRenderTarget(0, Surface{fresh, 0});
    d.SetViewport(viewport);
  }
}

}  // namespace mg
