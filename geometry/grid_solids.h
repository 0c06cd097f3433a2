// The grid solids: each builds a (W + 1) x (H + 1) grid of lit, textured
// vertices in the work mesh from cells 1..11 of its row (centre, sizes,
// texture, material, W, H, blend mode), runs its modifier rows, recomputes
// its normals and draws through mesh slot 0.
#pragma once

namespace mg {

void Ellipsoid();  // 50
void Cylinder();   // 56
void Plane();      // 106
void Torus();      // 167
void Box();        // 170

// The box keeps its six stacked faces inside the work mesh and the vertex
// mask: 6 (H + 1) grid rows must fit the 512 mask rows, so H stops at 84;
// W keeps the common cap of 511 (6 x 512 x 85 = 261120 vertices).
constexpr int kBoxMaxRows = 84;

// What every generator does before its modifier rows: the texture of stage
// 0 by index, and the material of the table entry (none for an index
// outside the table).
void BindGeneratorSurface(int texture, int material);

}  // namespace mg
