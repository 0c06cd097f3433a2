/*
 * Turns the current device state into a ready-to-use GL program. Each get() compares state-group
 * versions with those of the last call, and only on a change builds a LinkKey, looks it up in
 * linked_ and, on a miss, compiles and links. create() and release() tie a Program's id to a
 * compiled shader in compiled_, which link() reuses where the source would be identical. The ids
 * go into the keys, so release() has to purge both maps. GL calls run throughout, the destructor
 * included, so a GL context must be current.
 */
#include "platform/gpu/gl_programs.h"

#include <epoxy/gl.h>

#include <cstring>
#include <string_view>

#include "platform/gpu/ff_shader.h"

namespace mg::gpu {

namespace {

// Hashes the raw object bytes, so any padding inside T takes part: values that compare equal must
// also match byte for byte to find the same entry. Multiplying before the xor makes order matter,
// so id 3 as vertex program and id 3 as pixel program mix in differently.
template <typename T>
void HashBytes(size_t& h, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  const std::string_view bytes(reinterpret_cast<const char*>(&value), sizeof value);
  h = h * 1099511628211ull ^ std::hash<std::string_view>{}(bytes);
}

// GL's reported length includes the terminating null, which the trimming loop removes along with
// trailing newlines. A length of 0 yields an empty string.
std::string ShaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(size_t(length > 0 ? length : 0), '\0');
  if (length > 0) glGetShaderInfoLog(shader, length, nullptr, log.data());
  while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
  return log;
}

std::string ProgramLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string log(size_t(length > 0 ? length : 0), '\0');
  if (length > 0) glGetProgramInfoLog(program, length, nullptr, log.data());
  while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
  return log;
}

// 0 and the driver's log when the source does not compile.
GLuint Compile(GLenum type, const std::string& source, std::string* log) {
  // On success the caller owns the returned shader and `log` is left untouched.
  const GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    if (log) *log = ShaderLog(shader);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

std::string PixelSource(const Program& program, const FfOutputKey& output) {
  return ProgramPixelShader(program.source(), output);
}

}  // namespace

size_t LinkKeyHash::operator()(const LinkKey& key) const {
  size_t h = 14695981039346656037ull;
  HashBytes(h, key.vertex_program);
  HashBytes(h, key.pixel_program);
  HashBytes(h, key.vertex);
  HashBytes(h, key.pixel);
  return h;
}

GlPrograms::~GlPrograms() {
  for (auto& [key, linked] : linked_)
    if (linked.name) glDeleteProgram(linked.name);
  for (auto& [id, shader] : compiled_) glDeleteShader(shader);
}

// The id is taken before compiling, so a failed program still has a nonzero id but no entry in
// compiled_. Ids start at 1 because 0 in a LinkKey means fixed function, and they count upward
// instead of being reused on release.
bool GlPrograms::create(Program& program, std::string* log) {
  program.backend_shader = next_id_++;
  const bool vertex = program.stage() == ProgramStage::Vertex;
  const std::string source = vertex ? ProgramVertexShader(program.source())
                                    : PixelSource(program, FfOutputKey{});
  const GLuint shader = Compile(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, source, log);
  if (shader == 0) return false;
  // Kept for the pairings that need exactly this source (smooth colours and,
  // on the pixel side, no fog or alpha test): they link without compiling.
  compiled_[program.backend_shader] = shader;
  return true;
}

void GlPrograms::release(Program& program) {
  const uint32_t id = program.backend_shader;
  if (id == 0) return;
  if (auto it = compiled_.find(id); it != compiled_.end()) {
    glDeleteShader(it->second);
    compiled_.erase(it);
  }
  // The id may sit on either side of a pairing, so every entry is checked. erase() returns the
  // next iterator, which keeps the walk valid.
  for (auto it = linked_.begin(); it != linked_.end();) {
    if (it->first.vertex_program == id || it->first.pixel_program == id) {
      if (it->second.name) glDeleteProgram(it->second.name);
      it = linked_.erase(it);
    } else {
      ++it;
    }
  }
  program.backend_shader = 0;
  // last_ may point at an entry just erased; clearing it forces the next get() through the map
  // even if no version has moved.
  last_ = nullptr;
}

LinkedProgram& GlPrograms::get(const DeviceState& state, const ProgramErrorHandler& on_error) {
  std::array<uint32_t, std::size(kKeyGroups)> versions;
  for (size_t i = 0; i < versions.size(); ++i) versions[i] = state.version_of(kKeyGroups[i]);
  if (last_ && versions == last_versions_) return *last_;
  last_versions_ = versions;
  // Holding a pointer into the map is sound because unordered_map elements stay put when later
  // insertions rehash it.
  last_ = &find_or_link(state, on_error);
  return *last_;
}

