/*
 * Describes every shader program in one compile-time table and creates the programs from it on a
 * device. Effects fetch a program by its ShaderId through the global library, which has to be
 * filled by CreateShaderLibrary first and emptied when the device goes. StartProgramWarmUp works
 * from the same table but builds its own copies on a separate device, so it neither reads nor
 * changes the global library.
 */
#include "effects/shader_library.h"

#include <atomic>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "effects/shader_sources.h"
#include "platform/message.h"
#include "render/render_context.h"

namespace mg {

namespace {

using gpu::ProgramStage;
namespace src = shader_source;

// Passing false for read records a constant that the program declares but does not use; it still
// occupies its place in the list.
constexpr ShaderConstant F(int reg, std::string_view name, bool read = true) {
  return {ConstantKind::Float, reg, name, read};
}
constexpr ShaderConstant I(int reg, std::string_view name) {
  return {ConstantKind::Int, reg, name, true};
}
// Register 0 is only a filler here, since a constant of this kind is addressed by its name.
constexpr ShaderConstant N(std::string_view name, bool read = true) {
  return {ConstantKind::Named, 0, name, read};
}

// Copies the constants into the fixed array of nine and counts them. TerrainVertex fills all nine;
// a tenth would index past the array, which stops compilation because the table is constexpr. To
// allow more, enlarge the array in ShaderInfo.
constexpr ShaderInfo Make(int number, std::string_view name, ProgramStage stage,
                          std::array<ShaderSampler, 3> samplers,
                          std::initializer_list<ShaderConstant> constants,
                          std::string_view source) {
  ShaderInfo info{number, name, stage, samplers, {}, 0, source};
  for (const ShaderConstant& c : constants) info.constants[size_t(info.constant_count++)] = c;
  return info;
}

constexpr ProgramStage kV = ProgramStage::Vertex;
constexpr ProgramStage kP = ProgramStage::Pixel;
// An empty name marks a sampler the program does not use.
constexpr ShaderSampler kNone{};

// The first argument decides the slot a program is stored in, so it must equal the program's
// ShaderId enumerator; the name and the position in the list do not affect that. Adding a program
// means adding an enumerator before kShaderCount and a row here. If a row is left out the array
// still compiles, with a blank entry numbered 0 at the end that would be created into slot 0 over
// TerrainVertex.
constexpr std::array<ShaderInfo, kShaderCount> kTable = {
    Make(0, "TerrainVertex", kV, {{{"Texture0"}, {"Texture1"}, kNone}},
         {N("matViewProjection"), N("matWorld"), N("matView"), N("vecLight"), N("vecViewPos"),
          N("vecEye", false), N("ambient"), N("diffuse"), N("height")},
         src::kTerrainVertex),
    Make(1, "TerrainPixel", kP, {{{"Texture0"}, kNone, kNone}}, {}, src::kTerrainPixel),
    Make(2, "HslAdjust", kP, {{{"tex1"}, kNone, kNone}},
         {F(0, "Hue"), F(1, "Saturation"), F(2, "Contrast"), F(3, "Brightness"),
          F(4, "HueCycles")},
         src::kHslAdjust),
    Make(3, "AddScaled", kP, {{{"tex1"}, {"tex2"}, kNone}}, {F(0, "a")}, src::kAddScaled),
    Make(4, "Emboss", kP, {{{"tex1", false}, {"tex2"}, kNone}}, {F(0, "x"), F(1, "y")},
         src::kEmboss),
    Make(5, "Sharpen", kP, {{{"tex1"}, {"tex2"}, kNone}}, {F(0, "a")}, src::kSharpen),
    Make(6, "SineColour", kP, {{{"tex1"}, kNone, kNone}},
         {F(0, "r"), F(1, "g"), F(2, "b"), F(3, "a")}, src::kSineColour),
    Make(7, "ColourLookup", kP, {{{"tex1"}, {"tex2"}, kNone}}, {}, src::kColourLookup),
    Make(8, "FractalSet", kP, {{kNone, kNone, kNone}},
         {F(0, "a"), F(1, "b"), F(2, "c"), F(3, "z"), F(4, "st"), F(5, "f"), F(6, "f2")},
         src::kFractalSet),
    Make(9, "PassThroughVertex", kV, {{kNone, kNone, kNone}}, {}, src::kPassThroughVertex),
    Make(10, "Desaturate", kP, {{{"tex"}, kNone, kNone}}, {F(0, "q")}, src::kDesaturate),
    Make(11, "GreyToAlpha", kP, {{{"tex"}, kNone, kNone}}, {}, src::kGreyToAlpha),
    Make(12, "TakeAlpha", kP, {{{"tex"}, {"tex1"}, kNone}}, {}, src::kTakeAlpha),
    Make(13, "MultiplyAlpha", kP, {{{"tex"}, {"tex1"}, kNone}}, {}, src::kMultiplyAlpha),
    Make(14, "MultiplyInverseAlpha", kP, {{{"tex"}, {"tex1"}, kNone}}, {},
         src::kMultiplyInverseAlpha),
    Make(15, "LevelBrightness", kP, {{{"tex"}, kNone, kNone}}, {F(0, "level"), F(1, "br")},
         src::kLevelBrightness),
    Make(16, "Displace", kP, {{{"tex1"}, {"tex2"}, kNone}}, {F(0, "amp1"), F(1, "amp2")},
         src::kDisplace),
    Make(17, "DisplaceOffset", kP, {{{"tex1"}, {"tex2"}, kNone}},
         {F(0, "amp1"), F(1, "amp2"), F(2, "ox"), F(3, "oy")}, src::kDisplaceOffset),
    Make(18, "SwirlDisplace", kP, {{{"tex1"}, {"tex2"}, kNone}},
         {F(0, "amp1"), F(1, "amp2", false), F(2, "amp3", false)}, src::kSwirlDisplace),
    Make(19, "ChromaticDisplace", kP, {{{"tex1"}, {"tex2"}, kNone}},
         {F(0, "r1"), F(1, "g1"), F(2, "b1"), F(3, "r2"), F(4, "g2"), F(5, "b2")},
         src::kChromaticDisplace),
    Make(20, "ChromaticZoom", kP, {{{"tex1"}, {"tex2"}, kNone}},
         {F(0, "amp"), F(1, "amp2"), F(2, "amp3")}, src::kChromaticZoom),
    Make(21, "BlurPlusV", kP, {{{"tex1"}, kNone, kNone}}, {I(0, "q"), F(1, "px")},
         src::kBlurPlusV),
    Make(22, "BlurMinusV", kP, {{{"tex1"}, kNone, kNone}}, {I(0, "q"), F(1, "px")},
         src::kBlurMinusV),
    Make(23, "BlurPlusU", kP, {{{"tex1"}, kNone, kNone}}, {I(0, "q"), F(1, "px")},
         src::kBlurPlusU),
    Make(24, "BlurMinusU", kP, {{{"tex1"}, kNone, kNone}}, {I(0, "q"), F(1, "px")},
         src::kBlurMinusU),
    Make(25, "BlackColour", kP, {{{"tex"}, kNone, kNone}}, {}, src::kBlackColour),
    Make(26, "WhiteColour", kP, {{{"tex"}, kNone, kNone}}, {}, src::kWhiteColour),
    Make(27, "Copy", kP, {{{"tex1"}, kNone, kNone}}, {}, src::kCopy),
    Make(28, "Invert", kP, {{{"tex1"}, kNone, kNone}}, {}, src::kInvert),
    Make(29, "InvertAlpha", kP, {{{"tex1"}, kNone, kNone}}, {}, src::kInvertAlpha),
    Make(30, "SetColour", kP, {{{"tex1"}, kNone, kNone}}, {F(0, "r"), F(1, "g"), F(2, "b")},
         src::kSetColour),
    Make(31, "AlphaToGrey", kP, {{{"tex"}, kNone, kNone}}, {}, src::kAlphaToGrey),
    Make(32, "SetAlpha", kP, {{{"tex1"}, kNone, kNone}}, {F(0, "a")}, src::kSetAlpha),
    Make(33, "Tint", kP, {{{"tex1"}, kNone, kNone}},
         {F(0, "r"), F(1, "g"), F(2, "b"), F(3, "a")}, src::kTint),
    Make(34, "MirrorBlend", kP, {{{"tex1"}, kNone, kNone}}, {F(0, "w"), F(1, "h")},
         src::kMirrorBlend),
    Make(35, "MipBlur", kP, {{{"s0"}, kNone, kNone}},
         {F(0, "R"), F(1, "Width"), F(2, "bp"), F(3, "sc"), F(4, "noise"), F(5, "pt")},
         src::kMipBlur),
    Make(36, "MappedMipBlur", kP, {{{"s0"}, {"s1"}, kNone}},
         {F(0, "R"), F(1, "Width"), F(2, "bp"), F(3, "sc"), F(4, "noise"), F(5, "pt"),
          F(6, "amp"), F(7, "phase"), F(8, "q")},
         src::kMappedMipBlur),
    Make(37, "NoiseClouds", kP, {{kNone, kNone, kNone}}, {F(0, "x"), F(1, "y"), F(2, "zm")},
         src::kNoiseClouds),
    Make(38, "NormalMap", kP, {{{"BaseMap"}, kNone, kNone}}, {F(0, "TextureSize")},
         src::kNormalMap),
    Make(39, "Halftone", kP, {{{"iChannel0"}, kNone, kNone}},
         {F(0, "dpi"), F(1, "tresh"), F(2, "angle")}, src::kHalftone),
    Make(40, "DepthToPosition", kP, {{{"depth"}, kNone, kNone}},
         {N("tP", false), N("tPI"), N("tVI"), N("rx"), N("ry")}, src::kDepthToPosition),
    Make(41, "ShadowApply", kP, {{{"xyz"}, {"lightdepth"}, {"src"}}},
         {N("view", false), N("light"), N("proj"), N("vp", false), N("lvp", false), N("power")},
         src::kShadowApply),
    Make(42, "DepthView", kP, {{{"depth"}, kNone, kNone}}, {F(0, "rx"), F(1, "ry")},
         src::kDepthView),
};

// Holds plain pointers to programs that belong to the device, so they must not be used once that
// device is gone.
ShaderPrograms g_library;

}  // namespace

// The table is static, so the span and the string views in it stay valid for the whole run.
std::span<const ShaderInfo, kShaderCount> ShaderTable() { return kTable; }

// A linear search for an exact, case-sensitive match, giving the number stored in the row.
int ShaderNumber(std::string_view name) {
  for (const ShaderInfo& info : kTable)
    if (info.name == name) return info.number;
  return -1;
}

// The reference stays valid across creation and reset, but the pointers behind it change, so a
// program should be looked up again after either.
const ShaderPrograms& ShaderLibrary() { return g_library; }

void CreateShaderLibrary() { CreateShaderLibrary(RenderDevice(), kTable); }

void CreateShaderLibrary(gpu::Device& device, std::span<const ShaderInfo> table) {
  // Emptied first, so that a slot the given table does not cover reads as null and not as a
  // pointer from an earlier device.
  g_library = {};
  // The one place a broken program is heard of, at creation and at its
  // first draw in a pairing that does not link: never a silent picture.
  device.SetProgramErrorHandler([](const std::string& name, const std::string& log) {
    ShowMessage(name + ": " + log, "shader", BoxStyle::IconError);
  });
  // The error handler is installed before this loop so that failures during creation are reported
  // as well.
  for (const ShaderInfo& info : table) {
    // The table may come from a caller, so a number outside the library is skipped before it is
    // used as an index. If two rows share a number, the later one takes the slot.
    if (info.number < 0 || info.number >= kShaderCount) continue;
    g_library.program[size_t(info.number)] =
        device.CreateProgram(info.name, info.stage, info.source);
  }
}

// Only the pointers are dropped; nothing is destroyed here.
void ResetShaderLibrary() { g_library = {}; }

namespace {

// One draw of the pass quad through program 9 and each pixel program, in
// the state FullScreenPass draws with, over both sampler filters a show
// uses: on llvmpipe the machine code a draw needs is made at the first draw
// in each state and kept in Mesa's disk cache, where the show's own first
// draw then finds it.
void WarmUpPasses(gpu::Device& d, const std::atomic<bool>& stop) {
  using namespace gpu;
  // These are separate programs made on the warm-up device d, indexed by program number like the
  // library. The three that stay out of the pixel loop are the terrain pair and the vertex program
  // itself.
  std::array<Program*, kShaderCount> programs{};
  for (const ShaderInfo& info : kTable)
    if (info.number != kTerrainVertex && info.number != kTerrainPixel)
      programs[size_t(info.number)] = d.CreateProgram(info.name, info.stage, info.source);
  // Every draw below needs this vertex program, so without it there is nothing to warm up.
  if (!programs[kPassThroughVertex]) return;

  // Textures made as the grab textures are, their storage made by a clear.
  Texture* grabs[2] = {};
  for (Texture*& t : grabs) {
    t = d.CreateTexture({.width = 512, .height = 512, .levels = 0, .render_target = true});
    d.SetRenderTarget(0, Surface{t, 0});
    d.Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
  }
  // The grabs are sampled below, so neither may remain bound as the render target.
  d.SetRenderTarget(0, Surface{});

  constexpr float kCorners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  // The field order has to match kMeshVertexFvf, set below: position, normal, colour, then one
  // pair of texture coordinates, 36 bytes in all.
  struct Vertex {
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
  } vertices[4];
  // Texture coordinates follow from the corner, with v flipped: (-1, 1) gives (0, 0) and (1, -1)
  // gives (1, 1).
  for (int i = 0; i < 4; ++i)
    vertices[i] = {kCorners[i][0], kCorners[i][1], 0, 0, 0, 0, 0x00FFFFFF,
                   (kCorners[i][0] + 1) / 2, (1 - kCorners[i][1]) / 2};
  constexpr uint32_t kIndices[6] = {0, 1, 2, 0, 2, 3};
  Buffer* vb = d.CreateVertexBuffer(sizeof vertices);
  Buffer* ib = d.CreateIndexBuffer(sizeof kIndices);
  d.WriteBuffer(vb, 0, vertices, sizeof vertices);
  d.WriteBuffer(ib, 0, kIndices, sizeof kIndices);
  d.SetFVF(kMeshVertexFvf);
  d.SetStreamSource(0, vb, 0, sizeof(Vertex));
  d.SetIndices(ib);

  // These states mirror what a full-screen pass sets. If the pass changes its states, change them
  // here too, or the cached code will not be the code the show asks for.
  d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d.SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  d.SetRenderState(D3DRS_ZWRITEENABLE, 0);
  d.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  d.SetRenderState(D3DRS_ALPHATESTENABLE, 0);
  d.SetRenderState(D3DRS_COLORVERTEX, 1);
  d.SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
  d.SetVertexShader(programs[kPassThroughVertex]);
  // Stage 0 gets the first texture and stages 1 and 2 share the second, so that even ShadowApply,
  // which reads three samplers, has something on each.
  for (uint32_t stage = 0; stage < 3; ++stage) d.SetTexture(stage, grabs[stage == 0 ? 0 : 1]);
  // With every program compiled, 40 pixel programs remain after leaving out numbers 0, 1 and 9, so
  // the two filters make 80 draws.
  for (uint32_t filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
    for (uint32_t stage = 0; stage < 3; ++stage) {
      d.SetSamplerState(stage, D3DSAMP_MINFILTER, filter);
      d.SetSamplerState(stage, D3DSAMP_MAGFILTER, filter);
    }
    for (const ShaderInfo& info : kTable) {
      Program* program = programs[size_t(info.number)];
      // Passes over programs that failed to compile, the terrain programs, which were never
      // created here, and the vertex program.
      if (!program || info.stage != ProgramStage::Pixel) continue;
      // Tested before each draw, so a request to stop waits for no more than the draw in progress.
      if (stop) return;
      d.SetPixelShader(program);
      d.BeginScene();
      d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
      d.EndScene();
    }
  }
}

// Mesa reads these at start-up; with its cache off a warm-up is wasted.
bool ShaderCacheDisabled() {
  // Either variable is enough. Only the exact values "true" and "1" count; "TRUE" or "yes" leaves
  // the warm-up on.
  for (const char* name : {"MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE"}) {
    const char* value = std::getenv(name);
    if (value && (std::string_view(value) == "true" || std::string_view(value) == "1"))
      return true;
  }
  return false;
}

}  // namespace

bool StartProgramWarmUp() {
  // Checked before any side work is requested, so a disabled cache costs no extra thread or
  // device. The caller gets the same false as when side work cannot start.
  if (ShaderCacheDisabled()) return false;
  return RenderDevice().StartSideWork(WarmUpPasses);
}

}  // namespace mg
