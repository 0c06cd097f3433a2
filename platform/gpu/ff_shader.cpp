/*
 * Builds GLSL source as text: fixed blocks of declarations are joined with statements chosen by a
 * key, so each choice is made while generating and not while drawing. The vertex and pixel sides
 * each have two entry points, one that generates a body from a key and one that wraps a program's
 * source. Helpers return whole statements that use GLSL locals declared by text appended earlier,
 * such as p and n on the vertex side or current and tex0 on the pixel side, so the order of
 * appending is the order of declaration. Varying names, types and flatness must match between
 * whichever two sides are linked.
 */
#include "platform/gpu/ff_shader.h"

#include <string>

namespace mg::gpu {

namespace {

// Key fields are uint8_t, and one appended straight to a std::string would go in as a character,
// not as digits.
std::string N(uint32_t value) { return std::to_string(value); }

// GLSL wants #version ahead of everything but comments and white space, so each entry point starts
// its string with this.
constexpr const char* kVersion = "#version 330 core\n";

// The colour varyings, smooth or flat.
std::string ColorVaryings(bool flat, const char* direction) {
  // GLSL 3.30 fixes the order of qualifiers: flat has to stand before in or out.
  const std::string q = std::string(flat ? "flat " : "") + direction;
  return q + " vec4 v_diffuse;\n" + q + " vec4 v_specular;\n";
}

// The shift is scaled by p.w because the division by w comes later. Clip space is 2 wide, so on a
// 640 pixel viewport 1/640 is half a pixel. For z with w = 1, 0 becomes -1, 0.5 becomes 0 and 1
// stays 1.
constexpr const char* kVertexInterface = R"(layout(location = 0) in vec3 in_position;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec4 in_color;
layout(location = 3) in vec2 in_texcoord;
out vec4 v_texcoord[8];
out float v_fog;
// (1/W, 1/H) of the viewport.
uniform vec2 mg_pixel_shift;
// Device clip space to GL's: pixel centres moved half a pixel right and
// down (Direct3D 9 centres sit on integers), y flipped so that storage row
// 0 is the top, and 0 <= z <= w mapped to -w <= z <= w.
vec4 mg_to_gl(vec4 p) {
  p.x += mg_pixel_shift.x * p.w;
  p.y -= mg_pixel_shift.y * p.w;
  return vec4(p.x, -p.y, 2.0 * p.z - p.w, p.w);
}
)";

// ff_fog_params is also declared in kVertexUniforms. In a linked program the two are one uniform,
// so their types must stay equal. GL's first pixel centre is at 0.5, which mg_vpos turns into 0.
constexpr const char* kPixelInterface = R"(in vec4 v_texcoord[8];
in float v_fog;
layout(location = 0) out vec4 mg_color;
uniform sampler2D s0, s1, s2, s3, s4, s5, s6, s7;
uniform vec4 ff_fog_color;
uniform vec3 ff_fog_params;  // start, end, density
uniform float ff_alpha_ref;  // 0..255
// Direct3D's vPos (integer pixel coordinates, top-left origin: storage row
// 0 is GL's window row 0) and vFace (clockwise on screen is front, which
// the y flip makes GL's front).
#define mg_vpos (gl_FragCoord.xy - vec2(0.5))
#define mg_vface (gl_FrontFacing ? 1.0 : -1.0)
)";

// --- vertex side --------------------------------------------------------

constexpr const char* kVertexUniforms = R"(uniform mat4 ff_world_view;
uniform mat4 ff_projection;
uniform mat3 ff_normal_matrix;
uniform mat4 ff_texture_matrix[8];
uniform vec4 ff_material_diffuse, ff_material_ambient, ff_material_specular, ff_material_emissive;
uniform float ff_material_power;
uniform vec4 ff_ambient;
uniform vec4 ff_light_diffuse[8], ff_light_specular[8], ff_light_ambient[8];
uniform vec3 ff_light_position[8], ff_light_direction[8];  // camera space
uniform vec4 ff_light_attenuation[8];  // a0, a1, a2, range
uniform vec3 ff_light_spot[8];         // cos(theta / 2), cos(phi / 2), falloff
uniform vec3 ff_fog_params;            // start, end, density
)";

