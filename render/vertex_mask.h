// The vertex-mask commands: they restrict the vertex modifiers that follow
// in a chain to parts of the grid.
#pragma once

namespace mg {

void FillVertexMask();  // every entry in use = 255; also each chain's start

void FillVertexMaskCommand();  // 165
void ClearVertexMask();        // 163
void InvertVertexMask();       // 164
void GridVertexMask();         // 166

}  // namespace mg
