// The mesh file table: 100 entries, each empty or a mesh read from a .x file
// by type 116, drawn by type 117. An entry keeps subset 0 of its mesh (the
// triangles of the file's first material) in its own vertex and index
// buffers, made at its first load and reused by later loads. The buffers
// belong to the device: the table is emptied with the render context.
#pragma once

#include <array>

#include "platform/gpu/device.h"

namespace mg {

constexpr int kLoadedMeshCount = 100;

struct LoadedMesh {
  gpu::Buffer* vertices = nullptr;  // room for a mesh slot's vertices
  gpu::Buffer* indices = nullptr;   // and for its indices
  int vertex_count = 0;
  int triangle_count = 0;  // of subset 0; may be 0 when other materials have them all
  bool loaded = false;
};

struct LoadedMeshState {
  std::array<LoadedMesh, kLoadedMeshCount> entries{};
};

LoadedMeshState& LoadedMeshes();
void ResetLoadedMeshes();

void LoadMeshFile();    // 116
void DrawLoadedMesh();  // 117

}  // namespace mg
