// A device with the semantics of the Direct3D 9 device as the commands use
// it. State is kept as the show set it, in plain arrays indexed by the
// D3D numbers; a backend (OpenGL, or none) turns it into pictures. A device
// made without a backend tracks state and skips drawing, which is how most
// command tests run.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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

class Texture;

// One level of a texture, or the back buffer (texture == nullptr).
struct Surface {
  Texture* texture = nullptr;
  uint32_t level = 0;
  bool is_back_buffer() const { return texture == nullptr; }
  uint32_t width() const;
  uint32_t height() const;
  friend bool operator==(const Surface&, const Surface&) = default;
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
  uint32_t backend_base_level = 0;

 private:
  friend class Device;
  // What the last grab into this texture copied (Device::Grab).
  struct GrabRecord {
    Surface source;  // source.texture may be gone: versions never repeat
    Rect rect{};
    uint32_t filter = 0;
    uint64_t source_version = 0;
    uint64_t own_version = 0;  // of level 0 right after the copy
    uint64_t target_epoch = 0;
  };

  TextureDesc desc_;
  uint32_t level_count_;
  // Per level: the device's write clock when the level was last written.
  std::vector<uint64_t> versions_;
  uint64_t latest_version_ = 0;  // of any level
  GrabRecord grab_{};
  bool has_grab_ = false;
};

// A vertex or 32-bit index buffer. The capacity is the limit the commands
// rely on; the backend's storage is made on first write and grown on demand.
class Buffer {
 public:
  Buffer(uint32_t capacity, bool index) : capacity_(capacity), index_(index) {}
  uint32_t capacity() const { return capacity_; }
  bool is_index() const { return index_; }

  // Owned by the backend; the device never reads them.
  uint32_t backend_name = 0;
  uint32_t backend_size = 0;
  uint32_t backend_max_index = 0;  // index buffers: the largest value ever written

 private:
  uint32_t capacity_;
  bool index_;
};

enum : uint32_t {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
};

// Indices a primitive count of a type needs (or vertices, without indices).
uint32_t PrimitiveVertexCount(uint32_t type, uint32_t primitive_count);

struct DrawCall {
  uint32_t type = D3DPT_TRIANGLELIST;
  bool indexed = false;
  int32_t base_vertex = 0;
  uint32_t min_index = 0;
  uint32_t num_vertices = 0;
  uint32_t start = 0;  // first index (indexed) or first vertex
  uint32_t primitive_count = 0;
};

enum class ProgramStage : uint8_t { Vertex, Pixel };

class Device;
// Work for a device of its own on another thread (SideWork below); it
// returns early once stop turns true.
using SideWork = std::function<void(Device& device, const std::atomic<bool>& stop)>;

// Told about a program that does not compile or link: its name (both names,
// joined by " + ", for a pairing that does not link) and the driver's log.
using ProgramErrorHandler = std::function<void(const std::string& name, const std::string& log)>;

// A GLSL vertex or pixel program (see ff_shader.h for what its source may
// use). Named float constants are kept here and sent when it draws.
class Program {
 public:
  Program(std::string name, ProgramStage stage, std::string source)
      : name_(std::move(name)), stage_(stage), source_(std::move(source)) {}
  const std::string& name() const { return name_; }
  ProgramStage stage() const { return stage_; }
  const std::string& source() const { return source_; }

  struct Named {
    std::string name;
    std::vector<float> values;  // 1..4 floats or a 4 x 4 matrix (16)
    uint64_t changed = 0;       // named_version() when it last changed
  };
  // In the order first set: an entry keeps its place.
  const std::vector<Named>& named() const { return named_; }
  // Bumped by every change of a named constant.
  uint64_t named_version() const { return named_version_; }
  void set_named(std::string_view name, const float* values, uint32_t count);

  // Owned by the backend; the device never reads it.
  uint32_t backend_shader = 0;

 private:
  std::string name_;
  ProgramStage stage_;
  std::string source_;
  std::vector<Named> named_;
  uint64_t named_version_ = 0;
};

constexpr uint32_t kVertexConstantCount = 256;
constexpr uint32_t kPixelConstantCount = 224;

// Groups of state a setter changes. The device bumps a group's version when
// a setter really changes it; a backend applies a group when its version
// differs from the one it applied last.
enum class Dirty : uint8_t {
  Render,
  Samplers,
  Stages,
  Textures,
  Transforms,  // view, projection and texture matrices
  World,       // the world matrix alone: it changes with every object drawn
  Viewport,
  Target,
  Material,
  Lights,
  Programs,
  VertexConstants,
  PixelConstants,
  Count
};
constexpr size_t kDirtyCount = size_t(Dirty::Count);

