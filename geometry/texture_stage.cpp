#include "geometry/texture_stage.h"

#include <array>
#include <bit>
#include <cstdint>

#include "platform/gpu/d3d_constants.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"

namespace mg {

namespace {

using namespace gpu;

// Operations 0..9 of cell 4, set as both the colour and the alpha operation.
constexpr std::array<uint32_t, 10> kStageOps = {
    D3DTOP_MODULATE,                // 0
    D3DTOP_MODULATE2X,              // 1
    D3DTOP_MODULATE4X,              // 2
    D3DTOP_ADD,                     // 3
    D3DTOP_ADDSIGNED,               // 4
    D3DTOP_ADDSIGNED2X,             // 5
    D3DTOP_SUBTRACT,                // 6
    D3DTOP_ADDSMOOTH,               // 7
    D3DTOP_MODULATEALPHA_ADDCOLOR,  // 8
    D3DTOP_DOTPRODUCT3,             // 9
};
constexpr int kBumpOp = 10;
constexpr int kModulateColourOp = 11;

uint32_t FloatState(float f) { return std::bit_cast<uint32_t>(f); }

}  // namespace

// The interpreter disables stages 1..7 after each command it runs, so the
// stage lasts for the draw of the Primary whose chain set it up. The stage's
// coordinates are counted as two, but no command sets a texture matrix: the
// stage keeps the one the device has (identity unless something set it).
void TextureStage() {
  const int stage = ReadCell(CurrentRow(), 1);
  const int texture = ReadCell(CurrentRow(), 2);
  const int coordinates = ReadCell(CurrentRow(), 3);
  const int op = ReadCell(CurrentRow(), 4);
  if (stage < 0 || stage >= int(kTextureStageCount)) return;
  Device& d = RenderDevice();
  const uint32_t s = uint32_t(stage);

  BindTextureByIndex(stage, texture, 2);  // -1: grab texture 2
  d.SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);

  switch (coordinates) {
    case 0: d.SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, 0); break;
    case 1:
      d.SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
      break;
    case 2: d.SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_SPHEREMAP); break;
    default: break;
  }

  if (op >= 0 && op < int(kStageOps.size())) {
    d.SetTextureStageState(s, D3DTSS_COLOROP, kStageOps[size_t(op)]);
    d.SetTextureStageState(s, D3DTSS_ALPHAOP, kStageOps[size_t(op)]);
  } else if (op == kBumpOp && stage > 0) {
    // Environment bump mapping: the stage below modulates its texture by the
    // vertex colour; this stage's texture is the du/dv map that offsets the
    // lookup of the stage after it.
    d.SetTextureStageState(s - 1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d.SetTextureStageState(s - 1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(s - 1, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d.SetTextureStageState(s - 1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d.SetTextureStageState(s - 1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    d.SetTextureStageState(s, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(s, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d.SetTextureStageState(s, D3DTSS_BUMPENVMAT00, FloatState(1.0f));
    d.SetTextureStageState(s, D3DTSS_BUMPENVMAT01, FloatState(0.0f));
    d.SetTextureStageState(s, D3DTSS_BUMPENVMAT10, FloatState(0.0f));
    d.SetTextureStageState(s, D3DTSS_BUMPENVMAT11, FloatState(1.0f));
  } else if (op == kModulateColourOp && stage > 0) {
    d.SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d.SetTextureStageState(s, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(s, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  }
}

}  // namespace mg
