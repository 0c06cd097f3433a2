/*
 * Turns the bytes of a text .x file into flat vertex, index and attribute arrays with Assimp as
 * the parser. The header and text are screened before the importer sees them; then a walk of the
 * node tree lists each placed mesh with its accumulated transform. One pass over that list counts
 * and checks, a second one copies. The output is cleared on entry and filled only after the last
 * check, so a refusal leaves it empty.
 */
#include "platform/mesh_file.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#include <cmath>
#include <cstring>
#include <exception>

#include "platform/file_bytes.h"
#include "platform/x_file_check.h"

namespace mg {

namespace {

// The importer turns .x data right-handed (z negated, v flipped, windings
// reversed); ConvertToLeftHanded does each of those once more, which gives
// back the file's own numbers. Identical corners are shared again, as the
// file's vertex list had them.
constexpr unsigned kImportSteps =
    aiProcess_ConvertToLeftHanded | aiProcess_JoinIdenticalVertices | aiProcess_ValidateDataStructure;

// Bounds only the importer's own text; the prefix put before it comes on top.
constexpr size_t kMaxErrorChars = 100;

// One placement of a mesh. A mesh named by two nodes gives two of these, and its vertices are
// copied for each. The pointer borrows from the importer's scene.
struct Instance {
  const aiMesh* mesh;
  aiMatrix4x4 transform;
};

// Depth first, a node's own meshes before its children's; this order decides how the attributes
// are numbered.
void CollectInstances(const aiScene& scene, const aiNode* node, const aiMatrix4x4& parent,
                      int depth, std::vector<Instance>* out) {
  // Frames nest as deep as the file says; past this it is not a real mesh.
  if (!node || depth > 256) return;
  // Assimp multiplies column vectors, so the parent stands on the left and the node's own
  // transform acts first.
  const aiMatrix4x4 transform = parent * node->mTransformation;
  for (unsigned i = 0; i < node->mNumMeshes; ++i) {
    const unsigned index = node->mMeshes[i];
    // A reference to a mesh that is not there is skipped, not treated as an error.
    if (index < scene.mNumMeshes && scene.mMeshes[index])
      out->push_back({scene.mMeshes[index], transform});
  }
  for (unsigned i = 0; i < node->mNumChildren; ++i)
    CollectInstances(scene, node->mChildren[i], transform, depth + 1, out);
}

// An exact byte comparison: a matrix holding -0 counts as moved, which only sends it through the
// general path.
bool IsIdentity(const aiMatrix4x4& m) {
  const aiMatrix4x4 identity;
  return std::memcmp(&m, &identity, sizeof m) == 0;
}

// The format's 16-byte header: "xof ", version, flavour, float size.
bool CheckHeader(std::span<const uint8_t> bytes, std::string* reason) {
  // The size test comes first so that the reads at offsets 0 and 8 stay inside the bytes.
  if (bytes.size() < 16 || std::memcmp(bytes.data(), "xof ", 4) != 0) {
    *reason = "not a .x mesh";
    return false;
  }
  // Compressed flavours would inflate to a size only the file states; the
  // importer's binary reader follows the file's lengths unchecked.
  if (std::memcmp(bytes.data() + 8, "tzip", 4) == 0 || std::memcmp(bytes.data() + 8, "bzip", 4) == 0) {
    *reason = "unsupported format: compressed .x";
    return false;
  }
  if (std::memcmp(bytes.data() + 8, "bin ", 4) == 0) {
    *reason = "unsupported format: binary .x";
    return false;
  }
  return true;
}

}  // namespace

bool DecodeMeshX(std::span<const uint8_t> bytes, const MeshFileLimits& limits, MeshFile* out,
                 std::string* reason) {
  *out = MeshFile{};
  reason->clear();
  if (!CheckHeader(bytes, reason)) return false;
  std::string refused;
  // A reason that begins with "too large" is passed on as it is, so a mesh over the limits is not
  // reported as a malformed one.
  if (!CheckXText(bytes, limits, &refused)) {
    *reason = refused.rfind("too large", 0) == 0 ? refused : "not a .x mesh: " + refused;
    return false;
  }

  // Owns the scene: it must outlive instances, whose mesh pointers lead into it.
  Assimp::Importer importer;
  const aiScene* scene = nullptr;
  std::string error;
  try {
    // Bytes in memory have no file name, so "x" tells the importer which format to expect.
    scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), kImportSteps, "x");
    if (!scene) error = importer.GetErrorString();
  } catch (const std::exception& e) {
    scene = nullptr;
    error = e.what();
  }
  if (!scene || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !scene->mRootNode) {
    if (error.size() > kMaxErrorChars) error.resize(kMaxErrorChars);
    *reason = error.empty() ? "not a .x mesh" : "not a .x mesh: " + error;
    return false;
  }

  std::vector<Instance> instances;
  CollectInstances(*scene, scene->mRootNode, aiMatrix4x4(), 0, &instances);

  // Count and check everything before taking any memory for it.
  size_t vertex_count = 0, triangle_count = 0;
  // Counts per placement, as the copying pass does, so the reserved sizes match what is pushed.
  for (const Instance& instance : instances) {
    const aiMesh& mesh = *instance.mesh;
    vertex_count += mesh.mNumVertices;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      // A polygon of n corners makes n - 2 triangles, 5 corners giving 3; points and lines make
      // none.
      if (face.mNumIndices >= 3) triangle_count += face.mNumIndices - 2;
      for (unsigned k = 0; k < face.mNumIndices; ++k)
        if (face.mIndices[k] >= mesh.mNumVertices) {
          *reason = "bad vertex index";
          return false;
        }
    }
  }
  if (vertex_count > limits.max_vertices || triangle_count * 3 > limits.max_indices) {
    *reason = "too large (" + std::to_string(vertex_count) + " vertices, " +
              std::to_string(triangle_count) + " triangles)";
    return false;
  }
  if (triangle_count == 0) {
    *reason = "no triangles";
    return false;
  }

  out->vertices.reserve(vertex_count);
  out->indices.reserve(triangle_count * 3);
  out->attributes.reserve(triangle_count);
  std::vector<unsigned> materials_met;
  for (const Instance& instance : instances) {
    const aiMesh& mesh = *instance.mesh;
    const bool moved = !IsIdentity(instance.transform);
    // The inverse transpose keeps normals perpendicular under uneven scaling: with x scaled by 2,
    // (1, 1, 0) becomes (0.5, 1, 0) before renormalising. A singular matrix has no inverse and is
    // used as it is.
    aiMatrix3x3 normal_matrix(instance.transform);
    if (normal_matrix.Determinant() != 0) normal_matrix = normal_matrix.Inverse().Transpose();
    // Face indices count from the mesh's own first vertex; base moves them to its place in the
    // shared array.
    const uint32_t base = uint32_t(out->vertices.size());
    for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
      MeshFileVertex v{};
      const aiVector3D p = moved ? instance.transform * mesh.mVertices[i] : mesh.mVertices[i];
      v.x = p.x;
      v.y = p.y;
      v.z = p.z;
      if (mesh.mNormals) {
        aiVector3D n = mesh.mNormals[i];
        if (moved) {
          n = normal_matrix * n;
          const float length = n.Length();
          // A zero or non-finite length is left alone, since dividing by it would give no unit
          // normal.
          if (length > 0 && std::isfinite(length)) n /= length;
        }
        v.nx = n.x;
        v.ny = n.y;
        v.nz = n.z;
      }
      v.colour = 0xFFFFFFFF;
      // Without texture coordinates u and v keep the zeros from v{}.
      if (mesh.mTextureCoords[0]) {
        v.u = mesh.mTextureCoords[0][i].x;
        v.v = mesh.mTextureCoords[0][i].y;
      }
      out->vertices.push_back(v);
    }
    // Numbers materials by first appearance: material indices 2, 0, 2 give attributes 0, 1, 0.
    uint32_t attribute = 0;
    while (attribute < materials_met.size() && materials_met[attribute] != mesh.mMaterialIndex)
      ++attribute;
    if (attribute == materials_met.size()) materials_met.push_back(mesh.mMaterialIndex);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      // A quad a b c d becomes (a, b, c) and (a, c, d), which keeps its winding. One attribute
      // goes with every three indices.
      for (unsigned k = 2; k < face.mNumIndices; ++k) {
        out->indices.push_back(base + face.mIndices[0]);
        out->indices.push_back(base + face.mIndices[k - 1]);
        out->indices.push_back(base + face.mIndices[k]);
        out->attributes.push_back(attribute);
      }
    }
  }
  return true;
}

bool ReadMeshFile(const std::string& name, const MeshFileLimits& limits, MeshFile* out,
                  std::string* reason) {
  *out = MeshFile{};
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(name, kMaxMeshFileBytes, OverCap::Refuse, &bytes, reason)) return false;
  return DecodeMeshX(bytes, limits, out, reason);
}

}  // namespace mg
