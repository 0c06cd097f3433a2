// .x mesh files (the text flavour) read into 36-byte vertices (position,
// normal, colour, uv) and triangle indices, the file's frames collapsed into
// one mesh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mg {

// The layout of the vertices the meshes are drawn from (format 0x152).
struct MeshFileVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(MeshFileVertex) == 36, "the device reads 36-byte vertices");

struct MeshFile {
  std::vector<MeshFileVertex> vertices;
  std::vector<uint32_t> indices;     // three per triangle
  std::vector<uint32_t> attributes;  // one per triangle; 0 = the first material's
};

// What the caller can hold: larger meshes are refused.
struct MeshFileLimits {
  size_t max_vertices = 0;
  size_t max_indices = 0;
};

// The largest file read.
constexpr size_t kMaxMeshFileBytes = size_t(128) << 20;

// Positions, normals and uvs come out as the file writes them, in its own
// left-handed frame, each frame's transform applied (normals by its inverse
// transpose, renormalised); a mesh without normals gets (0, 0, 0). Polygons
// become fans (0, i, i + 1). Every vertex is white. Attribute k belongs to
// the k-th material met in frame order; a file without materials has only
// attribute 0. False with a short reason when the bytes are not a mesh we
// read or it exceeds the limits; binary and compressed files, and text the
// importer could not read safely (x_file_check.h), are refused.
bool DecodeMeshX(std::span<const uint8_t> bytes, const MeshFileLimits& limits, MeshFile* out,
                 std::string* reason);

// Reads and decodes a file (see ReadFileBytes for the reasons it gives).
bool ReadMeshFile(const std::string& name, const MeshFileLimits& limits, MeshFile* out,
                  std::string* reason);

}  // namespace mg
