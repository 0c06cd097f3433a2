// A device with the semantics of the Direct3D 9 device as the commands use
// it. State is kept as the show set it, in plain arrays indexed by the
// D3D numbers; a backend (OpenGL, or none) turns it into pictures. A device
// made without a backend tracks state and skips drawing, which is how most
// command tests run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gpu/d3d_constants.h"
#include "platform/gpu/types.h"

namespace mg::gpu {

constexpr uint32_t kBackBufferWidth = 1024;
constexpr uint32_t kBackBufferHeight = 768;
constexpr uint32_t kDepthTextureSize = 2048;

enum class TextureFormat : uint8_t {
  A8R8G8B8,
  A16B16G16R16F,
  A32B32G32R32F,
  Depth,  // the one depth texture; sampled as its depth value
};

// Zero means default: a 0 level count asks for the full mip chain.
struct TextureDesc {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t levels = 0;
  bool render_target = false;
  bool auto_mips = false;
  TextureFormat format = TextureFormat::A8R8G8B8;
};

class Texture {
 public:
  explicit Texture(const TextureDesc& desc);
  const TextureDesc& desc() const { return desc_; }
  uint32_t level_count() const { return level_count_; }
  uint32_t level_width(uint32_t level) const;
  uint32_t level_height(uint32_t level) const;

  // Owned by the backend; the device never reads them.
  uint32_t backend_name = 0;
  bool backend_storage = false;

 private:
  TextureDesc desc_;
  uint32_t level_count_;
};

// One level of a texture, or the back buffer (texture == nullptr).
struct Surface {
  Texture* texture = nullptr;
  uint32_t level = 0;
  bool is_back_buffer() const { return texture == nullptr; }
  uint32_t width() const;
  uint32_t height() const;
  friend bool operator==(const Surface&, const Surface&) = default;
};

struct DeviceState {
  std::array<uint32_t, kRenderStateCount> render{};
  std::array<std::array<uint32_t, kSamplerStateCount>, kSamplerCount> sampler{};
  std::array<std::array<uint32_t, kTextureStageStateCount>, kTextureStageCount> stage{};
  std::array<Texture*, kTextureStageCount> textures{};
  Matrix world = Matrix::Identity();
  Matrix view = Matrix::Identity();
  Matrix projection = Matrix::Identity();
  std::array<Matrix, kTextureStageCount> texture_transform{};
  Viewport viewport{0, 0, kBackBufferWidth, kBackBufferHeight, 0, 1};
  Material material{};
  std::array<Light, 8> lights{};
  std::array<bool, 8> light_enabled{};
  uint32_t fvf = 0;
  Surface render_target{};  // render target 0
  bool in_scene = false;

  // The documented defaults of a freshly created device with an automatic
  // depth buffer.
  static DeviceState Defaults();
};

// What a backend does with the state. The device validates and records every
// call first, so a backend sees only calls that succeed.
class DeviceBackend {
 public:
  virtual ~DeviceBackend() = default;
  virtual void create_texture(Texture& texture) = 0;
  virtual void release_texture(Texture& texture) = 0;
  // Covers state.viewport only; ignores the colour-write mask.
  virtual void clear(const DeviceState& state, uint32_t flags, uint32_t color,
                     float z) = 0;
  virtual void present() = 0;
  virtual bool stretch_rect(Surface src, const Rect& src_rect, Surface dst,
                            const Rect& dst_rect, uint32_t filter) = 0;
  // Pixels of a surface as RGBA bytes, top row first.
  virtual bool read_surface(Surface surface, std::vector<uint8_t>& rgba) = 0;
};

// Direct3D-like result of a call; the commands mostly ignore it.
enum class Result : uint8_t { Ok, InvalidCall };

class Device {
 public:
  // backend == nullptr: a state-only device that draws nothing.
  explicit Device(std::unique_ptr<DeviceBackend> backend = nullptr);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  bool draws() const { return backend_ != nullptr; }
  const DeviceState& state() const { return state_; }

  // --- state -------------------------------------------------------------
  Result SetRenderState(uint32_t state, uint32_t value);
  uint32_t GetRenderState(uint32_t state) const;
  Result SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
  Result SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
  Result SetTransform(uint32_t type, const Matrix& matrix);
  Matrix GetTransform(uint32_t type) const;
  Result SetViewport(const Viewport& viewport);
  Viewport GetViewport() const { return state_.viewport; }
  Result SetMaterial(const Material& material);
  Result SetLight(uint32_t index, const Light& light);
  Result LightEnable(uint32_t index, bool enable);
  Result SetFVF(uint32_t fvf);
  Result SetTexture(uint32_t stage, Texture* texture);
  // Also resets the viewport to the whole new target, as the device this
  // mirrors does.
  Result SetRenderTarget(uint32_t index, Surface surface);
  Surface GetRenderTarget() const { return state_.render_target; }

  // --- frame -------------------------------------------------------------
  Result BeginScene();
  Result EndScene();
  Result Present();
  // rect_count/rects must be 0/null: the show clears whole viewports only.
  Result Clear(uint32_t rect_count, const Rect* rects, uint32_t flags,
               uint32_t color, float z, uint32_t stencil);

  // --- resources ---------------------------------------------------------
  Texture* CreateTexture(const TextureDesc& desc);
  void ReleaseTexture(Texture* texture);
  Texture* depth_texture() const { return depth_texture_; }
  // src_rect/dst_rect null = the whole surface.
  Result StretchRect(Surface src, const Rect* src_rect, Surface dst,
                     const Rect* dst_rect, uint32_t filter);
  bool ReadSurface(Surface surface, std::vector<uint8_t>& rgba);

  DeviceBackend* backend() const { return backend_.get(); }

 private:
  std::unique_ptr<DeviceBackend> backend_;
  DeviceState state_;
  std::vector<std::unique_ptr<Texture>> textures_;
  Texture* depth_texture_ = nullptr;
};

}  // namespace mg::gpu
