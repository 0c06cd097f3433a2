// The device's OpenGL backend. Every GL call of the device lives here.
//
// Conventions:
// - Images are top row first: row 0 of every texture's storage (the row
//   v = 0 samples, and the row glReadPixels returns first) holds the top
//   row. Pixel rectangles of surfaces therefore need no flip; only the
//   window's default framebuffer, whose row 0 is the bottom of the screen,
//   does.
// - The back buffer is an offscreen 1024 x 768 RGBA8 texture. Every render
//   target is drawn through a cached framebuffer object whose depth
//   attachment is the device's one depth texture.
// - GL storage for a texture is allocated on first use, zeroed; buffer
//   storage on first write, grown on demand (never the capacity up front).
// - Draws (gl_draw.cpp) apply a group of the device's state only when its
//   version changed; the fixed-function stages are GLSL generated from
//   normalised keys (ff_key.h, ff_shader.h), linked per pairing of vertex
//   and pixel side and cached (gl_programs.h).
// - GL state changes go through GlState, which remembers the current value
//   so redundant calls are skipped; an operation that needs a particular
//   state for a moment (full colour mask for a clear, no scissor for a blit)
//   puts the previous values back afterwards. Framebuffer bindings, clear
//   values and the active texture unit are tracked, not restored.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gpu/device.h"
#include "platform/gpu/gl_context.h"
#include "platform/gpu/gl_programs.h"

namespace mg::gpu {

// Shadow of the GL state the backend sets.
class GlState {
 public:
  // Puts GL into the state this object starts with.
  void reset();

  void bind_draw_framebuffer(uint32_t fbo);
  void bind_read_framebuffer(uint32_t fbo);
  uint32_t draw_framebuffer() const { return draw_fbo_; }
  uint32_t read_framebuffer() const { return read_fbo_; }
  // GL falls back to framebuffer 0 when a bound framebuffer is deleted.
  void forget_framebuffer(uint32_t fbo);

  struct Scissor {
    bool enabled = false;
    int32_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Scissor&, const Scissor&) = default;
  };
  void set_scissor(const Scissor& scissor);
  const Scissor& scissor() const { return scissor_; }

  using ColorMask = std::array<bool, 4>;
  void set_color_mask(const ColorMask& mask);
  const ColorMask& color_mask() const { return color_mask_; }
  void set_depth_mask(bool write);
  bool depth_mask() const { return depth_mask_; }

  void set_clear_color(const std::array<float, 4>& color);
  void set_clear_depth(float depth);

  // The texture unit used for allocating and reading textures, above the
  // eight the stages and the four the vertex samplers bind, so those
  // bindings survive.
  static constexpr uint32_t kScratchUnit = 15;
  void bind_scratch_texture(uint32_t texture);

 private:
  uint32_t draw_fbo_ = 0, read_fbo_ = 0;
  Scissor scissor_;
  ColorMask color_mask_{true, true, true, true};
  bool depth_mask_ = true;
  std::array<float, 4> clear_color_{0, 0, 0, 0};
  float clear_depth_ = 1.0f;
};

class GlBackend final : public DeviceBackend {
 public:
  // The context must be current and outlive the backend.
  explicit GlBackend(GlContext& context);
  ~GlBackend() override;
  GlBackend(const GlBackend&) = delete;
  GlBackend& operator=(const GlBackend&) = delete;

  void create_texture(Texture& texture) override;
  void release_texture(Texture& texture) override;
  void clear(const DeviceState& state, uint32_t flags, uint32_t color,
             float z) override;
  void present() override;
  void finish() override;
  bool stretch_rect(Surface src, const Rect& src_rect, Surface dst,
                    const Rect& dst_rect, uint32_t filter) override;
  bool read_surface(Surface surface, std::vector<uint8_t>& rgba) override;

