// Linked GL programs for every pairing of a vertex side (fixed-function key
// or program) with a pixel side (fixed-function key or program, plus the fog
// and alpha test that follow it), made on first use and cached.
#pragma once

#include <array>
#include <iterator>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gpu/device.h"
#include "platform/gpu/ff_key.h"

namespace mg::gpu {

// Texture units: the eight stages on 0..7 (a pixel program's s0..s7), then
// the vertex samplers (a vertex program's s0..s3).
constexpr uint32_t kVertexSamplerUnit = kTextureStageCount;
constexpr uint32_t kTextureUnitCount = kVertexSamplerUnit + kVertexSamplerCount;

struct LinkKey {
  uint32_t vertex_program = 0;  // Program id; 0: fixed function, `vertex` used
  uint32_t pixel_program = 0;   // Program id; 0: fixed function, `pixel` used
  FfVertexKey vertex{};
  FfPixelKey pixel{};  // only .output when a pixel program is used
  friend bool operator==(const LinkKey&, const LinkKey&) = default;
};

struct LinkKeyHash {
  size_t operator()(const LinkKey& key) const;
};

// A linked program and where its uniforms are; -1 where the GLSL has none.
struct LinkedProgram {
  uint32_t name = 0;  // 0: the pairing failed to link (reported once)
  bool fixed_vertex = false, fixed_pixel = false;
  // Versions of the device's state groups last uploaded into this program.
  std::array<uint32_t, kDirtyCount> seen{};
  // The programs' named_version() last uploaded (0: none yet), and where
  // their named constants are, in the programs' order (-1: not in the GLSL).
  uint64_t vertex_named_seen = 0, pixel_named_seen = 0;
  std::vector<int32_t> vertex_named_at, pixel_named_at;

  struct Locations {
    int32_t pixel_shift = -1;
    int32_t world_view = -1, projection = -1, normal_matrix = -1, texture_matrix = -1;
    int32_t material_diffuse = -1, material_ambient = -1, material_specular = -1,
            material_emissive = -1, material_power = -1, ambient = -1;
    int32_t light_diffuse = -1, light_specular = -1, light_ambient = -1, light_position = -1,
            light_direction = -1, light_attenuation = -1, light_spot = -1;
    int32_t fog_params = -1, fog_color = -1, alpha_ref = -1;
    int32_t texture_factor = -1, stage_constant = -1, bump_matrix = -1, bump_luminance = -1;
    int32_t vertex_constants = -1, pixel_constants = -1, int_constant = -1;
  } at;
};

class GlPrograms {
 public:
  GlPrograms() = default;
  ~GlPrograms();
  GlPrograms(const GlPrograms&) = delete;
  GlPrograms& operator=(const GlPrograms&) = delete;

  // Gives the program an id and compiles its source (kept for linking).
  bool create(Program& program, std::string* log);
  // Drops every linked pairing that uses the program.
  void release(Program& program);

  // The pairing for the state, linked on first use. A failure is reported
  // once and gives an entry with name 0.
  LinkedProgram& get(const DeviceState& state, const ProgramErrorHandler& on_error);

  size_t size() const { return linked_.size(); }

 private:
  // The groups whose state goes into a LinkKey.
  static constexpr Dirty kKeyGroups[] = {Dirty::Render,   Dirty::Stages,     Dirty::Lights,
                                         Dirty::Textures, Dirty::Transforms, Dirty::Programs};
  // The pairing of the last draw and the versions it was chosen at: most
  // draws change none of those groups and skip building the keys.
  LinkedProgram* last_ = nullptr;
  std::array<uint32_t, std::size(kKeyGroups)> last_versions_{};

  LinkedProgram& find_or_link(const DeviceState& state, const ProgramErrorHandler& on_error);
  LinkedProgram link(const LinkKey& key, const DeviceState& state,
                     const ProgramErrorHandler& on_error);

  uint32_t next_id_ = 1;
  std::unordered_map<LinkKey, LinkedProgram, LinkKeyHash> linked_;
  // Program id -> its shader compiled at creation (the default variant).
  std::unordered_map<uint32_t, uint32_t> compiled_;
};

}  // namespace mg::gpu
