#include "effects/fold_and_composite.h"

#include <array>
#include <bit>
#include <cstdint>

#include "effects/screen_effects.h"
#include "geometry/mesh_slots.h"
#include "geometry/work_mesh.h"
#include "platform/gpu/d3d_constants.h"
#include "render/render_context.h"
#include "sheet/row_cells.h"

namespace mg {

using namespace gpu;

namespace {

// Four lines of four vertices, vertex (L, j) at 4 L + j.
constexpr int kFoldSide = 4;
constexpr int kFoldVertices = kFoldSide * kFoldSide;
constexpr int kFoldIndices = 54;
static_assert(kFoldVertices <= kWorkMeshVertices && kFoldIndices <= kWorkMeshIndices);

// The fold grid. The first grid keeps the picture in place, shaded from half
// brightness at the outer lines to full at the fold lines; the mirrored one
// has the same vertex positions, the texture coordinate mirrored across the
// fold, grey 128 at the outer lines and black at the fold lines.
//
// With horizontal fold lines the mirrored grid keeps the first grid's
// positions too (line 0 at the bottom): a grid with line 0 at the top and
// the fold lines at the same heights would be unfolded and would not lie
// over the shaded copy. Each vertex takes the mirrored coordinate of its
// height, v = (1.5 + y) / 3 (f = 1) or (2 + y) / 4, so the outer lines
// take v = 0 at the bottom and 1 at the top.
void BuildFoldGrid(bool horizontal, bool mirrored, float g, float f) {
  WorkMeshState& m = WorkMesh();
  const bool unit = f == 1.0f;
  constexpr float kAcross[kFoldSide] = {2, 2.0f / 3, -2.0f / 3, -2};
  for (int line = 0; line < kFoldSide; ++line)
    for (int j = 0; j < kFoldSide; ++j) {
      float x, y, u, v;
      bool fold_line;
      if (!horizontal) {
        const float xs[kFoldSide] = {2, -g, g, -2};
        x = xs[j];
        y = (1.5f - float(line)) * f;
        u = mirrored ? (2 - x) / 4 : (x + 2) / 4;
        v = float(line) / 3;
        fold_line = j == 1 || j == 2;
      } else {
        x = kAcross[j];
        u = -float(j) / 3;  // under wrap addressing the same as (x + 2) / 4
        fold_line = line == 1 || line == 2;
        if (!fold_line) {
          y = (float(line) - 1.5f) * f;
          v = mirrored ? float(line) / 3 : 1 - float(line) / 3;
        } else {
          y = line == 1 ? g : -g;
          const float toward = mirrored ? y : -y;
          v = unit ? (1.5f + toward) / 3 : (2 + toward) / 4;
        }
      }
      const uint32_t colour = fold_line ? (mirrored ? 0u : kVertexWhite) : VertexGrey(128);
      m.vertices[kFoldSide * line + j] = MeshVertex{x, y, kScreenPlaneZ, 0, 0, 0, colour, u, v};
    }
  int n = 0;
  for (int line = 0; line < kFoldSide - 1; ++line)
    for (int j = 0; j < kFoldSide - 1; ++j) {
      const uint32_t k = uint32_t(kFoldSide * line + j);
      for (uint32_t i : {k, k + 1, k + 4, k + 1, k + 5, k + 4}) m.indices[n++] = i;
    }
  m.vertex_count = kFoldVertices;
  m.index_count = kFoldIndices;
  m.primitive_count = kFoldIndices / 3;
}

uint32_t FloatState(float f) { return std::bit_cast<uint32_t>(f); }

// Stage 1 operations of combining modes 5..14.
constexpr std::array<uint32_t, 10> kStageModes = {
    D3DTOP_MODULATE,                // 5
    D3DTOP_MODULATE2X,              // 6
    D3DTOP_MODULATE4X,              // 7
    D3DTOP_ADD,                     // 8
    D3DTOP_ADDSIGNED,               // 9
    D3DTOP_ADDSIGNED2X,             // 10
    D3DTOP_SUBTRACT,                // 11
    D3DTOP_ADDSMOOTH,               // 12
    D3DTOP_MODULATEALPHA_ADDCOLOR,  // 13
    D3DTOP_DOTPRODUCT3,             // 14
};

void SetStageFilters(uint32_t filter) {
  Device& d = RenderDevice();
  for (uint32_t sampler : {0u, 1u}) {
    d.SetSamplerState(sampler, D3DSAMP_MAGFILTER, filter);
    d.SetSamplerState(sampler, D3DSAMP_MINFILTER, filter);
  }
}

}  // namespace

void FoldPicture() {
  const float g = float(Cell(1) - 2000) / 1000;
  const bool horizontal = Cell(2) != 0;
  const float f = Render().viewport_sx;
  RenderContext& r = Render();
  Device& d = RenderDevice();
  SelectView(1);

  // Point filtered and without a mip rebuild, whatever the grab settings.
  const Viewport& vp = r.viewport;
  const Rect rect{int32_t(vp.X), int32_t(vp.Y), int32_t(vp.X + vp.Width), int32_t(vp.Y + vp.Height)};
  if (r.grab[0])
    d.StretchRect(d.GetRenderTarget(), &rect, Surface{r.grab[0], 0}, nullptr, D3DTEXF_POINT);
  d.SetTexture(0, r.grab[0]);
  SelectVertexColourScale();

  BuildFoldGrid(horizontal, false, g, f);
  SetBlendMode(0);
  DrawWorkMesh();
  BuildFoldGrid(horizontal, true, g, f);
  SetBlendMode(1);
  DrawWorkMesh();
  SelectView(0);
}

// Modes 0..4 draw the two layers one over the other through the blend unit
// (add, subtract, reverse subtract, min, max); modes 5..14 combine them in
// texture stage 1; mode 16 looks the second texture up through the first
// as a du/dv map.
void CompositeLayers() {
  const int first = Cell(1), second = Cell(2), mode = Cell(3);
  const uint32_t first_grey = VertexGrey(Cell(4)), second_grey = VertexGrey(Cell(5));
  RenderContext& r = Render();
  Device& d = RenderDevice();

  // Unfiltered magnification and minification sample the nearest texel.
  SetStageFilters(D3DTEXF_POINT);
  GrabScreen(0);
  SelectView(1);
  SelectWorld(1);

  // Half a texel of a 512 grab in, and half a pixel of the back buffer up
  // from the bottom edge.
  const float h = r.viewport_sx == 1.0f ? 3.0f : 4.0f;
  const float t = 0.5f / float(kBackBufferHeight) - h / 2;
  constexpr float e = 0.0009765625f, e1 = 1.0009765625f;
  PutPictureQuad(0, {-2, 1.99951171875f, h / 2, t, e, e1, e1, e}, first_grey);
  SetPictureQuadCounts(1);
  SelectVertexColourScale();

  d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
  d.SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d.SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  SetBlendMode(0);
  BindTextureByIndex(0, first, 0);
  // Stage 1 reads set 0 through whatever texture matrix the device has for
  // it; no command sets one, so it is identity unless something did.
  d.SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
  d.SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);

