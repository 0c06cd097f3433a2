// Flat, vertex-coloured shapes drawn in the screen frame under an identity
// view: rectangles, a filled ellipse, light spots, the warp grid that redraws
// the grabbed picture, and a band of coloured columns. The small helpers
// below are shared with the backdrops.
#pragma once

#include <cstdint>

#include "geometry/work_mesh.h"

namespace mg {

namespace gpu {
class Texture;
}


// Separate quads take 4 vertices each: this many fill the work mesh.
constexpr int kMaxScreenQuads = kWorkMeshVertices / 4;

// Cells 4..127 of a row hold 62 column colours of ColourBand; columns past
// them are black.
constexpr int kColourBandColumnsInRow = 62;

// (r & 255) << 16 | (g & 255) << 8 | (b & 255), alpha 0, from three cells
// of the current row starting at first_cell.
uint32_t CellColour(int first_cell);

// Quad q of the work mesh: vertices 4q..4q+3 at (x0, y0), (x1, y0),
// (x1, y1), (x0, y1) with uv (0, 0), (1, 0), (1, 1), (0, 1); normals kept.
void PutScreenQuad(int q, float x0, float y0, float x1, float y1, float z, uint32_t colour);
// The indices of quads 0..quads-1 and the counts 4, 6, 2 per quad.
void SetQuadMesh(int quads);
// Vertex colour as the ambient source, the texture of stage 0, the default
// material.
void SetVertexColourSurface(gpu::Texture* texture);
// The chain, then the standard draw of the work mesh.
void RunChainAndDraw();

void TexturedRect();    // 3
void FlatRect();        // 4
void FilledEllipse();   // 5
void LightSpots();      // 8
void ScreenWarpGrid();  // 14
void ColourBand();      // 80

}  // namespace mg
