// The GL backend's draw path: the device's state applied where its version
// changed, the program pairing for it, its uniforms, vertices and the draw.

#include <epoxy/gl.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/gpu/gl_backend.h"
#include "platform/gpu/gl_translate.h"
#include "platform/gpu/matrix_math.h"

namespace mg::gpu {

namespace {

float Float(uint32_t bits) { return std::bit_cast<float>(bits); }

// Offsets inside the one vertex format (0x152).
constexpr uintptr_t kPositionOffset = 0, kNormalOffset = 12, kColorOffset = 24,
                    kTexCoordOffset = 28;
constexpr uint32_t kVertexBytes = 36;

// Normals go through the inverse transpose of the upper 3 x 3. A singular
// matrix has none; its own 3 x 3 still lights a surface it flattens
// (cases.md, lighting_test.2).
std::array<float, 9> NormalMatrix(const Matrix& m) {
  const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
  const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
  const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
  const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const float det = a * A + b * B + c * C;
  if (!(std::fabs(det) > 1e-12f)) return {a, b, c, d, e, f, g, h, i};
  const float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
  const float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
  // The cofactors over the determinant are the inverse transpose, row-major.
  const float k = 1.0f / det;
  return {A * k, B * k, C * k, D * k, E * k, F * k, G * k, H * k, I * k};
}

Vector3 TransformPoint(const Vector3& v, const Matrix& m) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
          v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2]};
}

Vector3 TransformDirection(const Vector3& v, const Matrix& m) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
          v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

void Uniform4(int32_t at, const ColorValue& c) {
  if (at >= 0) glUniform4f(at, c.r, c.g, c.b, c.a);
}

void Uniform4(int32_t at, uint32_t d3d_color) {
  if (at < 0) return;
  const auto c = ColorToFloats(d3d_color);
  glUniform4f(at, c[0], c[1], c[2], c[3]);
}

// The sampler states and texture of a texture unit: a stage, or past
// kVertexSamplerUnit a vertex sampler.
const std::array<uint32_t, kSamplerStateCount>& UnitSampler(const DeviceState& state,
                                                            uint32_t unit) {
  return unit < kVertexSamplerUnit ? state.sampler[unit]
                                   : state.vertex_sampler[unit - kVertexSamplerUnit];
}
Texture* UnitTexture(const DeviceState& state, uint32_t unit) {
  return unit < kVertexSamplerUnit ? state.textures[unit]
                                   : state.vertex_textures[unit - kVertexSamplerUnit];
}

void UniformMatrix(int32_t at, const Matrix& m) {
  // Row-major rows for row vectors: transposed, `v * M` in GLSL is v M.
  if (at >= 0) glUniformMatrix4fv(at, 1, GL_TRUE, &m.m[0][0]);
}

}  // namespace

void GlBackend::apply_render_states(const DeviceState& state) {
  const auto& r = state.render;
  if (r[D3DRS_ZENABLE] != D3DZB_FALSE) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(ToGlCompare(r[D3DRS_ZFUNC]));
  } else {
    // GL writes no depth without the test, as the device does not.
    glDisable(GL_DEPTH_TEST);
  }
  const GlCull cull = ToGlCull(r[D3DRS_CULLMODE]);
  if (cull.enabled) {
    glEnable(GL_CULL_FACE);
    glCullFace(cull.face);
  } else {
    glDisable(GL_CULL_FACE);
  }
  glPolygonMode(GL_FRONT_AND_BACK, ToGlPolygonMode(r[D3DRS_FILLMODE]));

  if (r[D3DRS_ALPHABLENDENABLE]) {
    glEnable(GL_BLEND);
    const GlBlendFactors color = ToGlBlendFactors(r[D3DRS_SRCBLEND], r[D3DRS_DESTBLEND]);
    const bool separate = r[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
    const GlBlendFactors alpha =
        separate ? ToGlBlendFactors(r[D3DRS_SRCBLENDALPHA], r[D3DRS_DESTBLENDALPHA]) : color;
    glBlendFuncSeparate(color.src, color.dst, alpha.src, alpha.dst);
    glBlendEquationSeparate(ToGlBlendOp(r[D3DRS_BLENDOP]),
                            ToGlBlendOp(separate ? r[D3DRS_BLENDOPALPHA] : r[D3DRS_BLENDOP]));
    const auto factor = ColorToFloats(r[D3DRS_BLENDFACTOR]);
    glBlendColor(factor[0], factor[1], factor[2], factor[3]);
  } else {
    glDisable(GL_BLEND);
  }

  float size = Float(r[D3DRS_POINTSIZE]);
  size = std::clamp(size, Float(r[D3DRS_POINTSIZE_MIN]), Float(r[D3DRS_POINTSIZE_MAX]));
  glPointSize(size >= 1.0f && std::isfinite(size) ? size : 1.0f);
}