LinkedProgram& GlPrograms::find_or_link(const DeviceState& state,
                                        const ProgramErrorHandler& on_error) {
  // The side not in use keeps its default value, so fixed-function changes that a program ignores
  // do not produce extra keys.
  LinkKey key{};
  const Program* vp = state.vertex_program;
  const Program* pp = state.pixel_program;
  if (vp)
    key.vertex_program = vp->backend_shader;
  else
    key.vertex = MakeVertexKey(state);
  if (pp) {
    key.pixel_program = pp->backend_shader;
    key.pixel.output = MakeOutputKey(state, vp != nullptr);
  } else {
    key.pixel = MakePixelKey(state, vp != nullptr);
  }
  if (auto it = linked_.find(key); it != linked_.end()) return it->second;
  // Failed links are stored too, so a bad pairing is not recompiled on every lookup.
  return linked_.emplace(key, link(key, state, on_error)).first->second;
}

LinkedProgram GlPrograms::link(const LinkKey& key, const DeviceState& state,
                               const ProgramErrorHandler& on_error) {
  const Program* vp = state.vertex_program;
  const Program* pp = state.pixel_program;
  const std::string name = std::string(vp ? vp->name() : "fixed-function vertex") + " + " +
                           (pp ? pp->name() : "fixed-function pixel");
  LinkedProgram linked;
  linked.fixed_vertex = vp == nullptr;
  linked.fixed_pixel = pp == nullptr;
  linked.seen.fill(~0u);

  std::string log;
  const bool flat = key.pixel.output.flat != 0;
  // A program's own compile serves where the source would be the same.
  auto kept = [this](const Program* program) -> GLuint {
    auto it = compiled_.find(program->backend_shader);
    return it == compiled_.end() ? 0 : it->second;
  };
  // `flat` lives in the pixel half of the key but changes the vertex source as well, so flat
  // shading needs a fresh vertex compile.
  const GLuint vs_kept = vp && !flat ? kept(vp) : 0;
  const GLuint fs_kept = pp && key.pixel.output == FfOutputKey{} ? kept(pp) : 0;
  const GLuint vs = vs_kept ? vs_kept
                            : Compile(GL_VERTEX_SHADER,
                                      vp ? ProgramVertexShader(vp->source(), flat)
                                         : FfVertexShader(key.vertex, flat),
                                      &log);
  // Skipped when the vertex side failed, which leaves that error in `log`.
  const GLuint fs =
      !vs ? 0
      : fs_kept
          ? fs_kept
          : Compile(GL_FRAGMENT_SHADER,
                    pp ? PixelSource(*pp, key.pixel.output) : FfPixelShader(key.pixel), &log);
  GLuint program = 0;
  if (vs && fs) {
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
      log = ProgramLog(program);
      glDeleteProgram(program);
      program = 0;
    }
  }
  // Only shaders compiled here are deleted; kept ones belong to compiled_ and serve later
  // pairings. GL defers deletion of an attached shader until its program goes.
  if (vs && vs != vs_kept) glDeleteShader(vs);
  if (fs && fs != fs_kept) glDeleteShader(fs);
  if (program == 0) {
    if (on_error) on_error(name, log);
    return linked;
  }

  linked.name = program;
  // glUniform1i writes to the current program, so this must come first. Sampler units are stored
  // in the program and need setting just once; a location of -1 is ignored by GL.
  glUseProgram(program);
  for (int i = 0; i < 8; ++i) {
    const std::string sampler = "s" + std::to_string(i);
    glUniform1i(glGetUniformLocation(program, sampler.c_str()), i);
  }
  for (uint32_t i = 0; i < kVertexSamplerCount; ++i) {
    const std::string sampler = "mg_vs" + std::to_string(i);
    // Vertex samplers follow the eight stages: mg_vs2 reads unit 8 + 2 = 10.
    glUniform1i(glGetUniformLocation(program, sampler.c_str()), GLint(kVertexSamplerUnit + i));
  }
  auto at = [program](const char* uniform) { return glGetUniformLocation(program, uniform); };
  auto& l = linked.at;
  l.pixel_shift = at("mg_pixel_shift");
  l.world_view = at("ff_world_view");
  l.projection = at("ff_projection");
  l.normal_matrix = at("ff_normal_matrix");
  l.texture_matrix = at("ff_texture_matrix");
  l.material_diffuse = at("ff_material_diffuse");
  l.material_ambient = at("ff_material_ambient");
  l.material_specular = at("ff_material_specular");
  l.material_emissive = at("ff_material_emissive");
  l.material_power = at("ff_material_power");
  l.ambient = at("ff_ambient");
  l.light_diffuse = at("ff_light_diffuse");
  l.light_specular = at("ff_light_specular");
  l.light_ambient = at("ff_light_ambient");
  l.light_position = at("ff_light_position");
  l.light_direction = at("ff_light_direction");
  l.light_attenuation = at("ff_light_attenuation");
  l.light_spot = at("ff_light_spot");
  l.fog_params = at("ff_fog_params");
  l.fog_color = at("ff_fog_color");
  l.alpha_ref = at("ff_alpha_ref");
  l.texture_factor = at("ff_texture_factor");
  l.stage_constant = at("ff_stage_constant");
  l.bump_matrix = at("ff_bump_matrix");
  l.bump_luminance = at("ff_bump_luminance");
  l.vertex_constants = at("mg_vc");
  l.pixel_constants = at("mg_pc");
  l.int_constant = pp ? at("i0") : -1;
  // The named-constant location lists leave here empty, with their seen versions at 0.
  return linked;
}

}  // namespace mg::gpu