  if (mode >= 0 && mode <= 4) {
    DrawWorkMesh();
    SetBlendMode(mode + 1);
    SetPictureQuadColour(0, second_grey);
    BindTextureByIndex(0, second, 0);
    DrawWorkMesh();
  } else if (mode >= 5 && mode <= 14) {
    d.SetTextureStageState(1, D3DTSS_COLOROP, kStageModes[size_t(mode - 5)]);
    BindTextureByIndex(1, second, 1);
    DrawWorkMesh();
    d.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  } else if (mode == kCompositeBumpMode) {
    d.SetTexture(0, r.grab[0]);
    BindTextureByIndex(1, first, 0);
    BindTextureByIndex(2, second, 1);
    d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // The first texture is an ordinary A8R8G8B8 picture: the bump stage
    // reads its blue and green bytes as the signed du and dv bytes of a
    // du/dv texel (two's complement, 127 = +1), so bytes 0 leave the
    // lookup of the second texture where it is.
    d.SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    d.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    d.SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d.SetTextureStageState(1, D3DTSS_BUMPENVMAT00, FloatState(1));
    d.SetTextureStageState(1, D3DTSS_BUMPENVMAT01, FloatState(0));
    d.SetTextureStageState(1, D3DTSS_BUMPENVMAT10, FloatState(0));
    d.SetTextureStageState(1, D3DTSS_BUMPENVMAT11, FloatState(1));
    d.SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, 0);
    d.SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d.SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d.SetTextureStageState(2, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    DrawWorkMesh();
    d.SetTexture(1, nullptr);
    d.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d.SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
  }

  SelectView(0);  // the world stays identity
  SetStageFilters(D3DTEXF_LINEAR);
}

}  // namespace mg