void GlBackend::apply_samplers(const DeviceState& state) {
  for (uint32_t i = 0; i < samplers_.size(); ++i) {
    const auto& s = UnitSampler(state, i);
    const GLuint sampler = samplers_[i];
    const uint32_t mip = s[D3DSAMP_MIPFILTER];
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                        GLint(ToGlMinFilter(s[D3DSAMP_MINFILTER], mip)));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(ToGlMagFilter(s[D3DSAMP_MAGFILTER])));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S,
                        GLint(ToGlAddress(s[D3DSAMP_ADDRESSU], have_mirror_clamp_)));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T,
                        GLint(ToGlAddress(s[D3DSAMP_ADDRESSV], have_mirror_clamp_)));
    const auto border = ColorToFloats(s[D3DSAMP_BORDERCOLOR]);
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border.data());
    const float bias = Float(s[D3DSAMP_MIPMAPLODBIAS]);
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, std::isfinite(bias) ? bias : 0.0f);
  }
}

void GlBackend::bind_textures(const DeviceState& state) {
  for (uint32_t i = 0; i < bound_textures_.size(); ++i) {
    Texture* texture = UnitTexture(state, i);
    // No texture: GL's default texture is incomplete and samples (0, 0, 0, 1),
    // what a program reads from an empty sampler.
    const uint32_t name = texture ? texture_name(Surface{texture, 0}) : 0;
    if (name != 0) {
      // MAXMIPLEVEL is the largest level used, with mip filtering only, and
      // holds under magnification too: GL's base level of the texture.
      const auto& s = UnitSampler(state, i);
      const uint32_t base = s[D3DSAMP_MIPFILTER] == D3DTEXF_NONE
                                ? 0
                                : std::min(s[D3DSAMP_MAXMIPLEVEL], texture->level_count() - 1);
      if (texture->backend_base_level != base) {
        state_.bind_scratch_texture(name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, GLint(base));
        state_.bind_scratch_texture(0);
        texture->backend_base_level = base;
      }
    }
    if (bound_textures_[i] == name) continue;
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, name);
    bound_textures_[i] = name;
  }
}