  // gl_resources.cpp
  void create_buffer(Buffer& buffer) override;
  void release_buffer(Buffer& buffer) override;
  void write_buffer(Buffer& buffer, uint32_t offset, const void* data, uint32_t bytes) override;
  void write_texture_level(Texture& texture, uint32_t level, const uint32_t* argb,
                           uint32_t pitch) override;
  void generate_mips(Texture& texture) override;
  bool create_program(Program& program, std::string* log) override;
  void release_program(Program& program) override;
  void set_program_error_handler(ProgramErrorHandler handler) override {
    on_program_error_ = std::move(handler);
  }
  bool start_side_work(SideWork work) override;
  bool side_work_running() const override { return side_running_; }

  // gl_draw.cpp
  void draw(const DeviceState& state, const DrawCall& call) override;

  // --- inspection (tests, captures) ---------------------------------------
  // Depth values of the top-left width x height of the depth texture, top
  // row first.
  bool read_depth(uint32_t width, uint32_t height, std::vector<float>& depth);
  // A surface's storage as GL keeps it, row 0 first (texture fetches rather
  // than framebuffer reads), as RGBA bytes.
  bool read_storage(Surface surface, std::vector<uint8_t>& rgba);
  // The window's default framebuffer as shown, top row of the screen first.
  bool read_window(std::vector<uint8_t>& rgba, int* width, int* height);

  // Cached framebuffer objects, one per (surface) drawn into or read.
  size_t framebuffer_count() const { return framebuffers_.size(); }
  // Linked program pairings made so far.
  size_t program_count() const { return programs_.size(); }
  // Draws not made because their indices reach outside the vertex buffer.
  uint64_t refused_draws() const { return refused_draws_; }

  GlState& gl_state() { return state_; }
  // GL name of a surface's texture, allocating its storage; 0 on failure.
  uint32_t texture_name(Surface surface);
  // The framebuffer object drawing into a surface; 0 on failure.
  uint32_t framebuffer(Surface surface);

 private:
  bool ensure_storage(Texture& texture);
  // Grows a buffer's GL storage to at least `bytes` (within its capacity),
  // keeping what it holds and zeroing the rest.
  bool grow_buffer(Buffer& buffer, uint32_t bytes);
  void apply_render_states(const DeviceState& state);
  void apply_samplers(const DeviceState& state);
  void bind_textures(const DeviceState& state);
  void upload_uniforms(const DeviceState& state, LinkedProgram& linked);
  bool bind_vertices(const DeviceState& state, const DrawCall& call);
  bool is_depth(Surface surface) const;
  void delete_framebuffers_of(const Texture* texture);

  GlContext& context_;
  GlState state_;
  uint32_t back_buffer_ = 0;
  Texture* depth_ = nullptr;
  std::map<std::pair<const Texture*, uint32_t>, uint32_t> framebuffers_;

  // Draw state (gl_draw.cpp): versions of the device's groups applied last.
  GlPrograms programs_;
  ProgramErrorHandler on_program_error_;
  uint32_t vao_ = 0;
  // Units 0..7 for the stages, kVertexSamplerUnit.. for the vertex samplers.
  std::array<uint32_t, kTextureUnitCount> samplers_{};
  std::array<uint32_t, kTextureUnitCount> bound_textures_{};
  std::array<uint32_t, kDirtyCount> applied_{};
  bool applied_valid_ = false;
  uint32_t bound_program_ = 0;
  uint32_t bound_vertex_buffer_ = 0, bound_vertex_offset_ = ~0u, bound_stride_ = 0;
  bool have_mirror_clamp_ = false;
  uint64_t refused_draws_ = 0;

  // Side work: a headless context of its own (made and destroyed on this
  // thread, current only on the worker) and the worker.
  std::unique_ptr<GlContext> side_context_;
  std::thread side_thread_;
  std::atomic<bool> side_stop_{false};
  std::atomic<bool> side_running_{false};
  void stop_side_work();
};

// The backend for a device drawing with the context; the context must be
// current and outlive the device.
std::unique_ptr<DeviceBackend> MakeGlBackend(GlContext& context);

}  // namespace mg::gpu
