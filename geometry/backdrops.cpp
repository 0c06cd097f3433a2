/*
 * Draws full-screen backdrops (layered noise, tiled plasma, a two-colour gradient, a checkerboard)
 * with parameters read from row cells. Each writes quads at one depth into the shared work mesh,
 * sets the quad count, surface and blend mode, and only then runs the chain that draws them. View
 * 1 is selected for the drawing and view 0 put back afterwards.
 */
#include "geometry/backdrops.h"

#include <cstdint>

#include "effects/builtin_textures.h"
#include "effects/passes.h"
#include "geometry/screen_primitives.h"
#include "geometry/work_mesh.h"
#include "render/math_helpers.h"
#include "render/render_context.h"
#include "sheet/row_cells.h"

namespace mg {

namespace {

// Quad q owns vertices 4q to 4q + 3, and the UVs go round its edge in that order, starting at (u0,
// v0).
void SetQuadUv(int q, float u0, float v0, float u1, float v1) {
  const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  for (int k = 0; k < 4; ++k) {
    MeshVertex& v = WorkMesh().vertices[4 * q + k];
    v.u = uv[k][0];
    v.v = uv[k][1];
  }
}

// The byte of cell x e / 256, truncated, for each of three cells.
uint32_t ScaledCellColour(int first_cell, double e) {
  // The first cell ends up in bits 16 to 23 and the top byte stays 0. With e = 102, a cell of 128
  // gives 51.
  uint32_t colour = 0;
  for (int c = 0; c < 3; ++c)
    colour = colour << 8 | (uint32_t(TruncToInt32(Cell(first_cell + c) * e / 256)) & 255);
  return colour;
}

}  // namespace

void NoiseLayers() {
  const int n = Cell(1), d = Cell(2), blend = Cell(3);
  const bool darken = Cell(4) == 0;
  SelectView(1);
  if (darken) BlackColourPass();
  SelectView(1);
  // With n or d below 1 no layer is drawn, but the black pass has still run if cell 4 is 0.
  if (n >= 1 && d >= 1) {
    const uint32_t colour = ScaledCellColour(5, 255.0 / n * 1.2);
    // Each layer samples a part of the wrapping noise far from the others,
    // and the later layers spread it wider.
    for (int i = 0; i < n; ++i) {
      // For n = 4 and d = 1, the half-width a grows from 5 to 8, while the centres step about 71
      // in u and 91 in v.
      const double a = (i + 5.0) / d / n * 4;
      const double ou = i / 0.014, ov = i / 0.011;
      PutScreenQuad(i, -2, -2, 2, 2, kScreenPlaneZ, colour);
      SetQuadUv(i, float(ou - a), float(ov - a), float(ou + a), float(ov + a));
    }
    SetQuadMesh(n);
    SetVertexColourSurface(Builtins().noise);
    SetBlendMode(blend);
    RunChainAndDraw();
    SetBlendMode(0);
  }
  SelectView(0);
}

void PlasmaBackdrop() {
  const float repeats = float(Cell(1));
  const uint32_t colour = CellColour(2);
  const int blend = Cell(5);
  const float half_height = 1.5f * Render().viewport_sx;
  SelectView(1);
  PutScreenQuad(0, -2, -half_height, 2, half_height, kScreenPlaneZ, colour);
  SetQuadUv(0, 0, 0, repeats, repeats);
  SetQuadMesh(1);
  SetVertexColourSurface(Builtins().plasma);
  SetBlendMode(blend);
  RunChainAndDraw();
  SelectView(0);
}

void VerticalGradient() {
  const uint32_t bottom = CellColour(1), top = CellColour(4);
  const int blend = Cell(7);
  SelectView(1);
  PutScreenQuad(0, -2, -2, 2, 2, kScreenPlaneZ, bottom);
  // PutScreenQuad takes a single colour, so the second one is written over two corners afterwards
  // and the blend comes from interpolation.
  WorkMesh().vertices[2].colour = WorkMesh().vertices[3].colour = top;
  SetQuadMesh(1);
  SetVertexColourSurface(Builtins().white);
  SetBlendMode(blend);
  RunChainAndDraw();
  SelectView(0);
}

void Checkerboard() {
  const int columns = Cell(1), rows = Cell(2);
  // A board larger than the work mesh holds is refused like an empty one.
  if (columns < 1 || rows < 1 || columns * rows > kMaxScreenQuads) return;
  const uint32_t first = CellColour(3), second = CellColour(6);
  const int blend = Cell(9);
  // The board spans -2 to 2 both ways: 8 columns make cells 0.5 wide.
  const float g = 4.0f / float(columns), f = 4.0f / float(rows);
  SelectView(1);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) {
      const float x = -2.0f + float(j) * g, y = -2.0f + float(i) * f;
      PutScreenQuad(i * columns + j, x, y, x + g, y + f, kScreenPlaneZ,
                    (i + j) % 2 == 0 ? first : second);
    }
  SetQuadMesh(columns * rows);
  SetVertexColourSurface(nullptr);
  SetBlendMode(blend);
  RunChainAndDraw();
  SelectView(0);
}

}  // namespace mg