// Adds the i-th enabled light to the sums ambient, diffuse and specular that LightingCode
// declares. The braces give each light its own scope, so L, att and the rest can be declared again
// for the next one.
std::string LightCode(const FfVertexKey& key, uint32_t i) {
  const std::string n = "[" + N(i) + "]";
  std::string s = "  {\n    vec3 L;\n    float att = 1.0;\n";
  // The stored direction runs from the light into the scene, so it is negated to point at the
  // light. There is no distance, and att stays 1.
  if (key.light_type[i] == D3DLIGHT_DIRECTIONAL) {
    s += "    L = normalize(-ff_light_direction" + n + ");\n";
  } else {
    // A vertex exactly at the light gets a zero L instead of a division by zero; ndl is then 0,
    // and only the ambient part is added. With a0 = 1, a1 = 0, a2 = 0.25 and d = 2, att is 1 / (1
    // + 0 + 1) = 0.5.
    s += "    vec3 to_light = ff_light_position" + n + " - p;\n"
         "    float d = length(to_light);\n"
         "    L = d > 0.0 ? to_light / d : vec3(0.0);\n"
         "    vec4 a = ff_light_attenuation" + n + ";\n"
         "    att = d > a.w ? 0.0 : 1.0 / (a.x + a.y * d + a.z * d * d);\n";
    // rho is a cosine, so larger means nearer the axis. With spot = (0.9, 0.7, 1), rho = 0.8 gives
    // (0.8 - 0.7) / 0.2 = 0.5. If both cone cosines are equal, one of the first two branches is
    // taken, so the division by their difference is never reached.
    if (key.light_type[i] == D3DLIGHT_SPOT)
      s += "    vec3 spot = ff_light_spot" + n + ";\n"
           "    float rho = dot(normalize(ff_light_direction" + n + "), -L);\n"
           "    att *= rho > spot.x ? 1.0\n"
           "         : rho <= spot.y ? 0.0 : pow((rho - spot.y) / (spot.x - spot.y), spot.z);\n";
  }
  // Ambient is added before the facing test: a light behind the surface still contributes it,
  // reduced by distance and cone.
  s += "    float ndl = dot(n, L);\n"
       "    ambient += ff_light_ambient" + n + ".rgb * att;\n"
       "    if (ndl > 0.0) {\n"
       "      diffuse += ff_light_diffuse" + n + ".rgb * (ndl * att);\n";
  // GLSL leaves pow undefined for a negative base and for a zero base with exponent 0, so a power
  // of 0 is answered with 1 and ndh <= 0 with 0 before pow is called.
  if (key.specular)
    s += "      float ndh = dot(n, normalize(viewer + L));\n"
         "      float power = ff_material_power == 0.0 ? 1.0\n"
         "                  : ndh > 0.0 ? pow(ndh, ff_material_power) : 0.0;\n"
         "      specular += ff_light_specular" + n + ".rgb * (power * att);\n";
  s += "    }\n  }\n";
  return s;
}

std::string LightingCode(const FfVertexKey& key) {
  // The alpha of 1 matters: when the pixel side takes its fog factor from the specular alpha, 1
  // means no fog.
  if (!key.lighting)
    return "  v_diffuse = in_color;\n  v_specular = vec4(0.0, 0.0, 0.0, 1.0);\n";
  auto source = [](uint8_t from_vertex, const char* material) {
    return std::string(from_vertex ? "in_color" : material);
  };
  std::string s;
  s += "  vec4 cd = " + source(key.diffuse_from_vertex, "ff_material_diffuse") + ";\n";
  s += "  vec4 ca = " + source(key.ambient_from_vertex, "ff_material_ambient") + ";\n";
  s += "  vec4 cs = " + source(key.specular_from_vertex, "ff_material_specular") + ";\n";
  s += "  vec4 ce = " + source(key.emissive_from_vertex, "ff_material_emissive") + ";\n";
  // The sums start at zero, so lighting with no enabled light still yields emissive plus the
  // global ambient term.
  s += "  vec3 ambient = vec3(0.0), diffuse = vec3(0.0), specular = vec3(0.0);\n";
  // The non-local viewer looks down +z: the vector back to it is -z.
  if (key.specular)
    s += key.local_viewer ? "  vec3 viewer = length(p) > 0.0 ? -normalize(p) : vec3(0.0);\n"
                          : "  vec3 viewer = vec3(0.0, 0.0, -1.0);\n";
  // The viewer vector has to be declared by now, as LightCode's specular lines read it.
  // light_count must not exceed 8, the size of light_type and of the light uniforms.
  for (uint32_t i = 0; i < key.light_count; ++i) s += LightCode(key, i);
  // Lights change only rgb; alpha is that of the diffuse source. For one channel, ce = 0.1, ca =
  // 1, global ambient 0.2, light ambient 0.1, cd = 0.5 and diffuse = 1 give 0.1 + 0.3 + 0.5 = 0.9.
  s += "  v_diffuse = clamp(vec4(ce.rgb + ca.rgb * (ff_ambient.rgb + ambient) + cd.rgb * diffuse,"
       " cd.a), 0.0, 1.0);\n";
  s += key.specular ? "  v_specular = vec4(clamp(cs.rgb * specular, 0.0, 1.0), 1.0);\n"
                    : "  v_specular = vec4(0.0, 0.0, 0.0, 1.0);\n";
  return s;
}

