#include "effects/blur_commands.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "effects/passes.h"
#include "effects/shader_library.h"
#include "render/render_context.h"
#include "sheet/row_cells.h"
#include "shell/show_clock.h"

namespace mg {

using namespace gpu;

namespace {

void SetConstants(uint32_t first, std::initializer_list<double> values) {
  uint32_t reg = first;
  for (double value : values) {
    const float x[4] = {float(value), 0, 0, 0};
    RenderDevice().SetPixelShaderConstantF(reg++, x, 1);
  }
}

void BlurPass(int program, int taps, float px) {
  Device& d = RenderDevice();
  d.SetPixelShader(ShaderLibrary()[program]);
  const int32_t q[4] = {taps, 0, 0, 0};
  d.SetPixelShaderConstantI(0, q, 1);
  SetConstants(1, {px});
  FullScreenPass();
}

void Unbind() {
  RenderDevice().SetPixelShader(nullptr);
  RenderDevice().SetVertexShader(nullptr);
}

// Sharpen and glow: the sharp picture in GrabTexture 1, the blurred one in
// GrabTexture 0, mixed by one program with c0 = strength.
void MixWithBlur(int program, double strength) {
  GrabScreen(1);
  BlurPicture(Cell(1), Cell(2));
  GrabScreen(0);
  Device& d = RenderDevice();
  d.SetTexture(0, Render().grab[1]);
  d.SetTexture(1, Render().grab[0]);
  d.SetVertexShader(ShaderLibrary()[kPassThroughVertex]);
  d.SetPixelShader(ShaderLibrary()[program]);
  SetConstants(0, {strength});
  FullScreenPass();
  Unbind();
}

// The two mip blurs; the mapped one also binds its map and sets c6..c8.
void MipBlur(bool mapped) {
  RenderContext& r = Render();
  Device& d = RenderDevice();
  d.SetTexture(0, r.grab[0]);
  r.grab_mips = true;
  // The bound GrabTexture 0 is 1024 wide while the large grab set is in use.
  const bool large_grabs = r.grab[0] != nullptr && r.grab[0] == r.grab_sets[1][0];
  const double resolution = large_grabs ? 1024 : 512;
  const double width = (Cell(1) - 1) / 10.0;
  const double bias = Cell(3) / 255.0;
  const double gain = Cell(4) / 100.0 + 1;
  const double jitter = Cell(5) / 100.0;
  const float clock = float(ShowClock());
  if (Cell(1) <= 0) {
    GrabScreen(0);
    r.grab_mips = false;
    return;
  }
  SetBlendMode(Cell(2));
  d.SetVertexShader(ShaderLibrary()[kPassThroughVertex]);
  d.SetPixelShader(ShaderLibrary()[mapped ? kMappedMipBlur : kMipBlur]);
  SetConstants(0, {resolution, width, bias, gain, jitter, clock});
  if (mapped) {
    BindTextureByIndex(1, Cell(6), 2);
    SetConstants(6, {Cell(7) / 255.0, Cell(8) / 255.0, Cell(9) / 255.0 + 1});
  }
  d.SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  r.grab_filter = D3DTEXF_LINEAR;
  FullScreenPassKeepBlend();
  r.grab_filter = D3DTEXF_POINT;
  d.SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  Unbind();
  SetBlendMode(0);
  r.grab_mips = false;
}

}  // namespace

void BlurPicture(int taps, int direction) {
  RenderContext& r = Render();
  // In the square viewport a step of two pixels is 2 / 512 of the picture.
  const float px = r.viewport_sx != 1.0f ? 512.0f : 1024.0f;
  // No taps, or fewer than none, would divide by a weight sum of 0 (or
  // weigh nothing): the picture is only grabbed.
  if (taps <= 0) {
    GrabScreen(0);
    return;
  }
  const int q = std::min(taps, kMaxBlurTaps);
  Device& d = RenderDevice();
  d.SetTexture(0, r.grab[0]);
  r.grab_filter = D3DTEXF_LINEAR;
  d.SetVertexShader(ShaderLibrary()[kPassThroughVertex]);
  if (direction == 0 || direction == 2) {
    BlurPass(kBlurPlusV, q, px);
    BlurPass(kBlurMinusV, q, px);
  }
  if (direction == 0 || direction == 1) {
    BlurPass(kBlurPlusU, q, px);
    BlurPass(kBlurMinusU, q, px);
  }
  Unbind();
  r.grab_filter = D3DTEXF_POINT;
}

void BlurImage() { BlurPicture(Cell(1), Cell(2)); }

void SharpenImage() { MixWithBlur(kSharpen, Cell(3) / 10.0 + 1); }
// The direction cell doubles as the strength.
void GlowImage() { MixWithBlur(kAddScaled, Cell(2) / 10.0); }
void GlowImageScaled() { MixWithBlur(kAddScaled, Cell(3) / 10.0); }

void EmbossImage() {
  GrabScreen(1);
  const double angle = Cell(3) * 3.14 / 180;
  BlurPicture(Cell(1), Cell(2));
  const double distance = Cell(1) + Cell(4) / 512.0;
  Device& d = RenderDevice();
  d.SetTexture(0, Render().grab[1]);
  d.SetTexture(1, Render().grab[0]);
  d.SetVertexShader(ShaderLibrary()[kPassThroughVertex]);
  d.SetPixelShader(ShaderLibrary()[kEmboss]);
  SetConstants(0, {std::sin(angle) * distance / 512, std::cos(angle) * distance / 512});
  // The pass's own grab puts the blurred picture into GrabTexture 0.
  FullScreenPass();
  Unbind();
}

void MipBlurImage() { MipBlur(false); }
void MappedMipBlurImage() { MipBlur(true); }

}  // namespace mg