void GlBackend::upload_uniforms(const DeviceState& state, LinkedProgram& linked) {
  const auto changed = [&](Dirty group) {
    return linked.seen[size_t(group)] != state.version_of(group);
  };
  const auto& at = linked.at;
  const auto& r = state.render;

  if ((changed(Dirty::Viewport) || changed(Dirty::Target)) && at.pixel_shift >= 0)
    glUniform2f(at.pixel_shift, 1.0f / float(state.viewport.Width),
                1.0f / float(state.viewport.Height));

  if (changed(Dirty::Transforms) || changed(Dirty::World)) {
    const Matrix world_view = MatrixMultiply(state.world, state.view);
    UniformMatrix(at.world_view, world_view);
    if (at.normal_matrix >= 0)
      glUniformMatrix3fv(at.normal_matrix, 1, GL_TRUE, NormalMatrix(world_view).data());
  }
  if (changed(Dirty::Transforms)) {
    UniformMatrix(at.projection, state.projection);
    if (at.texture_matrix >= 0)
      glUniformMatrix4fv(at.texture_matrix, GLsizei(kTextureStageCount), GL_TRUE,
                         &state.texture_transform[0].m[0][0]);
  }

  if (changed(Dirty::Transforms) || changed(Dirty::Lights)) {
    // Compacted in the order the vertex key lists the lights.
    std::array<std::array<float, 4>, 8> diffuse{}, specular{}, ambient{}, attenuation{};
    std::array<std::array<float, 3>, 8> position{}, direction{}, spot{};
    uint32_t n = 0;
    for (uint32_t i = 0; i < state.lights.size(); ++i) {
      const Light& l = state.lights[i];
      if (!state.light_enabled[i] || l.Type < D3DLIGHT_POINT || l.Type > D3DLIGHT_DIRECTIONAL)
        continue;
      diffuse[n] = {l.Diffuse.r, l.Diffuse.g, l.Diffuse.b, l.Diffuse.a};
      specular[n] = {l.Specular.r, l.Specular.g, l.Specular.b, l.Specular.a};
      ambient[n] = {l.Ambient.r, l.Ambient.g, l.Ambient.b, l.Ambient.a};
      attenuation[n] = {l.Attenuation0, l.Attenuation1, l.Attenuation2, l.Range};
      const Vector3 p = TransformPoint(l.Position, state.view);
      const Vector3 d = TransformDirection(l.Direction, state.view);
      position[n] = {p.x, p.y, p.z};
      direction[n] = {d.x, d.y, d.z};
      spot[n] = {std::cos(l.Theta / 2), std::cos(l.Phi / 2), l.Falloff};
      ++n;
    }
    if (at.light_diffuse >= 0) glUniform4fv(at.light_diffuse, 8, diffuse[0].data());
    if (at.light_specular >= 0) glUniform4fv(at.light_specular, 8, specular[0].data());
    if (at.light_ambient >= 0) glUniform4fv(at.light_ambient, 8, ambient[0].data());
    if (at.light_attenuation >= 0) glUniform4fv(at.light_attenuation, 8, attenuation[0].data());
    if (at.light_position >= 0) glUniform3fv(at.light_position, 8, position[0].data());
    if (at.light_direction >= 0) glUniform3fv(at.light_direction, 8, direction[0].data());
    if (at.light_spot >= 0) glUniform3fv(at.light_spot, 8, spot[0].data());
  }

  if (changed(Dirty::Material)) {
    const Material& m = state.material;
    Uniform4(at.material_diffuse, m.Diffuse);
    Uniform4(at.material_ambient, m.Ambient);
    Uniform4(at.material_specular, m.Specular);
    Uniform4(at.material_emissive, m.Emissive);
    if (at.material_power >= 0) glUniform1f(at.material_power, m.Power);
  }

  if (changed(Dirty::Render)) {
    Uniform4(at.ambient, r[D3DRS_AMBIENT]);
    Uniform4(at.fog_color, r[D3DRS_FOGCOLOR]);
    Uniform4(at.texture_factor, r[D3DRS_TEXTUREFACTOR]);
    if (at.fog_params >= 0)
      glUniform3f(at.fog_params, Float(r[D3DRS_FOGSTART]), Float(r[D3DRS_FOGEND]),
                  Float(r[D3DRS_FOGDENSITY]));
    if (at.alpha_ref >= 0) glUniform1f(at.alpha_ref, float(r[D3DRS_ALPHAREF] & 0xFF));
  }

  if (changed(Dirty::Stages)) {
    std::array<std::array<float, 4>, 8> constants{}, bump{};
    std::array<std::array<float, 2>, 8> luminance{};
    for (uint32_t i = 0; i < kTextureStageCount; ++i) {
      const auto& st = state.stage[i];
      constants[i] = ColorToFloats(st[D3DTSS_CONSTANT]);
      bump[i] = {Float(st[D3DTSS_BUMPENVMAT00]), Float(st[D3DTSS_BUMPENVMAT01]),
                 Float(st[D3DTSS_BUMPENVMAT10]), Float(st[D3DTSS_BUMPENVMAT11])};
      luminance[i] = {Float(st[D3DTSS_BUMPENVLSCALE]), Float(st[D3DTSS_BUMPENVLOFFSET])};
    }
    if (at.stage_constant >= 0) glUniform4fv(at.stage_constant, 8, constants[0].data());
    if (at.bump_matrix >= 0) glUniform4fv(at.bump_matrix, 8, bump[0].data());
    if (at.bump_luminance >= 0) glUniform2fv(at.bump_luminance, 8, luminance[0].data());
  }

  if (changed(Dirty::VertexConstants) && at.vertex_constants >= 0)
    glUniform4fv(at.vertex_constants, GLsizei(kVertexConstantCount),
                 state.vertex_constants[0].data());
  if (changed(Dirty::PixelConstants)) {
    if (at.pixel_constants >= 0)
      glUniform4fv(at.pixel_constants, GLsizei(kPixelConstantCount),
                   state.pixel_constants[0].data());
    if (at.int_constant >= 0) glUniform4iv(at.int_constant, 1, state.int_constant.data());
  }
  linked.seen = state.version;

  // Only the named constants changed since this pairing last drew.
  const auto named = [&](const Program* program, uint64_t& seen, std::vector<int32_t>& at_named) {
    if (!program || seen == program->named_version()) return;
    const std::vector<Program::Named>& list = program->named();
    while (at_named.size() < list.size())
      at_named.push_back(glGetUniformLocation(linked.name, list[at_named.size()].name.c_str()));
    for (size_t i = 0; i < list.size(); ++i) {
      const Program::Named& n = list[i];
      const GLint where = at_named[i];
      if (where < 0 || n.changed <= seen) continue;
      const GLsizei count = GLsizei(n.values.size());
      if (count == 16) glUniformMatrix4fv(where, 1, GL_TRUE, n.values.data());
      else if (count == 1) glUniform1fv(where, 1, n.values.data());
      else if (count == 2) glUniform2fv(where, 1, n.values.data());
      else if (count == 3) glUniform3fv(where, 1, n.values.data());
      else if (count == 4) glUniform4fv(where, 1, n.values.data());
    }
    seen = program->named_version();
  };
  named(state.vertex_program, linked.vertex_named_seen, linked.vertex_named_at);
  named(state.pixel_program, linked.pixel_named_seen, linked.pixel_named_at);
}

