/*
 * Draws full-screen pixel-program passes over textures that the commands bind beforehand.
 * DepthPass then binds the programs, lets the command set its constants, draws and unbinds.
 * ApplyShadow depends on shared state: CaptureLightView has to run first, while the device holds
 * the light's view, or the mask is computed against the identity or an older view.
 */
#include "effects/depth_commands.h"

#include "effects/passes.h"
#include "effects/shader_library.h"
#include "platform/gpu/matrix_math.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"

namespace mg {

using namespace gpu;

namespace {

DepthCommandState g_depth;

// A singular matrix (a look-at with the eye on its target) inverts to the
// identity, so the programs never see what an inverse left behind.
Matrix InverseOrIdentity(const Matrix& m) {
  Matrix inverse = Matrix::Identity();
  MatrixInverse(m, &inverse);
  return inverse;
}

void SetMatrix(Program* program, const char* name, const Matrix& m) {
  // The 16 floats go out in storage order, with no transpose here.
  RenderDevice().SetNamedConstant(program, name, &m.m[0][0], 16);
}

void SetFloat(Program* program, const char* name, float value) {
  RenderDevice().SetNamedConstant(program, name, &value, 1);
}

// Programs 9 and `pixel` around one pass; `constants` sets the pixel
// program's constants once it is bound.
template <typename Constants>
void DepthPass(int pixel, Constants constants) {
  Device& d = RenderDevice();
  Program* const program = ShaderLibrary()[pixel];
  d.SetVertexShader(ShaderLibrary()[kPassThroughVertex]);
  d.SetPixelShader(program);
  constants(program);
  FullScreenPass();
  // Unbound so that later draws do not run through these programs.
  d.SetPixelShader(nullptr);
  d.SetVertexShader(nullptr);
}

}  // namespace

DepthCommandState& DepthCommands() { return g_depth; }
void ResetDepthCommands() { g_depth = DepthCommandState{}; }

DepthScale CurrentDepthScale() {
  const RenderContext& r = Render();
  const float depth_edge = float(kDepthTextureSize);
  const int slot = r.current_target_slot;
  // A slot number out of range counts as the back buffer, giving 0.5 by 0.375; a slot of edge 512
  // gives 0.25 both ways.
  if (slot < 0 || slot >= kTextureSlotCount)
    return {float(kBackBufferWidth) / depth_edge, float(kBackBufferHeight) / depth_edge};
  const float edge = float(r.slot_size[slot]) / depth_edge;
  return {edge, edge};
}

void ShowDepth() {
  BindTextureByIndex(0, kDepthTextureIndex, 0);
  const DepthScale scale = CurrentDepthScale();
  DepthPass(kDepthView, [&](Program*) {
    const float rx[4] = {scale.rx, 0, 0, 0}, ry[4] = {scale.ry, 0, 0, 0};
    // A register holds four floats, so each scale travels in the first component with zeros behind
    // it.
    RenderDevice().SetPixelShaderConstantF(0, rx, 1);
    RenderDevice().SetPixelShaderConstantF(1, ry, 1);
  });
}

void DepthToPositionImage() {
  BindTextureByIndex(0, Cell(1), 0);
  const Matrix projection = Render().projection;
  const Matrix view = RenderDevice().GetTransform(D3DTS_VIEW);
  const DepthScale scale = CurrentDepthScale();
  DepthPass(kDepthToPosition, [&](Program* p) {
    SetMatrix(p, "tP", projection);
    SetMatrix(p, "tPI", InverseOrIdentity(projection));
    SetMatrix(p, "tVI", InverseOrIdentity(view));
    SetFloat(p, "rx", scale.rx);
    SetFloat(p, "ry", scale.ry);
  });
}

// Stores a copy, so later changes of the device's view do not touch it.
void CaptureLightView() { g_depth.light_view = RenderDevice().GetTransform(D3DTS_VIEW); }

void ApplyShadow() {
  BindTextureByIndex(0, Cell(1), 0);
  BindTextureByIndex(1, Cell(2), 0);
  BindTextureByIndex(2, Cell(3), 0);
  const Device& d = RenderDevice();
  const Matrix& light = g_depth.light_view;
  const Matrix& projection = Render().projection;
  // World stands on the left because row vectors meet the left matrix first. The constant "view"
  // thus receives world times view, while the light matrix carries no world part.
  const Matrix world_view =
      MatrixMultiply(d.GetTransform(D3DTS_WORLD), d.GetTransform(D3DTS_VIEW));
  // 255 gives 1 and 51 gives 0.2; values outside 0..255 are not clamped here.
  const float power = float(Cell(5)) / 255.0f;
  DepthPass(kShadowApply, [&](Program* p) {
    SetMatrix(p, "light", light);
    SetMatrix(p, "view", world_view);
    SetMatrix(p, "proj", projection);
    SetFloat(p, "power", power);
    SetMatrix(p, "vp", MatrixMultiply(world_view, projection));
    SetMatrix(p, "lvp", MatrixMultiply(light, projection));
  });
}

}  // namespace mg
