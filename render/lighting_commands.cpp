/*
 * Fills the shared material and light records from the cells of the current sheet row, and
 * switches lighting and linear fog on the device. A light goes to the device as soon as its record
 * is filled, while a material stays in Render().materials until BindTexture selects it. Fields a
 * row does not set keep their earlier value, because the records live on between commands.
 */
#include "render/lighting_commands.h"

#include <bit>

#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"

namespace mg {

using namespace gpu;

namespace {

// Colours come in 1/256 steps: 256 is full intensity, more over-saturates.
constexpr float kColourStep = 0.00390625f;

// There is no clamp: 128 gives 0.5 and 512 gives 2.0.
float Colour(int n) { return float(Cell(n)) * kColourStep; }

// r, g, b from three cells; the alpha is left as it was.
void SetRgb(ColorValue& c, int first) {
  c.r = Colour(first);
  c.g = Colour(first + 1);
  c.b = Colour(first + 2);
}

// The index must already be checked to lie in 0..7; it goes straight into the array.
void SendLight(int index) {
  RenderDevice().LightEnable(uint32_t(index), true);
  RenderDevice().SetLight(uint32_t(index), Render().lights[index]);
}

}  // namespace

void DefineMaterial() {
  const int m = Cell(1);
  if (m < 0 || m >= kMaterialCount) return;
  Material& mat = Render().materials[m];
  SetRgb(mat.Ambient, 2);
  mat.Ambient.a = Colour(5);
  SetRgb(mat.Diffuse, 6);
  mat.Diffuse.a = Colour(9);
  SetRgb(mat.Specular, 10);  // its alpha is not set
  mat.Power = float(Cell(13));
  SetRgb(mat.Emissive, 14);
  mat.Emissive.a = Colour(17);
}

void PointLight() {
  const int l = Cell(1);
  if (l < 0 || l > 7) return;
  Light& light = Render().lights[l];
  light.Type = D3DLIGHT_POINT;
  // Position and range come in thousandths: a cell of 1500 is 1.5.
  light.Position = {Cell(2) / 1000.0f, Cell(3) / 1000.0f, Cell(4) / 1000.0f};
  light.Range = Cell(5) / 1000.0f;
  SetRgb(light.Ambient, 6);
  SetRgb(light.Diffuse, 9);
  SetRgb(light.Specular, 12);
  light.Attenuation0 = Colour(15);
  light.Attenuation1 = Colour(16);
  light.Attenuation2 = Colour(17);
  SendLight(l);
}

void DirectionalLight() {
  const int l = Cell(1);
  if (l < 0 || l > 7) return;
  Light& light = Render().lights[l];
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Falloff = 1;
  light.Attenuation0 = 0;
  light.Attenuation1 = light.Attenuation2 = 1;
  light.Direction = {Cell(2) / 1000.0f, Cell(3) / 1000.0f, Cell(4) / 1000.0f};
  SetRgb(light.Ambient, 5);
  SetRgb(light.Diffuse, 8);
  SetRgb(light.Specular, 11);
  SendLight(l);
}

void LightingOff() { RenderDevice().SetRenderState(D3DRS_LIGHTING, 0); }
void LightingOn() { RenderDevice().SetRenderState(D3DRS_LIGHTING, 1); }

void FogOn() {
  gpu::Device& d = RenderDevice();
  d.SetRenderState(D3DRS_FOGENABLE, 1);
  // Combined without masking: each cell is meant to lie in 0..255.
  d.SetRenderState(D3DRS_FOGCOLOR, uint32_t(Cell(3) * 65536 + Cell(4) * 256 + Cell(5)));
  d.SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
  // The render state takes 32 raw bits, so the float is passed as its bit pattern. Cells are
  // hundredths: 250 becomes 2.5, where a plain integer conversion would pass 2.
  d.SetRenderState(D3DRS_FOGSTART, std::bit_cast<uint32_t>(float(Cell(1)) / 100));
  d.SetRenderState(D3DRS_FOGEND, std::bit_cast<uint32_t>(float(Cell(2)) / 100));
}

void FogOff() { RenderDevice().SetRenderState(D3DRS_FOGENABLE, 0); }

}  // namespace mg