// Writes v_texcoord[i] from a source expression. The names reflected and sphere exist only if
// FfVertexShader found a stage that needs them, so a new generator needs its declaration there
// too.
std::string TexCoordCode(const FfVertexKey& key, uint32_t i) {
  const FfTexCoordKey& tex = key.tex[i];
  std::string raw;
  bool generated = true;
  switch (tex.source) {
    case kTexSet0: raw = "in_texcoord, 0.0"; generated = false; break;
    case kTexCameraNormal: raw = "n"; break;
    case kTexCameraPosition: raw = "p"; break;
    case kTexReflection: raw = "reflected"; break;
    case kTexSphereMap: raw = "sphere"; break;
    default: raw = "0.0, 0.0, 0.0"; generated = false; break;
  }
  const std::string out = "  v_texcoord[" + N(i) + "] = ";
  // Untransformed coordinates are padded with zeros: set 0 becomes (u, v, 0, 0).
  if (tex.count == 0) return out + "vec4(" + raw + ", 0.0);\n";
  // Missing components expand with a 1 first: (u, v, 1, 0) and (x, y, z, 1).
  const std::string expanded = generated ? "vec4(" + raw + ", 1.0)"
                               : tex.source == kTexSet0 ? "vec4(in_texcoord, 1.0, 0.0)"
                                                        : "vec4(0.0, 0.0, 1.0, 0.0)";
  // The vector is on the left, so it is a row: for (u, v, 1, 0) the matrix's third row is the one
  // that translates.
  std::string s = "  {\n    vec4 t = " + expanded + " * ff_texture_matrix[" + N(i) + "];\n";
  // For a count of 2 this clears t[2] and t[3]; for 4 it clears nothing. A pixel-side divide_by
  // above the count would therefore divide by zero.
  for (uint32_t c = tex.count; c < 4; ++c) s += "    t[" + N(c) + "] = 0.0;\n";
  s += "  " + out + "t;\n  }\n";
  return s;
}

std::string FogCode(const FfVertexKey& key) {
  // The varying is written even without vertex fog, because the pixel interface declares it in
  // every pairing.
  if (key.fog_mode == D3DFOG_NONE) return "  v_fog = 1.0;\n";
  // p is in camera space: range fog measures the true distance to the vertex, plain fog only its
  // depth.
  std::string s = key.range_fog ? "  float fd = length(p);\n" : "  float fd = abs(p.z);\n";
  // Linear fog from 10 to 50 at fd = 20 gives (50 - 20) / 40 = 0.75, that is three quarters of the
  // object's own colour.
  switch (key.fog_mode) {
    case D3DFOG_EXP: s += "  float f = exp(-ff_fog_params.z * fd);\n"; break;
    case D3DFOG_EXP2: s += "  float f = exp(-(ff_fog_params.z * fd) * (ff_fog_params.z * fd));\n"; break;
    default:
      // Equal start and end fog everything.
      s += "  float f = ff_fog_params.y == ff_fog_params.x ? 0.0\n"
           "          : (ff_fog_params.y - fd) / (ff_fog_params.y - ff_fog_params.x);\n";
      break;
  }
  return s + "  v_fog = clamp(f, 0.0, 1.0);\n";
}

// --- pixel side ---------------------------------------------------------

