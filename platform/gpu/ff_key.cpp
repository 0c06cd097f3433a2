/*
 * Boils the device's fixed-function state down to small keys describing the vertex work, the
 * texture stages and the fog, shading and alpha test at the end. Settings that cannot affect the
 * result are left at zero or folded into one canonical value, so states that differ only in such
 * settings give equal keys. MakePixelKey embeds the result of MakeOutputKey, while MakeVertexKey
 * stands alone. The functions only read the state they are given and keep nothing between calls.
 */
#include "platform/gpu/ff_key.h"

namespace mg::gpu {

namespace {

// The high half of D3DTSS_TEXCOORDINDEX picks a generated source and the low half a coordinate
// set: 0x20001 masks to 0x20000, camera position, and its low 1 is ignored.
constexpr uint32_t kTciMask = 0xFFFF0000;
constexpr uint32_t kTciCameraNormal = 0x10000;
constexpr uint32_t kTciCameraPosition = 0x20000;
constexpr uint32_t kTciReflection = 0x30000;
constexpr uint32_t kTciSphereMap = 0x40000;

bool ValidOp(uint32_t op) { return op >= D3DTOP_DISABLE && op <= D3DTOP_LERP; }

bool IsBump(uint32_t op) {
  return op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE;
}

// Only the source and the two modifiers count; an unknown source reads CURRENT.
uint8_t NormaliseArg(uint32_t arg) {
  // The source is the low three bits, so 7 is the one unknown value: 0x17 becomes 0x11, CURRENT
  // with its complement bit kept.
  uint32_t source = arg & 7;
  if (source > D3DTA_CONSTANT) source = D3DTA_CURRENT;
  return uint8_t(source | (arg & (D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)));
}

// The texture-alpha blends and the bump operations sample the texture whatever their arguments
// say; for the rest an argument counts only if the operation reads it.
bool ReadsTexture(uint32_t op, const std::array<uint8_t, 3>& args) {
  if (op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM || IsBump(op))
    return true;
  const uint32_t read = ArgumentsRead(op);
  for (uint32_t i = 0; i < 3; ++i)
    if ((read >> i & 1) && (args[i] & 7) == D3DTA_TEXTURE) return true;
  return false;
}

// With row vectors the fourth column makes w, so 0, 0, 0, 1 leaves w at 1 for every point. The
// comparison is exact.
bool AffineProjection(const Matrix& p) {
  return p.m[0][3] == 0 && p.m[1][3] == 0 && p.m[2][3] == 0 && p.m[3][3] == 1;
}

uint32_t ValidFogMode(uint32_t mode) { return mode <= D3DFOG_LINEAR ? mode : D3DFOG_NONE; }

}  // namespace

// Bit n stands for ARGn, the same order as the argument arrays in MakePixelKey: 0b110 means ARG1
// and ARG2. Unknown operations read nothing.
uint32_t ArgumentsRead(uint32_t op) {
  switch (op) {
    case D3DTOP_SELECTARG1:
    case D3DTOP_PREMODULATE: return 0b010;
    case D3DTOP_SELECTARG2: return 0b100;
    case D3DTOP_MULTIPLYADD:
    case D3DTOP_LERP: return 0b111;
    case D3DTOP_DISABLE:
    case D3DTOP_BUMPENVMAP:
    case D3DTOP_BUMPENVMAPLUMINANCE: return 0;
    default: return ValidOp(op) ? 0b110 : 0;
  }
}

FfVertexKey MakeVertexKey(const DeviceState& state) {
  FfVertexKey key{};  // every field zero, including what normalising skips
  const auto& r = state.render;
  if (r[D3DRS_LIGHTING]) {
    key.lighting = 1;
    for (uint32_t i = 0; i < state.lights.size(); ++i) {
      const uint32_t type = state.lights[i].Type;
      // Usable lights are packed: with lights 0 and 2 enabled, light 2 lands in slot 1. A slot in
      // the key is therefore not the device's light index.
      if (state.light_enabled[i] && type >= D3DLIGHT_POINT && type <= D3DLIGHT_DIRECTIONAL)
        key.light_type[key.light_count++] = uint8_t(type);
    }
    if (r[D3DRS_COLORVERTEX]) {
      key.diffuse_from_vertex = r[D3DRS_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
      key.ambient_from_vertex = r[D3DRS_AMBIENTMATERIALSOURCE] == D3DMCS_COLOR1;
      key.specular_from_vertex = r[D3DRS_SPECULARMATERIALSOURCE] == D3DMCS_COLOR1;
      key.emissive_from_vertex = r[D3DRS_EMISSIVEMATERIALSOURCE] == D3DMCS_COLOR1;
    }
    key.specular = r[D3DRS_SPECULARENABLE] != 0;
  }

  bool uses_normals = key.lighting;
  for (uint32_t i = 0; i < kTextureStageCount; ++i) {
    const auto& st = state.stage[i];
    FfTexCoordKey& tex = key.tex[i];
    const uint32_t index = st[D3DTSS_TEXCOORDINDEX];
    switch (index & kTciMask) {
      // Only coordinate set 0 is available; an index of 1 or more gives kTexMissing.
      case 0: tex.source = (index & 0xFFFF) == 0 ? kTexSet0 : kTexMissing; break;
      case kTciCameraNormal: tex.source = kTexCameraNormal; break;
      case kTciCameraPosition: tex.source = kTexCameraPosition; break;
      case kTciReflection: tex.source = kTexReflection; break;
      case kTciSphereMap: tex.source = kTexSphereMap; break;
      default: tex.source = kTexMissing; break;
    }
    if (tex.source == kTexCameraNormal || tex.source == kTexReflection ||
        tex.source == kTexSphereMap)
      uses_normals = true;
    // COUNT1 and unknown counts use the raw coordinates.
    const uint32_t count = st[D3DTSS_TEXTURETRANSFORMFLAGS] & ~D3DTTFF_PROJECTED;
    // The projected flag is stripped first, so COUNT3 with PROJECTED stores 3, and COUNT1 stores
    // 0. The division itself belongs to the pixel key's divide_by.
    tex.count = count >= D3DTTFF_COUNT2 && count <= D3DTTFF_COUNT4 ? uint8_t(count) : 0;
  }
  // Recorded only when something uses normals, so flipping the render state for unlit geometry
  // without generated coordinates leaves the key alone.
  key.normalize_normals = uses_normals && r[D3DRS_NORMALIZENORMALS] != 0;
  bool uses_viewer = key.specular;
  for (const FfTexCoordKey& tex : key.tex)
    if (tex.source == kTexReflection || tex.source == kTexSphereMap) uses_viewer = true;
  key.local_viewer = uses_viewer && r[D3DRS_LOCALVIEWER] != 0;

  // Table fog wins over vertex fog: any valid table mode leaves the vertex fog fields zero.
  if (r[D3DRS_FOGENABLE] && ValidFogMode(r[D3DRS_FOGTABLEMODE]) == D3DFOG_NONE) {
    key.fog_mode = uint8_t(ValidFogMode(r[D3DRS_FOGVERTEXMODE]));
    key.range_fog = key.fog_mode != D3DFOG_NONE && r[D3DRS_RANGEFOGENABLE] != 0;
  }
  return key;
}

FfOutputKey MakeOutputKey(const DeviceState& state, bool vertex_program) {
  FfOutputKey key{};
  const auto& r = state.render;
  if (r[D3DRS_FOGENABLE]) {
    const uint32_t table = ValidFogMode(r[D3DRS_FOGTABLEMODE]);
    if (table != D3DFOG_NONE) {
      key.fog = uint8_t(table);
      // A usual perspective projection has 0 in m[3][3], so it fails the affine test and fog is
      // taken from w.
      key.fog_from_w = !AffineProjection(state.projection);
    } else if (vertex_program || ValidFogMode(r[D3DRS_FOGVERTEXMODE]) != D3DFOG_NONE) {
      // A vertex program selects this even when the vertex fog mode is NONE.
      key.fog = kFogVertex;
    } else {
      key.fog = kFogSpecularAlpha;
    }
  }
  key.flat = r[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
  if (r[D3DRS_ALPHATESTENABLE]) {
    // Only NEVER up to the function before ALWAYS is stored; ALWAYS stays 0, the same key as with
    // the test switched off.
    const uint32_t func = r[D3DRS_ALPHAFUNC];
    // Unknown functions pass everything, like ALWAYS.
    if (func >= D3DCMP_NEVER && func < D3DCMP_ALWAYS) key.alpha_func = uint8_t(func);
  }
  return key;
}

FfPixelKey MakePixelKey(const DeviceState& state, bool vertex_program) {
  FfPixelKey key{};
  for (uint32_t i = 0; i < kTextureStageCount; ++i) {
    const auto& st = state.stage[i];
    FfStageKey& stage = key.stage[i];
    uint32_t color_op = st[D3DTSS_COLOROP];
    if (!ValidOp(color_op) || color_op == D3DTOP_DISABLE) break;  // later stages stay zero
    // Until the key is written, 0 marks alpha that passes through and D3DTOP_DISABLE marks a stage
    // without an alpha operation. The stored key uses 0 for the second case, so the pass-through
    // must be turned into a real select first.
    uint32_t alpha_op = st[D3DTSS_ALPHAOP];
    // Alpha cannot be disabled while colour runs: it passes through.
    if (!ValidOp(alpha_op) || alpha_op == D3DTOP_DISABLE) alpha_op = 0;
    // The bump stage's result is not a colour, and DOTPRODUCT3 writes alpha.
    if (IsBump(color_op) || color_op == D3DTOP_DOTPRODUCT3) alpha_op = D3DTOP_DISABLE;
    // Colour-only operations and bump operations mean nothing for alpha.
    if ((alpha_op >= D3DTOP_MODULATEALPHA_ADDCOLOR && alpha_op <= D3DTOP_MODULATEINVCOLOR_ADDALPHA) ||
        IsBump(alpha_op))
      alpha_op = D3DTOP_SELECTARG1;

    std::array<uint8_t, 3> color_args{NormaliseArg(st[D3DTSS_COLORARG0]),
                                      NormaliseArg(st[D3DTSS_COLORARG1]),
                                      NormaliseArg(st[D3DTSS_COLORARG2])};
    std::array<uint8_t, 3> alpha_args{NormaliseArg(st[D3DTSS_ALPHAARG0]),
                                      NormaliseArg(st[D3DTSS_ALPHAARG1]),
                                      NormaliseArg(st[D3DTSS_ALPHAARG2])};
    if (alpha_op == 0) {
      alpha_op = D3DTOP_SELECTARG1;
      alpha_args = {0, D3DTA_CURRENT, 0};
    }
    const bool has_texture = state.textures[i] != nullptr;
    // A stage reading a texture that is not there passes CURRENT on
    // (cases.md, behaviour 8).
    if (!has_texture && !IsBump(color_op) && ReadsTexture(color_op, color_args)) {
      color_op = D3DTOP_SELECTARG1;
      color_args = {0, D3DTA_CURRENT, 0};
    }
    if (!has_texture && alpha_op != D3DTOP_DISABLE && ReadsTexture(alpha_op, alpha_args)) {
      alpha_op = D3DTOP_SELECTARG1;
      alpha_args = {0, D3DTA_CURRENT, 0};
    }
    const uint32_t color_read = ArgumentsRead(color_op);
    const uint32_t alpha_read = alpha_op == D3DTOP_DISABLE ? 0 : ArgumentsRead(alpha_op);
    // Clears leftovers in unread arguments: SELECTARG1 has mask 0b010, so only entry 1 survives.
    for (uint32_t a = 0; a < 3; ++a) {
      if (!(color_read >> a & 1)) color_args[a] = 0;
      if (!(alpha_read >> a & 1)) alpha_args[a] = 0;
    }
    stage.color_op = uint8_t(color_op);
    stage.color_arg = color_args;
    stage.alpha_op = alpha_op == D3DTOP_DISABLE ? 0 : uint8_t(alpha_op);
    stage.alpha_arg = alpha_args;
    stage.result_temp = !IsBump(color_op) && st[D3DTSS_RESULTARG] == D3DTA_TEMP;

    // Looks for PREMODULATE in the finished previous stage, so demoting it to a select has to wait
    // until this loop is over.
    const bool premodulated = i > 0 && (key.stage[i - 1].color_op == D3DTOP_PREMODULATE ||
                                        key.stage[i - 1].alpha_op == D3DTOP_PREMODULATE);
    stage.texture = has_texture && (ReadsTexture(color_op, color_args) ||
                                    ReadsTexture(alpha_op, alpha_args) || premodulated ||
                                    color_op == D3DTOP_PREMODULATE ||
                                    alpha_op == D3DTOP_PREMODULATE);
    if (stage.texture) {
      const uint32_t flags = st[D3DTSS_TEXTURETRANSFORMFLAGS];
      const uint32_t count = flags & ~D3DTTFF_PROJECTED;
      const bool counted = count >= D3DTTFF_COUNT2 && count <= D3DTTFF_COUNT4;
      // Zero means no divide. A projected COUNT3 divides by the third component.
      if (flags & D3DTTFF_PROJECTED) {
        if (counted) {
          stage.divide_by = uint8_t(count);
        } else if (vertex_program) {
          stage.divide_by = 4;
        } else {
          // The last component given: 2 for our coordinate set, 3 for the
          // generated ones.
          const uint32_t tci = st[D3DTSS_TEXCOORDINDEX] & kTciMask;
          stage.divide_by = tci == 0 ? 2 : 3;
        }
      }
    }
  }
  // A PREMODULATE with no next texture is a plain select.
  for (uint32_t i = 0; i < kTextureStageCount; ++i) {
    // The last stage has no successor, and a stage after the end of the cascade has texture zero,
    // so PREMODULATE is demoted in both cases.
    const bool next = i + 1 < kTextureStageCount && key.stage[i + 1].texture;
    for (uint8_t* op : {&key.stage[i].color_op, &key.stage[i].alpha_op})
      if (*op == D3DTOP_PREMODULATE && !next) *op = D3DTOP_SELECTARG1;
  }
  // Unlit fixed-function vertices have a black specular colour: adding it
  // changes nothing.
  key.specular_add = state.render[D3DRS_SPECULARENABLE] != 0 &&
                     (vertex_program || state.render[D3DRS_LIGHTING] != 0);
  // This makes the pixel key depend on the projection matrix too: under table fog, going from an
  // affine to a perspective projection changes it.
  key.output = MakeOutputKey(state, vertex_program);
  return key;
}

}  // namespace mg::gpu
