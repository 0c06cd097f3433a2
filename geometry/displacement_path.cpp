/*
 * Switches the terrain programs on or off from a row and sends them the values they read.
 * DisplacementShader keeps the row's choices in one shared state; UpdateDisplacementConstants
 * combines that state with the render context's matrices, materials and first light. Because the
 * choices persist, the constants can be sent again for another world matrix without reading the
 * row again.
 */
#include "geometry/displacement_path.h"

#include <algorithm>

#include "effects/shader_library.h"
#include "platform/gpu/matrix_math.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"

namespace mg {

using namespace gpu;

namespace {

DisplacementState g_displacement;

// An index outside the slot table gives null, so the sampler is left without a texture and the
// array is not read out of bounds.
Texture* SlotTexture(int index) {
  return index >= 0 && index < kTextureSlotCount ? Render().texture_slots[size_t(index)] : nullptr;
}

void SetNamed(Program* program, const char* name, const Matrix& m) {
  RenderDevice().SetNamedConstant(program, name, &m.m[0][0], 16);
}

void SetNamed(Program* program, const char* name, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  RenderDevice().SetNamedConstant(program, name, v, 4);
}

void SetNamed(Program* program, const char* name, const ColorValue& c) {
  SetNamed(program, name, c.r, c.g, c.b, c.a);
}

}  // namespace

DisplacementState& Displacement() { return g_displacement; }
void ResetDisplacement() { g_displacement = DisplacementState{}; }

void UpdateDisplacementConstants(const Matrix& world) {
  Device& d = RenderDevice();
  const RenderContext& r = Render();
  const DisplacementState& p = g_displacement;
  Program* vertex = ShaderLibrary()[kTerrainVertex];
  d.SetVertexShader(vertex);

  // The left matrix acts first: a vertex goes through world, then view, then projection. The
  // product without the projection is kept because the eye position below is derived from it.
  const Matrix world_view = MatrixMultiply(world, r.camera_view);
  SetNamed(vertex, "matViewProjection", MatrixMultiply(world_view, r.projection));
  SetNamed(vertex, "matView", r.camera_view);
  // Indexed without a check here; this relies on DisplacementShader having clamped the number.
  const Material& material = r.materials[size_t(p.material)];
  SetNamed(vertex, "ambient", material.Ambient);
  SetNamed(vertex, "diffuse", material.Diffuse);
  const Vector3& light = r.lights[0].Direction;
  SetNamed(vertex, "vecLight", light.x, light.y, light.z, 0);
  const float height = p.height_scale;
  d.SetNamedConstant(vertex, "height", &height, 1);
  // The eye in object space: the origin of view space taken back through
  // the inverse of world x view (its last row). A singular world leaves the
  // eye at the object's origin.
  Matrix inverse = Matrix::Identity();
  MatrixInverse(world_view, &inverse);
  // If world x view only moves the object by (0, 0, 5), the inverse's last row is (0, 0, -5, 1),
  // which puts the eye 5 units in front of the object's origin.
  SetNamed(vertex, "vecViewPos", inverse.m[3][0], inverse.m[3][1], inverse.m[3][2],
           inverse.m[3][3]);
  SetNamed(vertex, "matWorld", world);

  Texture* normal = SlotTexture(p.normal_texture);
  d.SetTexture(D3DVERTEXTEXTURESAMPLER0, SlotTexture(p.height_texture));
  d.SetTexture(D3DVERTEXTEXTURESAMPLER1, normal);
  d.SetTexture(1, normal);
  d.SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d.SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d.SetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d.SetSamplerState(D3DVERTEXTEXTURESAMPLER1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);

  d.SetPixelShader(ShaderLibrary()[kTerrainPixel]);
}

void UpdateDisplacementConstants() { UpdateDisplacementConstants(Render().world_base); }

void DisplacementShader() {
  // A value other than 0 or 1 changes neither the programs nor the stored state.
  const int enable = Cell(1);
  if (enable == 0) {
    RenderDevice().SetPixelShader(nullptr);
    RenderDevice().SetVertexShader(nullptr);
  } else if (enable == 1) {
    DisplacementState& p = g_displacement;
    p.enabled = true;
    p.height_texture = Cell(2);
    p.normal_texture = Cell(3);
    p.material = std::clamp(int(Cell(4)), 0, kMaterialCount - 1);
    // A cell of 255 gives a scale of 1, and 51 gives 0.2.
    p.height_scale = float(Cell(5)) / 255.0f;
    UpdateDisplacementConstants();
  }
}

}  // namespace mg