std::string OutputCode(const FfOutputKey& key) {
  // Emits mg_finish, the last step of both kinds of pixel shader. It reads the interface's
  // uniforms and varyings, so it has to follow kPixelInterface and precede main.
  std::string s = "vec4 mg_finish(vec4 color) {\n";
  if (key.fog != kFogNone) {
    switch (key.fog) {
      case kFogVertex: s += "  float f = v_fog;\n"; break;
      case kFogSpecularAlpha: s += "  float f = v_specular.a;\n"; break;
      default:
        // gl_FragCoord.w holds 1/w, so its reciprocal is the clip-space w again; the other choice
        // is the window depth.
        s += key.fog_from_w ? "  float fd = 1.0 / gl_FragCoord.w;\n"
                            : "  float fd = gl_FragCoord.z;\n";
        if (key.fog == kFogTableExp)
          s += "  float f = exp(-ff_fog_params.z * fd);\n";
        else if (key.fog == kFogTableExp2)
          s += "  float f = exp(-(ff_fog_params.z * fd) * (ff_fog_params.z * fd));\n";
        else  // equal start and end: a step at the start
          s += "  float f = ff_fog_params.y == ff_fog_params.x ? (fd < ff_fog_params.x ? 1.0 : 0.0)\n"
               "          : (ff_fog_params.y - fd) / (ff_fog_params.y - ff_fog_params.x);\n";
        break;
    }
    // A factor of 1 keeps the colour and 0 replaces it with the fog colour. Alpha is untouched, so
    // fog can't change the outcome of the alpha test.
    s += "  color.rgb = mix(ff_fog_color.rgb, color.rgb, clamp(f, 0.0, 1.0));\n";
  }
  if (key.alpha_func != 0) {
    // Indexed by the D3DCMP value, 1 to 7. D3DCMP_ALWAYS is 8, past the end, so the key has to
    // carry it as 0, no test.
    static constexpr const char* kCompare[] = {"", "false", "<", "==", "<=", ">", "!=", ">="};
    // The test compares the alpha as the 8-bit value it would be stored as.
    const std::string op = kCompare[key.alpha_func];
    // "false" is no operator, so NEVER needs a whole expression of its own.
    const std::string test =
        key.alpha_func == D3DCMP_NEVER ? "false" : "a " + op + " ff_alpha_ref";
    // An alpha of 0.5 becomes floor(127.5 + 0.5) = 128, so GREATER against a reference of 128
    // discards it. Rounding to whole numbers also makes == and != meaningful.
    s += "  float a = floor(clamp(color.a, 0.0, 1.0) * 255.0 + 0.5);\n"
         "  if (!(" + test + ")) discard;\n";
  }
  return s + "  return color;\n}\n";
}

