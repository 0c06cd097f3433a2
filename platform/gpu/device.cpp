/*
 * Keeps a Direct3D 9 style device state in memory, checks calls against it and passes accepted
 * work to a backend, which may be null. Setters go mostly through Store, which bumps a group's
 * version on a real change, and a clear or draw hands the whole state to the backend. Textures,
 * buffers and programs are owned here and given out as bare pointers. Writes to a surface stamp it
 * from one rising write clock, and Grab compares those stamps to leave out copies that would
 * change nothing. Draws need BeginScene, a stream and a stride first.
 */
#include "platform/gpu/device.h"

#include <algorithm>
#include <bit>

namespace mg::gpu {

namespace {

uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

// Stores value and bumps the group's version when it differs.
template <typename T>
void Store(DeviceState& state, Dirty group, T& slot, const T& value) {
  if (slot == value) return;
  slot = value;
  state.touch(group);
}

// Halves the longer side until it is 1: 640x480 goes 640, 320, 160, 80, 40, 20, 10, 5, 2, 1, which
// makes 10 levels.
uint32_t FullChainLevels(uint32_t width, uint32_t height) {
  uint32_t levels = 1;
  for (uint32_t size = std::max(width, height); size > 1; size >>= 1) ++levels;
  return levels;
}

}  // namespace

Texture::Texture(const TextureDesc& desc) : desc_(desc) {
  const uint32_t full = FullChainLevels(desc.width, desc.height);
  // Zero asks for the full chain, and a request beyond it is cut: 20 levels for a 256x256 texture
  // become 9.
  level_count_ = desc.levels == 0 ? full : std::min(desc.levels, full);
  versions_.assign(level_count_, 0);
}

// The shorter side reaches 1 before the chain ends and must stay there: a 256x64 texture is 2x1 at
// level 7, where 64 >> 7 alone would give 0.
uint32_t Texture::level_width(uint32_t level) const {
  return std::max(1u, desc_.width >> level);
}
uint32_t Texture::level_height(uint32_t level) const {
  return std::max(1u, desc_.height >> level);
}

uint32_t Surface::width() const {
  return texture ? texture->level_width(level) : kBackBufferWidth;
}
uint32_t Surface::height() const {
  return texture ? texture->level_height(level) : kBackBufferHeight;
}

// The state a new device starts with and ResetState returns to. Float states are kept as their
// bits in a 32-bit slot, so a fog end of 1.0f is stored as 0x3F800000, and a reader has to cast
// the bits back.
DeviceState DeviceState::Defaults() {
  DeviceState s;
  auto& r = s.render;
  r[D3DRS_ZENABLE] = D3DZB_TRUE;  // an automatic depth buffer exists
  r[D3DRS_FILLMODE] = D3DFILL_SOLID;
  r[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  r[D3DRS_ZWRITEENABLE] = 1;
  r[D3DRS_LASTPIXEL] = 1;
  r[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  r[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  r[D3DRS_CULLMODE] = D3DCULL_CCW;
  r[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  r[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  r[D3DRS_FOGSTART] = FloatBits(0.0f);
  r[D3DRS_FOGEND] = FloatBits(1.0f);
  r[D3DRS_FOGDENSITY] = FloatBits(1.0f);
  r[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  r[D3DRS_CLIPPING] = 1;
  r[D3DRS_LIGHTING] = 1;
  r[D3DRS_COLORVERTEX] = 1;
  r[D3DRS_LOCALVIEWER] = 1;
  r[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  r[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  r[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
  r[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
  r[D3DRS_POINTSIZE] = FloatBits(1.0f);
  r[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
  r[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
  r[D3DRS_COLORWRITEENABLE] = 0xF;
  r[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  r[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
  r[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  r[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
  r[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;

  // Vertex samplers start as pixel samplers do.
  const auto sampler_defaults = [](std::array<uint32_t, kSamplerStateCount>& sampler) {
    sampler[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    sampler[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    sampler[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    sampler[D3DSAMP_MAXANISOTROPY] = 1;
  };
  for (auto& sampler : s.sampler) sampler_defaults(sampler);
  for (auto& sampler : s.vertex_sampler) sampler_defaults(sampler);
  for (uint32_t i = 0; i < kTextureStageCount; ++i) {
    auto& st = s.stage[i];
    // Only stage 0 starts enabled. There D3DTA_CURRENT means the diffuse colour, so the default
    // result is texture times diffuse, with alpha taken from the texture alone.
    st[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    st[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    st[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    st[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    st[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    st[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    st[D3DTSS_COLORARG0] = D3DTA_CURRENT;
    st[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    st[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    st[D3DTSS_TEXCOORDINDEX] = i;
    s.texture_transform[i] = Matrix::Identity();
  }
  return s;
}

// Works with a null backend too: state, checks and versions are kept, and nothing is drawn. The
// depth texture comes last because CreateTexture already uses the backend.
Device::Device(std::unique_ptr<DeviceBackend> backend)
    : backend_(std::move(backend)), state_(DeviceState::Defaults()) {
  // The one depth texture, shared by every render target.
  depth_texture_ = CreateTexture({.width = kDepthTextureSize,
                                  .height = kDepthTextureSize,
                                  .levels = 1,
                                  .format = TextureFormat::Depth});
}

// The owned objects are destroyed after this body has run, so the backend is given each one while
// it still exists.
Device::~Device() {
  if (!backend_) return;
  for (auto& program : programs_) backend_->release_program(*program);
  for (auto& texture : textures_) backend_->release_texture(*texture);
  for (auto& buffer : buffers_) backend_->release_buffer(*buffer);
}

// Vertices, or indices, that n primitives use up: 2 triangles take 6 as a list but 4 as a strip or
// fan. An unknown type gives 0, which both draw calls refuse.
uint32_t PrimitiveVertexCount(uint32_t type, uint32_t n) {
  switch (type) {
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return 2 * n;
    case D3DPT_LINESTRIP: return n == 0 ? 0 : n + 1;
    case D3DPT_TRIANGLELIST: return 3 * n;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return n == 0 ? 0 : n + 2;
    default: return 0;
  }
}

Result Device::SetRenderState(uint32_t state, uint32_t value) {
  if (state >= kRenderStateCount) return Result::InvalidCall;
  Store(state_, Dirty::Render, state_.render[state], value);
  return Result::Ok;
}

uint32_t Device::GetRenderState(uint32_t state) const {
  return state < kRenderStateCount ? state_.render[state] : 0;
}

Result Device::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
  if (type >= kSamplerStateCount) return Result::InvalidCall;
  // The unsigned subtraction wraps for samplers below D3DVERTEXTEXTURESAMPLER0, so one compare
  // tests both ends of the range: sampler 0 turns into a huge number and goes on to the pixel
  // samplers.
  if (sampler - D3DVERTEXTEXTURESAMPLER0 < kVertexSamplerCount) {
    Store(state_, Dirty::Samplers,
          state_.vertex_sampler[sampler - D3DVERTEXTEXTURESAMPLER0][type], value);
    return Result::Ok;
  }
  if (sampler >= kSamplerCount) return Result::InvalidCall;
  Store(state_, Dirty::Samplers, state_.sampler[sampler][type], value);
  return Result::Ok;
}

Result Device::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  if (stage >= kTextureStageCount || type >= kTextureStageStateCount)
    return Result::InvalidCall;
  Store(state_, Dirty::Stages, state_.stage[stage][type], value);
  return Result::Ok;
}

Result Device::SetTransform(uint32_t type, const Matrix& matrix) {
  switch (type) {
    // World has a version group of its own, so moving an object does not mark view, projection and
    // texture transforms as changed.
    case D3DTS_WORLD: Store(state_, Dirty::World, state_.world, matrix); return Result::Ok;
    case D3DTS_VIEW: Store(state_, Dirty::Transforms, state_.view, matrix); return Result::Ok;
    case D3DTS_PROJECTION:
      Store(state_, Dirty::Transforms, state_.projection, matrix);
      return Result::Ok;
    default:
      if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7) {
        Store(state_, Dirty::Transforms, state_.texture_transform[type - D3DTS_TEXTURE0], matrix);
        return Result::Ok;
      }
      return Result::InvalidCall;
  }
}

Matrix Device::GetTransform(uint32_t type) const {
  switch (type) {
    case D3DTS_WORLD: return state_.world;
    case D3DTS_VIEW: return state_.view;
    case D3DTS_PROJECTION: return state_.projection;
    default:
      if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7)
        return state_.texture_transform[type - D3DTS_TEXTURE0];
      // Types that SetTransform refuses read back as identity.
      return Matrix::Identity();
  }
}

Result Device::SetViewport(const Viewport& viewport) {
  // A viewport must lie inside the render target; the device refuses others
  // and keeps the one it had.
  const Surface& target = state_.render_target;
  // The sums are made in 64 bits so a huge offset cannot wrap round and pass: X 4294967295 with
  // Width 2 gives 4294967297, not 1.
  if (viewport.Width == 0 || viewport.Height == 0 ||
      uint64_t(viewport.X) + viewport.Width > target.width() ||
      uint64_t(viewport.Y) + viewport.Height > target.height())
    return Result::InvalidCall;
  Store(state_, Dirty::Viewport, state_.viewport, viewport);
  return Result::Ok;
}

Result Device::SetMaterial(const Material& material) {
  Store(state_, Dirty::Material, state_.material, material);
  return Result::Ok;
}

Result Device::SetLight(uint32_t index, const Light& light) {
  if (index >= state_.lights.size()) return Result::InvalidCall;
  Store(state_, Dirty::Lights, state_.lights[index], light);
  return Result::Ok;
}

Result Device::LightEnable(uint32_t index, bool enable) {
  if (index >= state_.light_enabled.size()) return Result::InvalidCall;
  // Enabling a light that was never set makes the default one: white
  // diffuse, directional along +z.
  if (enable && state_.lights[index].Type == 0) {
    Light light;
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 0};
    light.Direction = {0, 0, 1};
    Store(state_, Dirty::Lights, state_.lights[index], light);
  }
  Store(state_, Dirty::Lights, state_.light_enabled[index], enable);
  return Result::Ok;
}

Result Device::SetFVF(uint32_t fvf) {
  // Written without Store, so no group version moves. The same holds for the stream and index
  // settings; a draw passes them along inside state_.
  state_.fvf = fvf;
  return Result::Ok;
}

// The state holds the bare pointer, and null unbinds. ReleaseTexture clears these slots, so a
// released texture does not stay bound here.
Result Device::SetTexture(uint32_t stage, Texture* texture) {
  if (stage - D3DVERTEXTEXTURESAMPLER0 < kVertexSamplerCount) {
    Store(state_, Dirty::Textures, state_.vertex_textures[stage - D3DVERTEXTEXTURESAMPLER0],
          texture);
    return Result::Ok;
  }
  if (stage >= kTextureStageCount) return Result::InvalidCall;
  Store(state_, Dirty::Textures, state_.textures[stage], texture);
  return Result::Ok;
}

Result Device::SetRenderTarget(uint32_t index, Surface surface) {
  if (index != 0) return Result::InvalidCall;
  if (surface.texture &&
      (!surface.texture->desc().render_target || surface.level >= surface.texture->level_count()))
    return Result::InvalidCall;
  // The epoch moves only when the target really changes. Grab records it, so a picture taken
  // before a switch is copied again afterwards even if its versions still match.
  if (!(state_.render_target == surface)) ++target_epoch_;
  Store(state_, Dirty::Target, state_.render_target, surface);
  // As in Direct3D 9, setting a target resets the viewport to its full size, even if it was the
  // target already. A caller that wants a smaller viewport has to set it after this call.
  Store(state_, Dirty::Viewport, state_.viewport,
        Viewport{0, 0, surface.width(), surface.height(), 0, 1});
  return Result::Ok;
}

Result Device::BeginScene() {
  // Scenes do not nest. Both draw calls are refused outside a scene, while clears and copies do
  // not look at this flag.
  if (state_.in_scene) return Result::InvalidCall;
  state_.in_scene = true;
  return Result::Ok;
}

Result Device::EndScene() {
  if (!state_.in_scene) return Result::InvalidCall;
  state_.in_scene = false;
  return Result::Ok;
}

Result Device::Present() {
  ++present_count_;
  // The back buffer is not promised to survive a present.
  MarkWritten(Surface{});
  if (backend_) backend_->present();
  return Result::Ok;
}

Result Device::Finish() {
  if (backend_) backend_->finish();
  return Result::Ok;
}

Result Device::Clear(uint32_t rect_count, const Rect* rects, uint32_t flags,
                     uint32_t color, float z, uint32_t /*stencil*/) {
  // Only whole-target clears are taken; a rectangle list is refused before anything is stamped.
  if (rect_count != 0 || rects != nullptr) return Result::InvalidCall;
  z = std::clamp(z, 0.0f, 1.0f);
  // A clear of depth alone leaves the colour stamp as it was, so a picture grabbed from this
  // target still counts as current.
  if (flags & D3DCLEAR_TARGET) MarkWritten(state_.render_target);
  if (backend_) backend_->clear(state_, flags, color, z);
  return Result::Ok;
}

Texture* Device::CreateTexture(const TextureDesc& desc) {
  if (desc.width == 0 || desc.height == 0) return nullptr;
  textures_.push_back(std::make_unique<Texture>(desc));
  Texture* texture = textures_.back().get();
  // The stamp is newer than those given before, so a texture that lands at a released one's
  // address cannot be taken for it by a Grab record that still holds the old pointer.
  MarkLevelsWritten(texture, 0);
  if (backend_) backend_->create_texture(*texture);
  return texture;
}

void Device::ReleaseTexture(Texture* texture) {
  auto it = std::find_if(textures_.begin(), textures_.end(),
                         [&](const auto& owned) { return owned.get() == texture; });
  // Pointers this device does not own are ignored, and the shared depth texture stays for the
  // device's whole life.
  if (it == textures_.end() || texture == depth_texture_) return;
  for (auto& bound : state_.textures)
    if (bound == texture) Store(state_, Dirty::Textures, bound, static_cast<Texture*>(nullptr));
  for (auto& bound : state_.vertex_textures)
    if (bound == texture) Store(state_, Dirty::Textures, bound, static_cast<Texture*>(nullptr));
  // Falls back to the back buffer, which also resets the viewport and moves the target epoch. This
  // has to happen before the erase, while the pointer is still valid.
  if (state_.render_target.texture == texture) SetRenderTarget(0, Surface{});
  if (backend_) backend_->release_texture(*texture);
  textures_.erase(it);
}

Result Device::StretchRect(Surface src, const Rect* src_rect, Surface dst,
                           const Rect* dst_rect, uint32_t filter) {
  auto whole = [](Surface s) {
    return Rect{0, 0, int32_t(s.width()), int32_t(s.height())};
  };
  auto inside = [](const Rect& r, Surface s) {
    // Empty and mirrored rectangles fail. The signed tests come first, so right and bottom are
    // known to be positive when they are cast to unsigned.
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           uint32_t(r.right) <= s.width() && uint32_t(r.bottom) <= s.height();
  };
  const Rect from = src_rect ? *src_rect : whole(src);
  const Rect to = dst_rect ? *dst_rect : whole(dst);
  if (!inside(from, src) || !inside(to, dst) || filter > D3DTEXF_LINEAR)
    return Result::InvalidCall;
  if (src.texture && src.level >= src.texture->level_count()) return Result::InvalidCall;
  if (dst.texture && (dst.level >= dst.texture->level_count() ||
                      !dst.texture->desc().render_target))
    return Result::InvalidCall;
  // Stamped before the backend copies, so a copy it refuses still counts as a write to dst. That
  // costs at most a needless grab later, never a stale picture.
  MarkWritten(dst);
  if (backend_ && !backend_->stretch_rect(src, from, dst, to, filter))
    return Result::InvalidCall;
  return Result::Ok;
}

// Copies src_rect over the whole of level 0 of dst, unless the last such copy still stands.
// *copied tells the two apart, as both return Ok.
Result Device::Grab(Surface src, const Rect& src_rect, Texture* dst, uint32_t filter,
                    bool* copied) {
  if (copied) *copied = false;
  if (!dst) return Result::InvalidCall;
  const Texture::GrabRecord& last = dst->grab_;
  // Current means same request, and neither side written since. With the source at stamp 7, the
  // copy stamps dst 8 and records 7 and 8; a repeat finds both and is skipped, while a draw that
  // moves the source to 9 forces a new copy.
  const bool current = dst->has_grab_ && last.source == src && last.rect == src_rect &&
                       last.filter == filter && last.source_version == ContentVersion(src) &&
                       last.own_version == dst->versions_[0] &&
                       last.target_epoch == target_epoch_;
  if (current && grab_skipping_) {
    ++grab_counts_.skipped;
    return Result::Ok;
  }
  const Result result = StretchRect(src, &src_rect, Surface{dst, 0}, nullptr, filter);
  if (result != Result::Ok) {
    dst->has_grab_ = false;
    return result;
  }
  // Reached with skipping off: the picture was current and was copied all the same, so this counts
  // the copies that skipping would save.
  if (current) ++grab_counts_.without_draw;
  ++grab_counts_.copied;
  if (copied) *copied = true;
  // Both versions are read after the copy, since StretchRect has just given dst a new stamp. One
  // read earlier would not match next time, and no grab would be skipped.
  dst->grab_ = {src, src_rect, filter, ContentVersion(src), dst->versions_[0], target_epoch_};
  dst->has_grab_ = true;
  return Result::Ok;
}

uint64_t Device::ContentVersion(Surface surface) const {
  if (surface.is_back_buffer()) return back_buffer_version_;
  return surface.level < surface.texture->versions_.size()
             ? surface.texture->versions_[surface.level]
             : 0;
}

uint64_t Device::TextureVersion(const Texture* texture) const {
  return texture ? texture->latest_version_ : 0;
}

// One clock serves the back buffer and the textures, so a later write has a larger stamp whichever
// surface it lands on. A level out of range stores nothing.
void Device::MarkWritten(Surface surface) {
  ++write_clock_;
  if (surface.is_back_buffer()) {
    back_buffer_version_ = write_clock_;
  } else if (surface.level < surface.texture->versions_.size()) {
    surface.texture->versions_[surface.level] = write_clock_;
    surface.texture->latest_version_ = write_clock_;
  }
}

void Device::MarkLevelsWritten(Texture* texture, uint32_t first_level) {
  ++write_clock_;
  for (uint32_t level = first_level; level < texture->versions_.size(); ++level)
    texture->versions_[level] = write_clock_;
  texture->latest_version_ = write_clock_;
}

bool Device::ReadSurface(Surface surface, std::vector<uint8_t>& rgba) {
  return backend_ && backend_->read_surface(surface, rgba);
}

Result Device::WriteTextureLevel(Texture* texture, uint32_t level, const uint32_t* argb,
                                 uint32_t pitch) {
  // pitch must be at least the width of this level, not of the texture: level 1 of a 128-wide
  // texture needs 64 or more.
  if (!texture || !argb || level >= texture->level_count() ||
      texture->desc().format == TextureFormat::Depth || pitch < texture->level_width(level))
    return Result::InvalidCall;
  MarkWritten(Surface{texture, level});
  if (backend_) backend_->write_texture_level(*texture, level, argb, pitch);
  return Result::Ok;
}

Result Device::GenerateMipSubLevels(Texture* texture) {
  if (!texture || texture->desc().format == TextureFormat::Depth) return Result::InvalidCall;
  // Starts at level 1 because level 0 is only read here. Its stamp stays, so a grab into this
  // texture is still current after its mips are made.
  MarkLevelsWritten(texture, 1);
  if (backend_) backend_->generate_mips(*texture);
  return Result::Ok;
}

Buffer* Device::CreateVertexBuffer(uint32_t bytes) {
  if (bytes == 0) return nullptr;
  buffers_.push_back(std::make_unique<Buffer>(bytes, false));
  if (backend_) backend_->create_buffer(*buffers_.back());
  return buffers_.back().get();
}

Buffer* Device::CreateIndexBuffer(uint32_t bytes) {
  if (bytes == 0) return nullptr;
  buffers_.push_back(std::make_unique<Buffer>(bytes, true));
  if (backend_) backend_->create_buffer(*buffers_.back());
  return buffers_.back().get();
}

Result Device::WriteBuffer(Buffer* buffer, uint32_t offset, const void* data, uint32_t bytes) {
  // The end is summed in 64 bits, so offset 4294967292 plus 8 bytes cannot wrap to 4. A write of
  // zero bytes may pass null data and does not reach the backend.
  if (!buffer || (bytes && !data) || uint64_t(offset) + bytes > buffer->capacity())
    return Result::InvalidCall;
  if (backend_ && bytes) backend_->write_buffer(*buffer, offset, data, bytes);
  return Result::Ok;
}

Result Device::SetStreamSource(uint32_t stream, Buffer* buffer, uint32_t offset, uint32_t stride) {
  // Only stream 0 exists, and a null buffer unbinds it. A stride of 0 is stored, but draws refuse
  // it.
  if (stream != 0 || (buffer && buffer->is_index())) return Result::InvalidCall;
  state_.stream = buffer;
  state_.stream_offset = offset;
  state_.stream_stride = stride;
  return Result::Ok;
}

Result Device::SetIndices(Buffer* buffer) {
  if (buffer && !buffer->is_index()) return Result::InvalidCall;
  state_.indices = buffer;
  return Result::Ok;
}

Result Device::DrawIndexedPrimitive(uint32_t type, int32_t base_vertex, uint32_t min_index,
                                    uint32_t num_vertices, uint32_t start_index,
                                    uint32_t primitive_count) {
  const uint32_t count = PrimitiveVertexCount(type, primitive_count);
  // Indices take 4 bytes each: 2 listed triangles from index 6 need (6 + 6) * 4 = 48 bytes.
  if (!state_.in_scene || !state_.stream || !state_.indices || count == 0 ||
      state_.stream_stride == 0 || (uint64_t(start_index) + count) * 4 > state_.indices->capacity())
    return Result::InvalidCall;
  // The vertices the indices may reach must lie inside the stream.
  const int64_t last_vertex = int64_t(base_vertex) + min_index + num_vertices;
  // last_vertex is one past the end. A negative base is allowed while base plus min_index is not
  // below 0: -10 with min_index 10 and 4 vertices covers vertices 0 to 3. Testing that first keeps
  // the unsigned cast after it valid.
  if (int64_t(base_vertex) + min_index < 0 ||
      uint64_t(state_.stream_offset) + uint64_t(last_vertex) * state_.stream_stride >
          state_.stream->capacity())
    return Result::InvalidCall;
  ++draw_count_;
  // Only accepted draws get here, so a refused one leaves the target's stamp alone and does not
  // force a new grab.
  MarkWritten(state_.render_target);
  if (backend_)
    backend_->draw(state_, {type, true, base_vertex, min_index, num_vertices, start_index,
                            primitive_count});
  return Result::Ok;
}

Result Device::DrawPrimitive(uint32_t type, uint32_t start_vertex, uint32_t primitive_count) {
  const uint32_t count = PrimitiveVertexCount(type, primitive_count);
  if (!state_.in_scene || !state_.stream || count == 0 || state_.stream_stride == 0 ||
      uint64_t(state_.stream_offset) + (uint64_t(start_vertex) + count) * state_.stream_stride >
          state_.stream->capacity())
    return Result::InvalidCall;
  ++draw_count_;
  MarkWritten(state_.render_target);
  // start_vertex goes where the indexed call passes start_index, and count stands in for
  // num_vertices.
  if (backend_) backend_->draw(state_, {type, false, 0, 0, count, start_vertex, primitive_count});
  return Result::Ok;
}

}  // namespace mg::gpu

namespace mg::gpu {

void Program::set_named(std::string_view name, const float* values, uint32_t count) {
  auto it = std::find_if(named_.begin(), named_.end(),
                         [&](const Named& n) { return n.name == name; });
  if (it == named_.end()) it = named_.insert(named_.end(), Named{std::string(name), {}});
  // Equal values return before the version moves. A name seen for the first time has no values
  // yet, so its first set always counts as a change.
  if (it->values.size() == count && std::equal(values, values + count, it->values.begin()))
    return;
  it->values.assign(values, values + count);
  // Numbers rise across all names of the program, so entries above a remembered number are the
  // ones changed since then.
  it->changed = ++named_version_;
}

Program* Device::CreateProgram(std::string_view name, ProgramStage stage,
                               std::string_view source, std::string* error) {
  auto program = std::make_unique<Program>(std::string(name), stage, std::string(source));
  std::string log;
  // Without a backend the source is accepted unread. On failure the program is released before it
  // is destroyed, and the log goes to both the handler and *error.
  if (backend_ && !backend_->create_program(*program, &log)) {
    backend_->release_program(*program);
    if (on_error_) on_error_(program->name(), log);
    if (error) *error = program->name() + ": " + log;
    return nullptr;
  }
  programs_.push_back(std::move(program));
  return programs_.back().get();
}

void Device::ReleaseProgram(Program* program) {
  auto it = std::find_if(programs_.begin(), programs_.end(),
                         [&](const auto& owned) { return owned.get() == program; });
  if (it == programs_.end()) return;
  // Unbound through the setters so the Programs version moves, and before the erase, so the state
  // is not left with a dead pointer.
  if (state_.vertex_program == program) SetVertexShader(nullptr);
  if (state_.pixel_program == program) SetPixelShader(nullptr);
  if (backend_) backend_->release_program(*program);
  programs_.erase(it);
}

void Device::SetProgramErrorHandler(ProgramErrorHandler handler) {
  // The copy has to come first, because the move below gives the handler away.
  on_error_ = handler;
  if (backend_) backend_->set_program_error_handler(std::move(handler));
}

Result Device::SetVertexShader(Program* program) {
  if (program && program->stage() != ProgramStage::Vertex) return Result::InvalidCall;
  Store(state_, Dirty::Programs, state_.vertex_program, program);
  return Result::Ok;
}

Result Device::SetPixelShader(Program* program) {
  if (program && program->stage() != ProgramStage::Pixel) return Result::InvalidCall;
  Store(state_, Dirty::Programs, state_.pixel_program, program);
  return Result::Ok;
}

namespace {

template <size_t N>
Result StoreConstants(DeviceState& state, Dirty group,
                      std::array<std::array<float, 4>, N>& registers, uint32_t start,
                      const float* data, uint32_t count) {
  // Four floats fill one register, so with start 10 the values data[8] to data[11] go to register
  // 12. A range past the end is refused whole, with no register changed.
  if (!data || uint64_t(start) + count > N) return Result::InvalidCall;
  for (uint32_t i = 0; i < count; ++i)
    Store(state, group, registers[start + i],
          std::array<float, 4>{data[4 * i], data[4 * i + 1], data[4 * i + 2], data[4 * i + 3]});
  return Result::Ok;
}

}  // namespace

Result Device::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
  return StoreConstants(state_, Dirty::VertexConstants, state_.vertex_constants, start, data,
                        count);
}

Result Device::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
  return StoreConstants(state_, Dirty::PixelConstants, state_.pixel_constants, start, data,
                        count);
}

Result Device::SetPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) {
  // There is a single integer register, so only start 0 with count 1 is accepted.
  if (!data || start != 0 || count != 1) return Result::InvalidCall;
  Store(state_, Dirty::PixelConstants, state_.int_constant,
        std::array<int32_t, 4>{data[0], data[1], data[2], data[3]});
  return Result::Ok;
}

Result Device::SetNamedConstant(Program* program, std::string_view name, const float* values,
                                uint32_t count) {
  // Takes one to four floats or the 16 of a 4x4 matrix. The values live in the program, not in
  // state_, so ResetState leaves them as they are.
  if (!program || !values || name.empty() || !(count >= 1 && (count <= 4 || count == 16)))
    return Result::InvalidCall;
  program->set_named(name, values, count);
  return Result::Ok;
}

void Device::ResetState() {
  const auto version = state_.version;
  state_ = DeviceState::Defaults();
  // The versions are carried over and then raised. If they went back to their defaults, a number
  // already seen could come round again for different state, and the change would be missed.
  state_.version = version;
  ++target_epoch_;
  for (size_t i = 0; i < kDirtyCount; ++i) state_.touch(Dirty(i));
}

}  // namespace mg::gpu