// Index values are not checked by the device, and GL 3.3 promises nothing
// for a fetch outside a buffer's storage (robust access is an extension).
// So the storage is grown to cover every vertex a draw can name: the range
// the call declares and every index value ever written to the index buffer.
// When that bound, or a negative base vertex, could reach outside the
// vertex buffer's capacity (only bad or stale index data does), the draw's
// own indices are read back and checked, and a draw that would read
// outside is not made.
bool GlBackend::bind_vertices(const DeviceState& state, const DrawCall& call) {
  Buffer& vertices = *state.stream;
  const uint32_t stride = state.stream_stride;
  const uint32_t count = PrimitiveVertexCount(call.type, call.primitive_count);
  uint64_t end_vertex = 0;  // one past the highest vertex the draw can fetch
  if (call.indexed) {
    Buffer& indices = *state.indices;
    if (!grow_buffer(indices, (call.start + count) * 4)) return false;
    const int64_t capacity =
        int64_t(vertices.capacity() - std::min(state.stream_offset, vertices.capacity())) / stride;
    int64_t end = indices.backend_max_index == ~0u ? INT64_MAX
                                                   : int64_t(indices.backend_max_index) + 1;
    if (call.base_vertex < 0 || end > capacity - call.base_vertex) {
      std::vector<uint32_t> used(count);
      glBindBuffer(GL_COPY_READ_BUFFER, indices.backend_name);
      glGetBufferSubData(GL_COPY_READ_BUFFER, GLintptr(call.start) * 4, GLsizeiptr(count) * 4,
                         used.data());
      const auto [lo, hi] = std::minmax_element(used.begin(), used.end());
      if (int64_t(*lo) + call.base_vertex < 0 || int64_t(*hi) + call.base_vertex >= capacity) {
        ++refused_draws_;
        return false;
      }
      end = int64_t(*hi) + 1;
    }
    end = std::max<int64_t>(end, int64_t(call.min_index) + call.num_vertices);
    end_vertex = uint64_t(std::max<int64_t>(end + call.base_vertex, 0));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.backend_name);
  } else {
    end_vertex = uint64_t(call.start) + count;
  }
  const uint64_t bytes =
      std::min<uint64_t>(state.stream_offset + end_vertex * stride, vertices.capacity());
  if (!grow_buffer(vertices, uint32_t(bytes))) return false;

  if (bound_vertex_buffer_ != vertices.backend_name || bound_vertex_offset_ != state.stream_offset ||
      bound_stride_ != stride) {
    glBindBuffer(GL_ARRAY_BUFFER, vertices.backend_name);
    const uintptr_t base = state.stream_offset;
    const auto at = [base](uintptr_t offset) { return reinterpret_cast<const void*>(base + offset); };
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, GLsizei(stride), at(kPositionOffset));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, GLsizei(stride), at(kNormalOffset));
    // A D3DCOLOR is B, G, R, A in memory: GL_BGRA reads it as RGBA.
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride), at(kColorOffset));
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, GLsizei(stride), at(kTexCoordOffset));
    for (GLuint i = 0; i < 4; ++i) glEnableVertexAttribArray(i);
    bound_vertex_buffer_ = vertices.backend_name;
    bound_vertex_offset_ = state.stream_offset;
    bound_stride_ = stride;
  }
  return true;
}