struct DeviceState {
  std::array<uint32_t, kRenderStateCount> render{};
  std::array<std::array<uint32_t, kSamplerStateCount>, kSamplerCount> sampler{};
  std::array<std::array<uint32_t, kTextureStageStateCount>, kTextureStageCount> stage{};
  std::array<Texture*, kTextureStageCount> textures{};
  // D3DVERTEXTEXTURESAMPLER0..3, indexed from 0.
  std::array<std::array<uint32_t, kSamplerStateCount>, kVertexSamplerCount> vertex_sampler{};
  std::array<Texture*, kVertexSamplerCount> vertex_textures{};
  Matrix world = Matrix::Identity();
  Matrix view = Matrix::Identity();
  Matrix projection = Matrix::Identity();
  std::array<Matrix, kTextureStageCount> texture_transform{};
  Viewport viewport{0, 0, kBackBufferWidth, kBackBufferHeight, 0, 1};
  Material material{};
  std::array<Light, 8> lights{};
  std::array<bool, 8> light_enabled{};
  uint32_t fvf = 0;
  Buffer* stream = nullptr;  // stream 0
  uint32_t stream_offset = 0;
  uint32_t stream_stride = 0;
  Buffer* indices = nullptr;
  Surface render_target{};  // render target 0
  bool in_scene = false;
  Program* vertex_program = nullptr;  // null: the fixed-function vertex stage
  Program* pixel_program = nullptr;   // null: the fixed-function pixel stage
  std::array<std::array<float, 4>, kVertexConstantCount> vertex_constants{};
  std::array<std::array<float, 4>, kPixelConstantCount> pixel_constants{};
  std::array<int32_t, 4> int_constant{};  // pixel integer register 0

  std::array<uint32_t, kDirtyCount> version{};
  uint32_t version_of(Dirty group) const { return version[size_t(group)]; }
  void touch(Dirty group) { ++version[size_t(group)]; }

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
  // Returns once every call handed over has finished on the GPU.
  virtual void finish() {}
  virtual bool stretch_rect(Surface src, const Rect& src_rect, Surface dst,
                            const Rect& dst_rect, uint32_t filter) = 0;
  // Pixels of a surface as RGBA bytes, top row first.
  virtual bool read_surface(Surface surface, std::vector<uint8_t>& rgba) = 0;

  virtual void create_buffer(Buffer& buffer) = 0;
  virtual void release_buffer(Buffer& buffer) = 0;
  // bytes at offset, inside the capacity (the device checked).
  virtual void write_buffer(Buffer& buffer, uint32_t offset, const void* data, uint32_t bytes) = 0;
  // The device checked the call against the bound buffers' capacities.
  virtual void draw(const DeviceState& state, const DrawCall& call) = 0;
  // One whole level from A8R8G8B8 texels (0xAARRGGBB), top row first,
  // pitch in texels; converted to the texture's format (floats: value / 255).
  virtual void write_texture_level(Texture& texture, uint32_t level, const uint32_t* argb,
                                   uint32_t pitch) = 0;
  // Rebuilds every level below the top one from the level above.
  virtual void generate_mips(Texture& texture) = 0;

  // Compiles a program's source; false with the driver's log in *log.
  virtual bool create_program(Program& program, std::string* log) = 0;
  virtual void release_program(Program& program) = 0;
  // Where a pairing that fails to link at draw time is reported.
  virtual void set_program_error_handler(ProgramErrorHandler handler) = 0;

  // Runs work on a second device drawing on a context of its own, on a
  // thread of its own; false when the backend has none to give. The work
  // is stopped and joined when the backend goes.
  virtual bool start_side_work(SideWork /*work*/) { return false; }
  virtual bool side_work_running() const { return false; }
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
  // sampler 0..15, or D3DVERTEXTEXTURESAMPLER0..3 (the vertex samplers).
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
  // stage 0..7, or D3DVERTEXTEXTURESAMPLER0..3.
  Result SetTexture(uint32_t stage, Texture* texture);
  // Also resets the viewport to the whole new target, as the device this
  // mirrors does.
  Result SetRenderTarget(uint32_t index, Surface surface);
  Surface GetRenderTarget() const { return state_.render_target; }

  // --- frame -------------------------------------------------------------
  Result BeginScene();
  Result EndScene();
  Result Present();
  // Waits for the GPU to finish the work so far (frame timing).
  Result Finish();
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