std::string ArgExpr(uint8_t arg, uint32_t stage) {
  std::string base;
  // The low three bits pick the source; the modifier flags lie above them. An argument the
  // operation does not read is 0 in the key, which is D3DTA_DIFFUSE, so it still yields valid
  // GLSL.
  switch (arg & 7) {
    case D3DTA_DIFFUSE: base = "v_diffuse"; break;
    case D3DTA_TEXTURE: base = "tex" + N(stage); break;
    case D3DTA_TFACTOR: base = "ff_texture_factor"; break;
    case D3DTA_SPECULAR: base = "v_specular"; break;
    case D3DTA_TEMP: base = "temp"; break;
    case D3DTA_CONSTANT: base = "ff_stage_constant[" + N(stage) + "]"; break;
    default: base = "current"; break;
  }
  // Replication comes before the complement, so with both flags the result is 1 - alpha in all
  // components.
  if (arg & D3DTA_ALPHAREPLICATE) base = "vec4(" + base + ".a)";
  if (arg & D3DTA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
  return base;
}

// The operation on arguments A0..A2 (vec4), in the components `c` (".rgb"
// or ".a").
std::string OpExpr(uint8_t op, uint32_t stage, const std::string& a, const char* c) {
  // The prefix is "A" for colour arguments and "B" for alpha ones, giving names such as A1.rgb.
  // Results carry no outer parentheses: StageCode places them only as arguments of vec4(...), and
  // any other use would need to add some.
  const std::string a0 = a + "0" + c, a1 = a + "1" + c, a2 = a + "2" + c;
  const std::string tex = "tex" + N(stage);
  switch (op) {
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return "2.0 * " + a1 + " * " + a2;
    case D3DTOP_MODULATE4X: return "4.0 * " + a1 + " * " + a2;
    case D3DTOP_ADD: return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - 0.5";
    case D3DTOP_ADDSIGNED2X: return "2.0 * (" + a1 + " + " + a2 + " - 0.5)";
    case D3DTOP_SUBTRACT: return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    // mix returns its second value at weight 1, so full alpha selects ARG1 and zero alpha ARG2.
    // The other blends follow the same order.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", v_diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", " + tex + ".a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", ff_texture_factor.a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", current.a)";
    // ARG1 counts as already multiplied by the texture's alpha, so only ARG2 is scaled.
    case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - " + tex + ".a)";
    case D3DTOP_PREMODULATE: return a1 + " * tex" + N(stage + 1) + c;
    // This and the next three mix in ARG1's alpha as a scalar, whatever components c names.
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return a1 + " + " + a + "1.a * " + a2;
    case D3DTOP_MODULATECOLOR_ADDALPHA: return a1 + " * " + a2 + " + " + a + "1.a";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return "(1.0 - " + a + "1.a) * " + a2 + " + " + a1;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return "(1.0 - " + a1 + ") * " + a2 + " + " + a + "1.a";
    // Ignores c: the rgb vectors are always used and the result is a scalar. Two arguments of
    // (0.5, 0.5, 1) give 4 * 0.25 = 1.
    case D3DTOP_DOTPRODUCT3:
      return "4.0 * dot(" + a + "1.rgb - 0.5, " + a + "2.rgb - 0.5)";
    case D3DTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    // ARG0 is the weight of ARG1: 0.25 with ARG1 = 1 and ARG2 = 0 gives 0.25.
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    case D3DTOP_SELECTARG1:
    default: return a1;
  }
}

bool IsBump(uint8_t op) { return op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE; }

// Declares tex<i>. A stage after a bump stage reads the texel before it, so stages must be emitted
// in ascending order.
std::string SampleCode(const FfPixelKey& key, uint32_t i) {
  const FfStageKey& stage = key.stage[i];
  const std::string n = N(i);
  // The variable is declared even without a texture, since arguments and neighbouring stages may
  // name it.
  if (!stage.texture) return "  vec4 tex" + n + " = vec4(0.0);\n";
  std::string coord = "v_texcoord[" + n + "].xy";
  // A divide_by of 3 divides by component [2]: (2, 4, 2) samples at (1, 2).
  if (stage.divide_by != 0) coord += " / v_texcoord[" + n + "][" + N(stage.divide_by - 1) + "]";
  std::string s = "  vec2 uv" + n + " = " + coord + ";\n";
  const bool bumped = i > 0 && IsBump(key.stage[i - 1].color_op);
  if (bumped) {
    // The bump stage's texel: du in blue, dv in green (the bytes of a V8U8
    // texel), luminance in red, the offsets signed.
    const std::string p = N(i - 1);
    // The offset is added after the division, in final texture coordinates. With the matrix (1, 0,
    // 0, 1) it is exactly (du, dv).
    s += "  {\n    vec2 duv = vec2(mg_signed(tex" + p + ".b), mg_signed(tex" + p + ".g));\n"
         "    vec4 m = ff_bump_matrix[" + p + "];\n"
         "    uv" + n + " += vec2(m.x * duv.x + m.z * duv.y, m.y * duv.x + m.w * duv.y);\n  }\n";
  }
  s += "  vec4 tex" + n + " = texture(s" + n + ", uv" + n + ");\n";
  // Only rgb is dimmed; the sampled alpha stays. A scale of 1 and an offset of 0 make the bump
  // texel's red the factor itself.
  if (bumped && key.stage[i - 1].color_op == D3DTOP_BUMPENVMAPLUMINANCE) {
    const std::string p = N(i - 1);
    s += "  tex" + n + ".rgb *= clamp(tex" + p + ".r * ff_bump_luminance[" + p + "].x + ff_bump_luminance[" +
         p + "].y, 0.0, 1.0);\n";
  }
  return s;
}