void GlBackend::draw(const DeviceState& state, const DrawCall& call) {
  const uint32_t fbo = framebuffer(state.render_target);
  if (fbo == 0 || !state.stream || (call.indexed && !state.indices)) return;
  // A stride shorter than the vertex would read past the last vertex.
  if (state.stream_stride < kVertexBytes) {
    ++refused_draws_;
    return;
  }

  const auto changed = [&](Dirty group) {
    return !applied_valid_ || applied_[size_t(group)] != state.version_of(group);
  };
  if (changed(Dirty::Render)) apply_render_states(state);
  if (changed(Dirty::Samplers)) apply_samplers(state);
  if (changed(Dirty::Viewport) || changed(Dirty::Target)) {
    const Viewport& vp = state.viewport;
    // Storage row 0 is the top row, so the viewport's Y needs no flip.
    glViewport(GLint(vp.X), GLint(vp.Y), GLsizei(vp.Width), GLsizei(vp.Height));
    glDepthRange(vp.MinZ, vp.MaxZ);
  }
  applied_ = state.version;
  applied_valid_ = true;

  // Clears and blits change these through GlState, so they are set on every
  // draw (GlState skips what is already so).
  state_.bind_draw_framebuffer(fbo);
  const uint32_t mask = state.render[D3DRS_COLORWRITEENABLE];
  state_.set_color_mask({(mask & D3DCOLORWRITEENABLE_RED) != 0,
                         (mask & D3DCOLORWRITEENABLE_GREEN) != 0,
                         (mask & D3DCOLORWRITEENABLE_BLUE) != 0,
                         (mask & D3DCOLORWRITEENABLE_ALPHA) != 0});
  state_.set_depth_mask(state.render[D3DRS_ZWRITEENABLE] != 0);
  bind_textures(state);

  LinkedProgram& linked = programs_.get(state, on_program_error_);
  if (linked.name == 0) return;  // reported when the link failed
  if (bound_program_ != linked.name) {
    glUseProgram(linked.name);
    bound_program_ = linked.name;
  }
  upload_uniforms(state, linked);
  if (!bind_vertices(state, call)) return;

  const GLenum mode = ToGlPrimitive(call.type);
  const GLsizei count = GLsizei(PrimitiveVertexCount(call.type, call.primitive_count));
  if (call.indexed)
    glDrawElementsBaseVertex(mode, count, GL_UNSIGNED_INT,
                             reinterpret_cast<const void*>(uintptr_t(call.start) * 4),
                             call.base_vertex);
  else
    glDrawArrays(mode, GLint(call.start), count);
}

}  // namespace mg::gpu