  // A screen grab: src_rect of src stretched over the whole of level 0 of
  // dst, as StretchRect does, but skipped when dst already holds exactly
  // that picture: the last grab into dst read the same rectangle of the
  // same surface with the same filter, neither surface has been written
  // since, and the render target has not changed. On llvmpipe every copy
  // switches framebuffers, a flush and a wait; a skipped one costs nothing.
  // *copied (when given) tells whether pixels were copied.
  Result Grab(Surface src, const Rect& src_rect, Texture* dst, uint32_t filter,
              bool* copied = nullptr);
  struct GrabCounts {
    uint64_t copied = 0;
    uint64_t skipped = 0;
    // Copies into a texture that already held that picture: 0 while
    // skipping is on.
    uint64_t without_draw = 0;
  };
  const GrabCounts& grab_counts() const { return grab_counts_; }
  // Off: every grab copies (tests and benches compare the pictures).
  void set_grab_skipping(bool on) { grab_skipping_ = on; }
  // The device's write clock when anything last wrote the surface's pixels
  // (draws and clears of the target, copies, uploads, mip rebuilds, a
  // present of the back buffer); never repeats, a new texture starts fresh.
  uint64_t ContentVersion(Surface surface) const;
  // The same for any level of a texture.
  uint64_t TextureVersion(const Texture* texture) const;
  // A8R8G8B8 texels of one whole level, top row first (a lock, copy and
  // unlock of the level). Float textures take each channel as value / 255;
  // the depth texture is refused.
  Result WriteTextureLevel(Texture* texture, uint32_t level, const uint32_t* argb,
                           uint32_t pitch);
  // Levels below the top rebuilt from the top (textures made with auto_mips).
  Result GenerateMipSubLevels(Texture* texture);

  // --- buffers and draws ---------------------------------------------------
  Buffer* CreateVertexBuffer(uint32_t bytes);
  Buffer* CreateIndexBuffer(uint32_t bytes);  // 32-bit indices
  // A lock at offset, a copy and an unlock; refused past the capacity.
  Result WriteBuffer(Buffer* buffer, uint32_t offset, const void* data, uint32_t bytes);
  Result SetStreamSource(uint32_t stream, Buffer* buffer, uint32_t offset, uint32_t stride);
  Result SetIndices(Buffer* buffer);
  Result DrawIndexedPrimitive(uint32_t type, int32_t base_vertex, uint32_t min_index,
                              uint32_t num_vertices, uint32_t start_index,
                              uint32_t primitive_count);
  Result DrawPrimitive(uint32_t type, uint32_t start_vertex, uint32_t primitive_count);
  // Draw calls that passed validation (tests).
  uint64_t draw_count() const { return draw_count_; }
  // Present calls (tests: a state-only device shows nothing else of them).
  uint64_t present_count() const { return present_count_; }

  // --- programs -------------------------------------------------------------
  // null when the source does not compile; the handler (and *error, when
  // given) hear the program's name and the driver's log.
  Program* CreateProgram(std::string_view name, ProgramStage stage, std::string_view source,
                         std::string* error = nullptr);
  void ReleaseProgram(Program* program);
  void SetProgramErrorHandler(ProgramErrorHandler handler);
  // null = the fixed-function stage on that side.
  Result SetVertexShader(Program* program);
  Result SetPixelShader(Program* program);
  // count registers of four floats from start.
  Result SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count);
  Result SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count);
  // Only integer register 0 exists.
  Result SetPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count);
  // A named uniform of one program: 1..4 floats or a 4 x 4 row-major matrix.
  Result SetNamedConstant(Program* program, std::string_view name, const float* values,
                          uint32_t count);

  // Back to the state of a fresh device, resources kept (tests).
  void ResetState();

  // Work on a device of its own, on another thread, sharing nothing with
  // this one (see DeviceBackend::start_side_work); false when it cannot run.
  bool StartSideWork(SideWork work) {
    return backend_ && backend_->start_side_work(std::move(work));
  }
  bool SideWorkRunning() const { return backend_ && backend_->side_work_running(); }

  DeviceBackend* backend() const { return backend_.get(); }

 private:
  std::unique_ptr<DeviceBackend> backend_;
  DeviceState state_;
  std::vector<std::unique_ptr<Texture>> textures_;
  std::vector<std::unique_ptr<Buffer>> buffers_;
  std::vector<std::unique_ptr<Program>> programs_;
  ProgramErrorHandler on_error_;
  Texture* depth_texture_ = nullptr;
  uint64_t draw_count_ = 0;
  // Grabs: the write clock, the back buffer's version, and an epoch bumped
  // by every change of render target.
  void MarkWritten(Surface surface);
  void MarkLevelsWritten(Texture* texture, uint32_t first_level);
  uint64_t write_clock_ = 0;
  uint64_t back_buffer_version_ = 0;
  uint64_t target_epoch_ = 0;
  bool grab_skipping_ = true;
  GrabCounts grab_counts_;
  uint64_t present_count_ = 0;
};

}  // namespace mg::gpu