// Combines one stage into either current or temp. The result is complete in r before it is stored,
// so arguments naming current see the previous stage's value.
std::string StageCode(const FfPixelKey& key, uint32_t i) {
  const FfStageKey& stage = key.stage[i];
  if (IsBump(stage.color_op)) return "";  // CURRENT passes through a bump stage
  std::string s = "  {\n";
  for (uint32_t a = 0; a < 3; ++a) {
    s += "    vec4 A" + N(a) + " = " + ArgExpr(stage.color_arg[a], i) + ";\n";
    s += "    vec4 B" + N(a) + " = " + ArgExpr(stage.alpha_arg[a], i) + ";\n";
  }
  // The dot product fills alpha as well, so this stage's alpha operation is not consulted.
  if (stage.color_op == D3DTOP_DOTPRODUCT3) {
    s += "    vec4 r = vec4(" + OpExpr(stage.color_op, i, "A", ".rgb") + ");\n";
  } else {
    s += "    vec4 r = vec4(" + OpExpr(stage.color_op, i, "A", ".rgb") + ", " +
         OpExpr(stage.alpha_op, i, "B", ".a") + ");\n";
  }
  // Clamping here keeps an overshoot, say from MODULATE4X, out of the next stage. A stage that
  // writes temp leaves current as it was.
  s += std::string("    ") + (stage.result_temp ? "temp" : "current") +
       " = clamp(r, 0.0, 1.0);\n  }\n";
  return s;
}

}  // namespace

// The locals p and n, camera-space position and normal, are set up first because lighting,
// coordinates and fog all refer to them by name.
std::string FfVertexShader(const FfVertexKey& key, bool flat) {
  std::string s = kVersion;
  s += ColorVaryings(flat, "out");
  s += kVertexInterface;
  s += kVertexUniforms;
  s += "void main() {\n"
       "  vec4 eye = vec4(in_position, 1.0) * ff_world_view;\n"
       "  vec3 p = eye.xyz;\n"
       "  vec3 n = in_normal * ff_normal_matrix;\n";
  // Normalising a zero vector is undefined, so a zero normal is left alone.
  if (key.normalize_normals) s += "  if (dot(n, n) > 0.0) n = normalize(n);\n";
  s += "  gl_Position = mg_to_gl(eye * ff_projection);\n";
  s += LightingCode(key);
  bool reflection = false, sphere = false;
  for (const FfTexCoordKey& tex : key.tex) {
    // The sphere map is computed from the reflection vector, so it asks for both.
    reflection |= tex.source == kTexReflection || tex.source == kTexSphereMap;
    sphere |= tex.source == kTexSphereMap;
  }
  if (reflection) {
    // This vector runs from the camera to the vertex, the direction reflect expects, and so is
    // opposite to the lighting code's viewer.
    s += key.local_viewer ? "  vec3 toward = length(p) > 0.0 ? normalize(p) : vec3(0.0);\n"
                          : "  vec3 toward = vec3(0.0, 0.0, 1.0);\n";
    s += "  vec3 reflected = reflect(toward, n);\n";
  }
  // A reflection straight back, (0, 0, -1), gives sm = 2 * sqrt(4) = 4 and the map's centre (0.5,
  // 0.5). For (0, 0, 1) sm is 0, and the centre is used without dividing.
  if (sphere)
    s += "  float sm = 2.0 * sqrt(reflected.x * reflected.x + reflected.y * reflected.y +"
         " (reflected.z - 1.0) * (reflected.z - 1.0));\n"
         "  vec3 sphere = vec3(sm > 0.0 ? reflected.xy / sm + 0.5 : vec2(0.5), 0.0);\n";
  for (uint32_t i = 0; i < kTextureStageCount; ++i) s += TexCoordCode(key, i);
  s += FogCode(key);
  s += "}\n";
  return s;
}

