// The .x mesh reader: the text check and the importer behind it, with the
// limits the show's mesh slots have and with tight ones, from memory and
// through the file reader. Whatever loads must be usable as it is.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/fuzz_support.h"
#include "geometry/mesh_slots.h"
#include "platform/mesh_file.h"

namespace {

using mg::fuzz::Check;

bool Decode(std::span<const uint8_t> bytes, const mg::MeshFileLimits& limits, mg::MeshFile* mesh) {
  std::string reason;
  const bool ok = mg::DecodeMeshX(bytes, limits, mesh, &reason);
  if (!ok) {
    Check(!reason.empty());
    return false;
  }
  Check(!mesh->indices.empty() && mesh->indices.size() % 3 == 0);
  Check(mesh->vertices.size() <= limits.max_vertices && mesh->indices.size() <= limits.max_indices);
  Check(mesh->attributes.size() == mesh->indices.size() / 3);
  for (uint32_t index : mesh->indices) Check(index < mesh->vertices.size());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const mg::MeshFileLimits show{.max_vertices = size_t(mg::kMeshSlotVertices),
                                .max_indices = size_t(mg::kMeshSlotIndices)};
  mg::MeshFile mesh;
  const bool decoded = Decode(bytes, show, &mesh);
  mg::MeshFile small;
  const bool fits = Decode(bytes, {.max_vertices = 8, .max_indices = 12}, &small);
  if (fits) Check(decoded && small.indices == mesh.indices);

  static const mg::fuzz::ScratchFile file("in.x");
  file.write(bytes);
  mg::MeshFile from_file;
  std::string reason;
  const bool read = mg::ReadMeshFile(file.path(), show, &from_file, &reason);
  if (size > 0) Check(read == decoded);
  if (read && decoded) Check(from_file.indices == mesh.indices && from_file.vertices.size() == mesh.vertices.size());
  return 0;
}
