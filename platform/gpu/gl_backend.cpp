#include "platform/gpu/gl_backend.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>

#include "platform/gpu/gl_translate.h"

namespace mg::gpu {

namespace {

void DrainErrors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// --- GlState ---------------------------------------------------------------

void GlState::reset() {
  *this = GlState();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glScissor(0, 0, 0, 0);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  // Direct3D 9 leaves dithering off by default; exact pixels depend on it.
  glDisable(GL_DITHER);
  // Rows of pixels in memory are packed tight.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

void GlState::bind_draw_framebuffer(uint32_t fbo) {
  if (draw_fbo_ == fbo) return;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
  draw_fbo_ = fbo;
}

void GlState::bind_read_framebuffer(uint32_t fbo) {
  if (read_fbo_ == fbo) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  read_fbo_ = fbo;
}

void GlState::forget_framebuffer(uint32_t fbo) {
  if (draw_fbo_ == fbo) draw_fbo_ = 0;
  if (read_fbo_ == fbo) read_fbo_ = 0;
}

void GlState::set_scissor(const Scissor& scissor) {
  if (scissor.enabled != scissor_.enabled) {
    if (scissor.enabled)
      glEnable(GL_SCISSOR_TEST);
    else
      glDisable(GL_SCISSOR_TEST);
    scissor_.enabled = scissor.enabled;
  }
  // The box is kept while the test is off, so turning it back on restores it.
  if (scissor.x != scissor_.x || scissor.y != scissor_.y ||
      scissor.width != scissor_.width || scissor.height != scissor_.height) {
    glScissor(scissor.x, scissor.y, scissor.width, scissor.height);
    scissor_ = scissor;
  }
}

void GlState::set_color_mask(const ColorMask& mask) {
  if (mask == color_mask_) return;
  glColorMask(mask[0], mask[1], mask[2], mask[3]);
  color_mask_ = mask;
}

void GlState::set_depth_mask(bool write) {
  if (write == depth_mask_) return;
  glDepthMask(write ? GL_TRUE : GL_FALSE);
  depth_mask_ = write;
}

void GlState::set_clear_color(const std::array<float, 4>& color) {
  if (color == clear_color_) return;
  glClearColor(color[0], color[1], color[2], color[3]);
  clear_color_ = color;
}

void GlState::set_clear_depth(float depth) {
  if (depth == clear_depth_) return;
  glClearDepth(depth);
  clear_depth_ = depth;
}

void GlState::bind_scratch_texture(uint32_t texture) {
  // Draw code selects its own unit before binding, so the active unit is
  // left on the scratch one.
  glActiveTexture(GL_TEXTURE0 + kScratchUnit);
  glBindTexture(GL_TEXTURE_2D, texture);
}

// --- GlBackend -------------------------------------------------------------

GlBackend::GlBackend(GlContext& context) : context_(context) {
  state_.reset();

  glGenTextures(1, &back_buffer_);
  state_.bind_scratch_texture(back_buffer_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kBackBufferWidth, kBackBufferHeight, 0,
               GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  state_.bind_scratch_texture(0);

  // One vertex layout and one sampler object per texture unit, for every draw.
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenSamplers(GLsizei(samplers_.size()), samplers_.data());
  for (uint32_t i = 0; i < samplers_.size(); ++i) glBindSampler(i, samplers_[i]);
  glFrontFace(GL_CCW);
  // Flat shading takes a triangle's first vertex, as the device does.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  have_mirror_clamp_ = epoxy_gl_version() >= 44 ||
                       epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge") ||
                       epoxy_has_gl_extension("GL_EXT_texture_mirror_clamp");
}

GlBackend::~GlBackend() {
  stop_side_work();
  // The device's textures are gone by now: only GL names are touched.
  for (const auto& [key, fbo] : framebuffers_) glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &back_buffer_);
  glDeleteSamplers(GLsizei(samplers_.size()), samplers_.data());
  glDeleteVertexArrays(1, &vao_);
}

void GlBackend::create_texture(Texture& texture) {
  // Only a name now: most textures are made at start-up and many are never
  // drawn into, so their storage waits for first use.
  glGenTextures(1, &texture.backend_name);
  texture.backend_storage = false;
  if (texture.desc().format == TextureFormat::Depth && !depth_) depth_ = &texture;
}

bool GlBackend::ensure_storage(Texture& texture) {
  if (texture.backend_storage) return true;
  if (texture.backend_name == 0) glGenTextures(1, &texture.backend_name);
  const GlFormat format = GlFormatFor(texture.desc().format);
  DrainErrors();
  state_.bind_scratch_texture(texture.backend_name);
  // Colour storage starts zeroed, so a texture sampled before anything was
  // written reads 0 on every driver; depth is cleared before use.
  std::vector<uint8_t> zeros;
  if (!format.depth) {
    const size_t texel = texture.desc().format == TextureFormat::A32B32G32R32F   ? 16
                         : texture.desc().format == TextureFormat::A16B16G16R16F ? 8
                                                                                 : 4;
    zeros.assign(size_t(texture.level_width(0)) * texture.level_height(0) * texel, 0);
  }
  for (uint32_t level = 0; level < texture.level_count(); ++level)
    glTexImage2D(GL_TEXTURE_2D, GLint(level), GLint(format.internal_format),
                 GLsizei(texture.level_width(level)), GLsizei(texture.level_height(level)),
                 0, format.transfer_format, format.transfer_type,
                 zeros.empty() ? nullptr : zeros.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  texture.backend_base_level = 0;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(texture.level_count() - 1));
  const GLint filter = format.depth ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  state_.bind_scratch_texture(0);
  // Out of memory is the failure that matters here; the texture stays
  // without storage, and the next use tries again.
  if (glGetError() != GL_NO_ERROR) return false;
  texture.backend_storage = true;
  return true;
}

uint32_t GlBackend::texture_name(Surface surface) {
  if (surface.is_back_buffer()) return back_buffer_;
  return ensure_storage(*surface.texture) ? surface.texture->backend_name : 0;
}

bool GlBackend::is_depth(Surface surface) const {
  return surface.texture && surface.texture->desc().format == TextureFormat::Depth;
}

uint32_t GlBackend::framebuffer(Surface surface) {
  const std::pair<const Texture*, uint32_t> key(surface.texture,
                                                surface.is_back_buffer() ? 0 : surface.level);
  if (auto it = framebuffers_.find(key); it != framebuffers_.end()) return it->second;

  // The depth texture gets a framebuffer of its own, for reading it back;
  // other depth textures have no use here.
  const bool depth_only = is_depth(surface);
  if (depth_only && surface.texture != depth_) return 0;
  const uint32_t color = depth_only ? 0 : texture_name(surface);
  if (!depth_only && color == 0) return 0;
  const uint32_t depth = depth_ && ensure_storage(*depth_) ? depth_->backend_name : 0;

  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  state_.bind_draw_framebuffer(fbo);
  if (depth_only) {
    // Without colour, GL 3.3 wants both buffers named none; glReadBuffer
    // sets the read binding's, so bind it there too.
    state_.bind_read_framebuffer(fbo);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
  } else {
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color,
                           GLint(key.second));
  }
  // Targets smaller or larger than the depth texture draw into the common
  // area, which covers every target the device allows.
  if (depth != 0)
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
  if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    state_.forget_framebuffer(fbo);
    glDeleteFramebuffers(1, &fbo);
    return 0;
  }
  framebuffers_.emplace(key, fbo);
  return fbo;
}

void GlBackend::delete_framebuffers_of(const Texture* texture) {
  for (auto it = framebuffers_.begin(); it != framebuffers_.end();) {
    if (it->first.first == texture) {
      state_.forget_framebuffer(it->second);
      glDeleteFramebuffers(1, &it->second);
      it = framebuffers_.erase(it);
    } else {
      ++it;
    }
  }
}

void GlBackend::release_texture(Texture& texture) {
  if (&texture == depth_) {
    // Every framebuffer holds the depth texture.
    for (const auto& [key, fbo] : framebuffers_) {
      state_.forget_framebuffer(fbo);
      glDeleteFramebuffers(1, &fbo);
    }
    framebuffers_.clear();
    depth_ = nullptr;
  } else {
    delete_framebuffers_of(&texture);
  }
  // GL unbinds a deleted texture from every unit; a name it hands out again
  // must not look bound.
  for (uint32_t& bound : bound_textures_)
    if (bound == texture.backend_name) bound = ~0u;
  if (texture.backend_name != 0) glDeleteTextures(1, &texture.backend_name);
  texture.backend_name = 0;
  texture.backend_storage = false;
}

void GlBackend::clear(const DeviceState& state, uint32_t flags, uint32_t color, float z) {
  const bool target = (flags & D3DCLEAR_TARGET) != 0;
  const bool depth = (flags & D3DCLEAR_ZBUFFER) != 0 && depth_ != nullptr;
  if (!target && !depth) return;
  const uint32_t fbo = framebuffer(state.render_target);
  if (fbo == 0) return;
  state_.bind_draw_framebuffer(fbo);

  const GlState::Scissor saved_scissor = state_.scissor();
  const GlState::ColorMask saved_mask = state_.color_mask();
  const bool saved_depth_mask = state_.depth_mask();
  // Storage row 0 is the top row, so the viewport's Y needs no flip.
  const Viewport& vp = state.viewport;
  state_.set_scissor({true, int32_t(vp.X), int32_t(vp.Y), int32_t(vp.Width),
                      int32_t(vp.Height)});
  GLbitfield mask = 0;
  if (target) {
    state_.set_color_mask({true, true, true, true});
    state_.set_clear_color(ColorToFloats(color));
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (depth) {
    state_.set_depth_mask(true);
    state_.set_clear_depth(z);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  glClear(mask);
  state_.set_scissor(saved_scissor);
  state_.set_color_mask(saved_mask);
  state_.set_depth_mask(saved_depth_mask);
}

void GlBackend::finish() { glFinish(); }

void GlBackend::present() {
  if (!context_.windowed()) {
    glFlush();
    return;
  }
  const uint32_t source = framebuffer(Surface{});
  const GlContext::Size size = context_.drawable_size();
  if (source == 0 || size.width <= 0 || size.height <= 0) return;

  const GlState::Scissor saved_scissor = state_.scissor();
  const GlState::ColorMask saved_mask = state_.color_mask();
  state_.set_scissor({false, saved_scissor.x, saved_scissor.y, saved_scissor.width,
                      saved_scissor.height});
  state_.set_color_mask({true, true, true, true});
  state_.bind_draw_framebuffer(0);
  state_.bind_read_framebuffer(source);
  state_.set_clear_color({0, 0, 0, 1});
  glClear(GL_COLOR_BUFFER_BIT);  // the bars
  // The window's row 0 is the bottom of the screen: the picture's top row
  // (storage row 0) goes to the window's highest row.
  const Rect shown = LetterboxRect(size.width, size.height, int32_t(kBackBufferWidth),
                                   int32_t(kBackBufferHeight));
  const Rect window = FlipRectY(shown, size.height);
  glBlitFramebuffer(0, 0, GLint(kBackBufferWidth), GLint(kBackBufferHeight), window.left,
                    window.bottom, window.right, window.top, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  state_.set_scissor(saved_scissor);
  state_.set_color_mask(saved_mask);
  context_.swap();
}

bool GlBackend::stretch_rect(Surface src, const Rect& src_rect, Surface dst,
                             const Rect& dst_rect, uint32_t filter) {
  // GL leaves a blit within one image undefined where the rectangles meet.
  if (src == dst && Overlap(src_rect, dst_rect)) return false;
  // A depth image cannot be blitted into a colour one.
  if (is_depth(src) || is_depth(dst)) return false;
  const uint32_t from = framebuffer(src);
  const uint32_t to = framebuffer(dst);
  if (from == 0 || to == 0) return false;

  DrainErrors();
  state_.bind_read_framebuffer(from);
  state_.bind_draw_framebuffer(to);
  const GlState::Scissor saved_scissor = state_.scissor();
  const GlState::ColorMask saved_mask = state_.color_mask();
  state_.set_scissor({false, saved_scissor.x, saved_scissor.y, saved_scissor.width,
                      saved_scissor.height});
  state_.set_color_mask({true, true, true, true});
  glBlitFramebuffer(src_rect.left, src_rect.top, src_rect.right, src_rect.bottom,
                    dst_rect.left, dst_rect.top, dst_rect.right, dst_rect.bottom,
                    GL_COLOR_BUFFER_BIT, ToGlFilter(filter));
  state_.set_scissor(saved_scissor);
  state_.set_color_mask(saved_mask);
  return glGetError() == GL_NO_ERROR;
}

bool GlBackend::read_surface(Surface surface, std::vector<uint8_t>& rgba) {
  if (is_depth(surface)) return false;
  const uint32_t fbo = framebuffer(surface);
  if (fbo == 0) return false;
  const uint32_t width = surface.width(), height = surface.height();
  const size_t count = size_t(width) * height * 4;
  state_.bind_read_framebuffer(fbo);
  DrainErrors();
  const bool bytes =
      surface.is_back_buffer() || surface.texture->desc().format == TextureFormat::A8R8G8B8;
  if (bytes) {
    rgba.resize(count);
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  } else {
    // Float targets: read the values and round them here, so the
    // conversion does not depend on the driver's.
    std::vector<float> values(count);
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_FLOAT, values.data());
    rgba.resize(count);
    std::transform(values.begin(), values.end(), rgba.begin(), UnitFloatToByte);
  }
  return glGetError() == GL_NO_ERROR;
}

bool GlBackend::read_depth(uint32_t width, uint32_t height, std::vector<float>& depth) {
  if (!depth_ || width == 0 || height == 0 || width > depth_->desc().width ||
      height > depth_->desc().height)
    return false;
  const uint32_t fbo = framebuffer(Surface{depth_, 0});
  if (fbo == 0) return false;
  state_.bind_read_framebuffer(fbo);
  DrainErrors();
  depth.resize(size_t(width) * height);
  glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_DEPTH_COMPONENT, GL_FLOAT,
               depth.data());
  return glGetError() == GL_NO_ERROR;
}

bool GlBackend::read_storage(Surface surface, std::vector<uint8_t>& rgba) {
  if (is_depth(surface)) return false;
  const uint32_t name = texture_name(surface);
  if (name == 0) return false;
  DrainErrors();
  rgba.resize(size_t(surface.width()) * surface.height() * 4);
  state_.bind_scratch_texture(name);
  glGetTexImage(GL_TEXTURE_2D, GLint(surface.is_back_buffer() ? 0 : surface.level), GL_RGBA,
                GL_UNSIGNED_BYTE, rgba.data());
  state_.bind_scratch_texture(0);
  return glGetError() == GL_NO_ERROR;
}

bool GlBackend::read_window(std::vector<uint8_t>& rgba, int* width, int* height) {
  const GlContext::Size size = context_.drawable_size();
  if (size.width <= 0 || size.height <= 0) return false;
  state_.bind_read_framebuffer(0);
  DrainErrors();
  const size_t row = size_t(size.width) * 4;
  std::vector<uint8_t> bottom_up(row * size_t(size.height));
  glReadPixels(0, 0, size.width, size.height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  rgba.resize(bottom_up.size());
  for (int y = 0; y < size.height; ++y)
    std::copy_n(bottom_up.begin() + ptrdiff_t(row * size_t(size.height - 1 - y)), row,
                rgba.begin() + ptrdiff_t(row * size_t(y)));
  *width = size.width;
  *height = size.height;
  return glGetError() == GL_NO_ERROR;
}

bool GlBackend::start_side_work(SideWork work) {
  if (side_context_ || !work) return false;
  std::string error;
  side_context_ = GlContext::CreateHeadless(&error);
  // Making a context makes it current here; this thread keeps its own.
  context_.make_current();
  if (!side_context_) return false;
  side_stop_ = false;
  side_running_ = true;
  GlContext* side = side_context_.get();
  side_thread_ = std::thread([this, side, work = std::move(work)] {
    if (side->make_current()) {
      {
        Device device(std::make_unique<GlBackend>(*side));
        work(device, side_stop_);
      }
      glFinish();
      SDL_GL_MakeCurrent(side->window(), nullptr);
    }
    // SDL keeps the current context in thread-local data it frees itself only
    // for threads it created: this one hands it back before it ends.
    SDL_TLSCleanup();
    side_running_ = false;
  });
  return true;
}

void GlBackend::stop_side_work() {
  side_stop_ = true;
  if (side_thread_.joinable()) side_thread_.join();
  side_context_.reset();
}

std::unique_ptr<DeviceBackend> MakeGlBackend(GlContext& context) {
  context.make_current();
  return std::make_unique<GlBackend>(context);
}

}  // namespace mg::gpu
