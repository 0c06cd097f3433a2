// The 64 mesh slots (GPU vertex and index buffer pairs), the copy of the
// work mesh into them, the shared grid index builder and normal rules, and
// the standard draw of a generator.
#pragma once

#include <array>
#include <span>

#include "platform/gpu/device.h"

namespace mg {

constexpr int kMeshSlotCount = 64;
constexpr int kMeshSlotCountTable = 256;     // the count tables have room for more
constexpr int kMeshSlotVertices = 270400;    // 520 x 520
constexpr int kMeshSlotIndices = 1622400;
constexpr int kAccumulationVertexLimit = 65536;

struct MeshSlot {
  gpu::Buffer* vertices = nullptr;
  gpu::Buffer* indices = nullptr;
  int vertex_count = 0;
  int primitive_count = 0;
  int index_count = 0;
};

struct MeshSlotState {
  std::array<MeshSlot, kMeshSlotCountTable> slots{};
  int highest = -1;  // highest slot whose buffers exist
};

MeshSlotState& MeshSlots();
void ResetMeshSlots();

// Creates the buffers of slots 0..63 (a box with the slot number and a stop
// at the first failure) and records the highest slot made.
void CreateMeshSlots(gpu::Device& device);

// Copies the work mesh into a slot from offset 0; the counts stay.
void FillMeshSlot(int slot);
// FillMeshSlot(0) and an indexed triangle-list draw of the work mesh.
void DrawWorkMesh();

// The two triangles (a, a+1, b+1), (a, b+1, b) of every grid cell; the
// counts are the caller's.
void BuildGridIndices();

enum class NeighbourRule { Open, Tube, Closed };
void ComputeGridNormals(NeighbourRule rule);
// The first and last vertex index of one face of a box.
struct FaceRange {
  int first = 0;
  int last = 0;
};
// Open normals over the stacked faces, then each face's first row takes the
// normals of its second, and its last row those of the row above.
void ComputeBoxNormals(std::span<const FaceRange> faces);

void StoreMesh();  // 98

}  // namespace mg