std::string FfPixelShader(const FfPixelKey& key) {
  std::string s = kVersion;
  s += ColorVaryings(key.output.flat, "in");
  s += kPixelInterface;
  // mg_signed recovers the byte and reads it as two's complement: 127 gives 1, 255 gives -1/127,
  // and 128 gives -128/127, which is held at -1.
  s += "uniform vec4 ff_texture_factor;\n"
       "uniform vec4 ff_stage_constant[8];\n"
       "uniform vec4 ff_bump_matrix[8];  // M00, M01, M10, M11\n"
       "uniform vec2 ff_bump_luminance[8];  // scale, offset\n"
       "float mg_signed(float unorm) {\n"
       "  float b = floor(unorm * 255.0 + 0.5);\n"
       "  return max((b > 127.0 ? b - 256.0 : b) / 127.0, -1.0);\n"
       "}\n";
  s += OutputCode(key.output);
  // current starts as the diffuse colour, so with no active stage that is what reaches the output.
  s += "void main() {\n  vec4 current = v_diffuse;\n  vec4 temp = vec4(0.0);\n";
  // Counting ends at the first color_op of 0; anything set in later stages is ignored.
  uint32_t stages = 0;
  while (stages < kTextureStageCount && key.stage[stages].color_op != 0) ++stages;
  // Every texture first: a PREMODULATE stage reads the next one's.
  for (uint32_t i = 0; i < kTextureStageCount; ++i)
    s += i < stages ? SampleCode(key, i) : "  vec4 tex" + N(i) + " = vec4(0.0);\n";
  for (uint32_t i = 0; i < stages; ++i) s += StageCode(key, i);
  // Specular joins after all the stages but before mg_finish, so it is fogged with the rest.
  if (key.specular_add) s += "  current.rgb = clamp(current.rgb + v_specular.rgb, 0.0, 1.0);\n";
  s += "  mg_color = mg_finish(current);\n}\n";
  return s;
}

// Wraps a program by renaming its main, so defaults can be set before it and fixes applied after
// it, even if it returns early. The source must not bring its own #version, which is already at
// the top.
std::string ProgramVertexShader(std::string_view source, bool flat) {
  std::string s = kVersion;
  s += ColorVaryings(flat, "out");
  s += kVertexInterface;
  // The two sides' registers are separate uniforms; both read as c.
  s += "uniform vec4 mg_vc[" + N(kVertexConstantCount) + "];\n#define c mg_vc\n";
  // Its samplers are the vertex samplers, apart from the pixel side's s0..s3
  // in the linked program.
  for (uint32_t i = 0; i < kVertexSamplerCount; ++i)
    s += "#define s" + N(i) + " mg_vs" + N(i) + "\n";
  // Restarting the numbering makes compile messages refer to the program's own lines.
  s += "#define main mg_program_main\n#line 1\n";
  s += source;
  // The leading newline keeps #undef on its own line if the source lacks a final one. A fog factor
  // of -1 marks it as unwritten: a specular alpha of 0.3 then gives v_fog = 0.3. mg_to_gl comes
  // last, as it expects the finished device position.
  s += "\n#undef main\n"
       "void main() {\n"
       "  v_diffuse = vec4(1.0);\n"
       "  v_specular = vec4(0.0);\n"
       "  for (int i = 0; i < 8; ++i) v_texcoord[i] = vec4(0.0);\n"
       "  v_fog = -1.0;\n"
       "  gl_Position = vec4(0.0, 0.0, 0.0, 1.0);\n"
       "  mg_program_main();\n"
       "  v_fog = v_fog < 0.0 ? clamp(v_specular.a, 0.0, 1.0) : clamp(v_fog, 0.0, 1.0);\n"
       // Colour outputs are clamped before interpolation, as up to shader
       // model 2 (cases.md, test_color_clamping.1).
       "  v_diffuse = clamp(v_diffuse, 0.0, 1.0);\n"
       "  v_specular = clamp(v_specular, 0.0, 1.0);\n"
       "  gl_Position = mg_to_gl(gl_Position);\n"
       "}\n";
  return s;
}

std::string ProgramPixelShader(std::string_view source, const FfOutputKey& output) {
  std::string s = kVersion;
  s += ColorVaryings(output.flat, "in");
  s += kPixelInterface;
  s += "uniform vec4 mg_pc[" + N(kPixelConstantCount) + "];\n#define c mg_pc\n";
  s += "uniform ivec4 i0;\n";
  // This text follows the definition of c as a macro, so the GLSL from OutputCode must not use c
  // as a name.
  s += OutputCode(output);
  s += "#define main mg_program_main\n#line 1\n";
  s += source;
  // A program that writes no colour yields opaque black, which still goes through fog and the
  // alpha test.
  s += "\n#undef main\n"
       "void main() {\n"
       "  mg_color = vec4(0.0, 0.0, 0.0, 1.0);\n"
       "  mg_program_main();\n"
       "  mg_color = mg_finish(mg_color);\n"
       "}\n";
  return s;
}

}  // namespace mg::gpu
