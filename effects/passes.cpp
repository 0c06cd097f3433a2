/*
 * Draws one quad over the current render target, textured with whatever the caller bound, for the
 * pixel-program effects. ProgramPass and the two colour passes bind their programs, go through
 * FullScreenPass, and unbind afterwards. Each pass builds its quad in the shared work mesh and
 * copies it to mesh slot 0, so earlier contents of those vertices and indices are lost.
 */
#include "effects/passes.h"

#include <algorithm>

#include "effects/shader_library.h"
#include "geometry/mesh_slots.h"
#include "geometry/work_mesh.h"
#include "render/render_context.h"

namespace mg {

using namespace gpu;

namespace {

constexpr uint32_t kPassColour = 0x00FFFFFF;

void Pass(double k, bool reset_blend) {
  RenderContext& r = Render();
  Device& d = RenderDevice();
  d.SetTransform(D3DTS_VIEW, Matrix::Identity());
  d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d.SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  d.SetRenderState(D3DRS_ZWRITEENABLE, 0);

  // A zero-sized record cannot be drawn into; its offsets stay finite.
  const float hu = float(k / double(std::max<uint32_t>(r.viewport.Width, 1)));
  const float hv = float(k / double(std::max<uint32_t>(r.viewport.Height, 1)));
  WorkMeshState& m = WorkMesh();
  const float corners[4][4] = {{-1, 1, hu, hv}, {1, 1, 1 + hu, hv}, {1, -1, 1 + hu, 1 + hv},
                               {-1, -1, hu, 1 + hv}};
  for (int i = 0; i < 4; ++i) {
    MeshVertex& v = m.vertices[i];
    v.x = corners[i][0];
    v.y = corners[i][1];
    v.z = 0;
    v.colour = kPassColour;  // the normal stays as the work mesh holds it
    v.u = corners[i][2];
    v.v = corners[i][3];
  }
  constexpr uint32_t kIndices[6] = {0, 1, 2, 0, 2, 3};
  std::copy(std::begin(kIndices), std::end(kIndices), m.indices);

  // Grabbed before the draw, so a caller that bound grab 0 samples the target as it was before
  // this pass.
  GrabScreen(0);
  SetMaterialUnlessLocked(r.default_material);
  if (reset_blend) SetBlendMode(0);
  d.SetRenderState(D3DRS_COLORVERTEX, 1);
  d.SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);

  m.vertex_count = 4;
  m.index_count = 6;
  m.primitive_count = 2;
  FillMeshSlot(0);
  const MeshSlot& slot = MeshSlots().slots[0];
  d.SetStreamSource(0, slot.vertices, 0, sizeof(MeshVertex));
  d.SetIndices(slot.indices);
  d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);

  // Blending is left off, so a caller that blends its next draw has to select its mode again.
  d.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  SelectView(0);
}

void ColourPass(int pixel_program) {
  Device& d = RenderDevice();
  d.SetVertexShader(ShaderLibrary()[kPassThroughVertex]);
  d.SetPixelShader(ShaderLibrary()[pixel_program]);
  FullScreenPass();
  d.SetPixelShader(nullptr);
  d.SetVertexShader(nullptr);
}

}  // namespace

void FullScreenPass() { Pass(kPassTexelOffset, true); }
void FullScreenPassKeepBlend() { Pass(kKeepBlendTexelOffset, false); }

void BlackColourPass() { ColourPass(kBlackColour); }
void WhiteColourPass() { ColourPass(kWhiteColour); }

void ProgramPass(int pixel_program, std::initializer_list<double> constants) {
  gpu::Device& d = RenderDevice();
  d.SetVertexShader(ShaderLibrary()[kPassThroughVertex]);
  d.SetPixelShader(ShaderLibrary()[pixel_program]);
  // Values fill registers in list order: {0.2, 0.7} puts 0.2 in c0.x and 0.7 in c1.x.
  uint32_t reg = 0;
  for (double value : constants) {
    const float x[4] = {float(value), 0, 0, 0};
    d.SetPixelShaderConstantF(reg++, x, 1);
  }
  FullScreenPass();
  d.SetPixelShader(nullptr);
  d.SetVertexShader(nullptr);
}

}  // namespace mg
