#include "platform/gpu/device.h"

#include <algorithm>
#include <bit>

namespace mg::gpu {

namespace {

uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

uint32_t FullChainLevels(uint32_t width, uint32_t height) {
  uint32_t levels = 1;
  for (uint32_t size = std::max(width, height); size > 1; size >>= 1) ++levels;
  return levels;
}

}  // namespace

Texture::Texture(const TextureDesc& desc) : desc_(desc) {
  const uint32_t full = FullChainLevels(desc.width, desc.height);
  level_count_ = desc.levels == 0 ? full : std::min(desc.levels, full);
}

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

  for (auto& sampler : s.sampler) {
    sampler[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    sampler[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    sampler[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    sampler[D3DSAMP_MAXANISOTROPY] = 1;
  }
  for (uint32_t i = 0; i < kTextureStageCount; ++i) {
    auto& st = s.stage[i];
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

Device::Device(std::unique_ptr<DeviceBackend> backend)
    : backend_(std::move(backend)), state_(DeviceState::Defaults()) {
  // The one depth texture, shared by every render target.
  depth_texture_ = CreateTexture({.width = kDepthTextureSize,
                                  .height = kDepthTextureSize,
                                  .levels = 1,
                                  .format = TextureFormat::Depth});
}

Device::~Device() {
  if (backend_)
    for (auto& texture : textures_) backend_->release_texture(*texture);
}

Result Device::SetRenderState(uint32_t state, uint32_t value) {
  if (state >= kRenderStateCount) return Result::InvalidCall;
  state_.render[state] = value;
  return Result::Ok;
}

uint32_t Device::GetRenderState(uint32_t state) const {
  return state < kRenderStateCount ? state_.render[state] : 0;
}

Result Device::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
  if (sampler >= kSamplerCount || type >= kSamplerStateCount) return Result::InvalidCall;
  state_.sampler[sampler][type] = value;
  return Result::Ok;
}

Result Device::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  if (stage >= kTextureStageCount || type >= kTextureStageStateCount)
    return Result::InvalidCall;
  state_.stage[stage][type] = value;
  return Result::Ok;
}

Result Device::SetTransform(uint32_t type, const Matrix& matrix) {
  switch (type) {
    case D3DTS_WORLD: state_.world = matrix; return Result::Ok;
    case D3DTS_VIEW: state_.view = matrix; return Result::Ok;
    case D3DTS_PROJECTION: state_.projection = matrix; return Result::Ok;
    default:
      if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7) {
        state_.texture_transform[type - D3DTS_TEXTURE0] = matrix;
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
      return Matrix::Identity();
  }
}

Result Device::SetViewport(const Viewport& viewport) {
  // A viewport must lie inside the render target; the device refuses others
  // and keeps the one it had.
  const Surface& target = state_.render_target;
  if (viewport.Width == 0 || viewport.Height == 0 ||
      uint64_t(viewport.X) + viewport.Width > target.width() ||
      uint64_t(viewport.Y) + viewport.Height > target.height())
    return Result::InvalidCall;
  state_.viewport = viewport;
  return Result::Ok;
}

Result Device::SetMaterial(const Material& material) {
  state_.material = material;
  return Result::Ok;
}

Result Device::SetLight(uint32_t index, const Light& light) {
  if (index >= state_.lights.size()) return Result::InvalidCall;
  state_.lights[index] = light;
  return Result::Ok;
}

Result Device::LightEnable(uint32_t index, bool enable) {
  if (index >= state_.light_enabled.size()) return Result::InvalidCall;
  state_.light_enabled[index] = enable;
  return Result::Ok;
}

Result Device::SetFVF(uint32_t fvf) {
  state_.fvf = fvf;
  return Result::Ok;
}

Result Device::SetTexture(uint32_t stage, Texture* texture) {
  if (stage >= kTextureStageCount) return Result::InvalidCall;
  state_.textures[stage] = texture;
  return Result::Ok;
}

Result Device::SetRenderTarget(uint32_t index, Surface surface) {
  if (index != 0) return Result::InvalidCall;
  if (surface.texture &&
      (!surface.texture->desc().render_target || surface.level >= surface.texture->level_count()))
    return Result::InvalidCall;
  state_.render_target = surface;
  state_.viewport = {0, 0, surface.width(), surface.height(), 0, 1};
  return Result::Ok;
}

Result Device::BeginScene() {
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
  if (backend_) backend_->present();
  return Result::Ok;
}

Result Device::Clear(uint32_t rect_count, const Rect* rects, uint32_t flags,
                     uint32_t color, float z, uint32_t /*stencil*/) {
  if (rect_count != 0 || rects != nullptr) return Result::InvalidCall;
  z = std::clamp(z, 0.0f, 1.0f);
  if (backend_) backend_->clear(state_, flags, color, z);
  return Result::Ok;
}

Texture* Device::CreateTexture(const TextureDesc& desc) {
  if (desc.width == 0 || desc.height == 0) return nullptr;
  textures_.push_back(std::make_unique<Texture>(desc));
  Texture* texture = textures_.back().get();
  if (backend_) backend_->create_texture(*texture);
  return texture;
}

void Device::ReleaseTexture(Texture* texture) {
  auto it = std::find_if(textures_.begin(), textures_.end(),
                         [&](const auto& owned) { return owned.get() == texture; });
  if (it == textures_.end() || texture == depth_texture_) return;
  for (auto& bound : state_.textures)
    if (bound == texture) bound = nullptr;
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
  if (backend_ && !backend_->stretch_rect(src, from, dst, to, filter))
    return Result::InvalidCall;
  return Result::Ok;
}

bool Device::ReadSurface(Surface surface, std::vector<uint8_t>& rgba) {
  return backend_ && backend_->read_surface(surface, rgba);
}

}  // namespace mg::gpu
