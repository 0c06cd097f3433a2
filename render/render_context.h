// The device and the GPU resources every command shares (texture slots,
// grab textures, shared matrices, materials), and the small render-state
// operations commands build on: texture binding by index, the screen grab,
// blend modes, view/world selection, projection, viewport and colour-write
// modes.
#pragma once

#include <array>
#include <memory>

#include "platform/gpu/device.h"

namespace mg {

constexpr int kTextureSlotCount = 256;
constexpr int kRenderTargetSlotCount = 64;
constexpr int kRenderTargetSlotSize = 512;
constexpr int kMaterialCount = 256;
constexpr int kGrabCount = 3;

// Texture indices below 0 that BindTextureByIndex understands.
constexpr int kGrabTextureIndex = -1;
constexpr int kFontTextureIndex = -2;
constexpr int kDepthTextureIndex = -3;

struct RenderContext {
  std::unique_ptr<gpu::Device> device;

  std::array<gpu::Texture*, kTextureSlotCount> texture_slots{};
  std::array<int, kTextureSlotCount> slot_size{};  // edge size of each slot
  int render_target_slot_count = 0;
  std::array<std::array<gpu::Texture*, kGrabCount>, 2> grab_sets{};
  std::array<gpu::Texture*, kGrabCount> grab{};  // the current grab set
  gpu::Texture* font_texture = nullptr;

  gpu::Matrix startup_view = gpu::Matrix::Identity();
  gpu::Matrix camera_view = gpu::Matrix::Identity();
  gpu::Matrix world_base = gpu::Matrix::Identity();
  gpu::Matrix clock_view = gpu::Matrix::Identity();  // put back as the view by spline paths
  gpu::Matrix projection = gpu::Matrix::Identity();

  gpu::Material default_material{};
  std::array<gpu::Material, kMaterialCount> materials{};
  // Kept between commands: a light command overwrites only its own fields.
  std::array<gpu::Light, 8> lights{};
  int texture_lock = -1;  // 1: binding by index and locked material set do nothing
  int blend_mode = 0;

  // The viewport as the commands last set it. Grabs and passes read this
  // record; the device's own viewport also resets whenever a render target
  // is set, so the two are kept apart.
  gpu::Viewport viewport{0, 0, 1024, 768, 0, 1};
  float viewport_sx = 1.0f;
  float viewport_sy = 1.0f;
  uint32_t grab_filter = gpu::D3DTEXF_NONE;
  bool grab_mips = false;
  // Grab textures whose smaller levels were last rebuilt by a grab, and the
  // texture's version right after (GrabScreen skips a rebuild still valid).
  struct GrabMips {
    gpu::Texture* texture = nullptr;
    uint64_t version = 0;
  };
  std::array<GrabMips, 2 * kGrabCount> grab_mips_made{};
  int current_target_slot = -1;  // -1: the back buffer
  bool color_write_alpha = true;
};

RenderContext& Render();
gpu::Device& RenderDevice();

// Builds the context around a device (one with a GL backend, or a
// state-only one for tests). Also allocates the sheet buffers. False when
// there is no device.
bool CreateRenderContext(std::unique_ptr<gpu::Device> device);
void ReleaseRenderContext();

void BindTextureByIndex(int stage, int index, int grab_number);
void GrabScreen(int n);
void RegenerateMips(gpu::Texture* texture);
void SetBlendMode(int mode);
void SetMaterialUnlessLocked(const gpu::Material& material);
void SelectView(int mode);
void SelectWorld(int mode);
void SetProjectionMode(int mode);
void SetViewportMode(int mode);
void SetColorWriteMode(int mode);

// The depth of the screen plane under an identity view. The projection's w
// is the eye depth (m34 = 1, m44 = 0), so a vertex at depth 0 would have
// w = 0 and be clipped away; at depth 2 the frame is the one the screen
// effects and screen-space shapes are laid out in: x from -2 to 2 spans the
// width, y from -1.5 to 1.5 the height in projection mode 0 (-2 to 2 in
// mode 1).
constexpr float kScreenPlaneZ = 2.0f;

// The projection matrix of a mode (0 back buffer, 1 square, 2 wide); false
// for other modes.
bool ProjectionForMode(int mode, gpu::Matrix* out);

}  // namespace mg
