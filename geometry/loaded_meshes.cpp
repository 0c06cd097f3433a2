/*
 * Reads mesh files into a fixed table of device buffers and draws an entry with its own placement,
 * texture and material. Loading keeps only the triangles marked with attribute 0 and sets the
 * loaded flag as its last step, so drawing skips an entry whose latest load failed. Drawing
 * replaces the world matrix for the length of the call and then puts the world base back.
 */
#include "geometry/loaded_meshes.h"

#include <algorithm>
#include <string>
#include <vector>

#include "effects/file_commands.h"
#include "geometry/mesh_slots.h"
#include "platform/file_bytes.h"
#include "platform/gpu/matrix_math.h"
#include "platform/mesh_file.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"

namespace mg {

using namespace gpu;

namespace {

LoadedMeshState g_meshes;

constexpr double kPi = 3.141592653589793;

// Tenths of a degree to radians.
float TenthDegrees(int cell) { return float(cell / 10.0 * kPi / 180); }

}  // namespace

LoadedMeshState& LoadedMeshes() { return g_meshes; }
// Forgets the buffer pointers without releasing them, since the device owns the buffers.
void ResetLoadedMeshes() { g_meshes = LoadedMeshState{}; }

void LoadMeshFile() {
  const int entry = Cell(1);
  if (entry < 0 || entry >= kLoadedMeshCount) return;
  LoadedMesh& mesh = g_meshes.entries[entry];
  // Whatever happens below, the old mesh is gone.
  mesh.loaded = false;
  mesh.vertex_count = mesh.triangle_count = 0;

  const std::string name = RowFileName(CurrentRow());
  MeshFile file;
  std::string reason;
  const MeshFileLimits limits{.max_vertices = size_t(kMeshSlotVertices),
                              .max_indices = size_t(kMeshSlotIndices)};
  if (!ReadMeshFile(name, limits, &file, &reason)) {
    ReportFileNotLoaded(name, reason);
    return;
  }
  // With attributes {0, 1, 0} the first and third triangles are kept: 6 indices, so a triangle
  // count of 2. The indices are not renumbered, which is why the whole vertex array is uploaded
  // even when some vertices belong to dropped triangles.
  std::vector<uint32_t> subset;
  subset.reserve(file.indices.size());
  for (size_t t = 0; t < file.attributes.size(); ++t) {
    const auto triangle = file.indices.begin() + std::ptrdiff_t(3 * t);
    if (file.attributes[t] == 0) subset.insert(subset.end(), triangle, triangle + 3);
  }

  Device& d = RenderDevice();
  // Buffers as large as a mesh slot's, so any mesh the limits let through
  // fits them; their storage grows only as far as the meshes written.
  if (!mesh.vertices) mesh.vertices = d.CreateVertexBuffer(kMeshSlotVertices * sizeof(MeshFileVertex));
  if (!mesh.indices) mesh.indices = d.CreateIndexBuffer(kMeshSlotIndices * 4);
  // Returning here leaves the entry unloaded with zero counts, but any buffer already made stays
  // in it for the next load to use.
  if (!mesh.vertices || !mesh.indices ||
      d.WriteBuffer(mesh.vertices, 0, file.vertices.data(),
                    uint32_t(file.vertices.size() * sizeof(MeshFileVertex))) != Result::Ok ||
      d.WriteBuffer(mesh.indices, 0, subset.data(), uint32_t(subset.size() * 4)) != Result::Ok) {
    ReportFileNotLoaded(name, "no room on the device");
    return;
  }
  mesh.vertex_count = int(file.vertices.size());
  mesh.triangle_count = int(subset.size() / 3);
  mesh.loaded = true;
}

void DrawLoadedMesh() {
  const int entry = Cell(1);
  if (entry < 0 || entry >= kLoadedMeshCount || !g_meshes.entries[entry].loaded) return;
  const LoadedMesh& mesh = g_meshes.entries[entry];
  Device& d = RenderDevice();
  RenderContext& r = Render();

  // A cell of 10000 is full size. The matrices apply from left to right: rotate, scale, then move,
  // so the offset in cells 2 to 4 is neither turned nor scaled. An angle cell of 900 means 90
  // degrees.
  const float s = Cell(5) / 10000.0f;
  const Matrix world = MatrixMultiply(
      MatrixMultiply(MatrixRotationYawPitchRoll(TenthDegrees(Cell(6)), TenthDegrees(Cell(7)),
                                                TenthDegrees(Cell(8))),
                     MatrixScaling(s, s, s)),
      MatrixTranslation(Cell(2) / 1000.0f, Cell(3) / 1000.0f, Cell(4) / 1000.0f));
  d.SetTransform(D3DTS_WORLD, world);
  d.SetRenderState(D3DRS_COLORVERTEX, 0);
  d.SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
  BindTextureByIndex(0, Cell(9), 1);
  // An out-of-range material number is clamped to the nearest table entry, so a material is always
  // chosen.
  SetMaterialUnlessLocked(r.materials[std::clamp(Cell(10), 0, kMaterialCount - 1)]);
  SetBlendMode(Cell(11));
  RunModifierChain();

  // A loaded entry may have no triangles of subset 0; the modifier rows have still run by then.
  if (mesh.triangle_count > 0) {
    d.SetFVF(kMeshVertexFvf);
    d.SetStreamSource(0, mesh.vertices, 0, sizeof(MeshFileVertex));
    d.SetIndices(mesh.indices);
    d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, uint32_t(mesh.vertex_count), 0,
                           uint32_t(mesh.triangle_count));
  }
  // Done even when nothing was drawn, because the world matrix was replaced before the triangle
  // check.
  d.SetTransform(D3DTS_WORLD, r.world_base);
  d.SetFVF(kMeshVertexFvf);
}

}  // namespace mg
