// .x mesh files and the mesh file table on a state-only device: the decoded
// box against the numbers the file writes, the limits, and types 116 and 117
// with entries that load, do not load, or are out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "geometry/loaded_meshes.h"
#include "geometry/mesh_slots.h"
#include "platform/gpu/matrix_math.h"
#include "platform/mesh_file.h"
#include "render/render_context.h"
#include "support/engine_fixture.h"
#include "support/scratch_dir.h"
#include "x_cube.h"

namespace mg::test {
namespace {

using namespace gpu;

constexpr int kLoadMeshFile = 116;
constexpr int kDrawLoadedMesh = 117;
constexpr MeshFileLimits kSlotLimits{.max_vertices = size_t(kMeshSlotVertices),
                                     .max_indices = size_t(kMeshSlotIndices)};

MeshFile Decode(const XBox& box, const MeshFileLimits& limits = kSlotLimits) {
  const std::string text = XBoxText(box);
  MeshFile mesh;
  std::string reason;
  EXPECT_TRUE(DecodeMeshX({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, limits,
                          &mesh, &reason))
      << reason;
  return mesh;
}

// The triangles the file's quads make, as fans (0, 1, 2), (0, 2, 3), in face order.
std::vector<std::array<int, 3>> FanCorners(const std::vector<int>& faces) {
  std::vector<std::array<int, 3>> triangles;
  for (int f : faces) {
    const auto& c = kXBoxFaces[f].corners;
    triangles.push_back({c[0], c[1], c[2]});
    triangles.push_back({c[0], c[2], c[3]});
  }
  return triangles;
}

TEST(MeshFile, BoxComesOutAsTheFileWritesIt) {
  const XBox box;
  const MeshFile mesh = Decode(box);
  // One normal per face: each corner of each face is a vertex of its own.
  EXPECT_EQ(mesh.vertices.size(), 24u);
  ASSERT_EQ(mesh.indices.size(), 36u);
  EXPECT_EQ(mesh.attributes, std::vector<uint32_t>(12, 0));
  const auto expected = FanCorners({0, 1, 2, 3, 4, 5});
  for (size_t t = 0; t < 12; ++t)
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE("triangle " + std::to_string(t) + " corner " + std::to_string(k));
      const MeshFileVertex& v = mesh.vertices.at(mesh.indices[3 * t + k]);
      const int corner = expected[t][k];
      const auto p = XBoxCorner(box, corner);
      const auto uv = XBoxUv(corner);
      const auto& n = kXBoxFaces[t / 2].normal;
      // Exact: every number here is exact in binary and each conversion
      // the importer makes is undone by its inverse.
      EXPECT_EQ((std::array<float, 3>{v.x, v.y, v.z}), p);
      EXPECT_EQ((std::array<float, 3>{v.nx, v.ny, v.nz}), n);
      EXPECT_EQ((std::array<float, 2>{v.u, v.v}), uv);
      EXPECT_EQ(v.colour, 0xFFFFFFFFu);
    }
}

TEST(MeshFile, WithoutNormalsTheCornersAreSharedAndNormalsZero) {
  XBox box;
  box.normals = false;
  const MeshFile mesh = Decode(box);
  EXPECT_EQ(mesh.vertices.size(), 8u);
  EXPECT_EQ(mesh.indices.size(), 36u);
  std::set<std::array<float, 3>> corners;
  for (const MeshFileVertex& v : mesh.vertices) {
    EXPECT_EQ(v.nx, 0);
    EXPECT_EQ(v.ny, 0);
    EXPECT_EQ(v.nz, 0);
    corners.insert({v.x, v.y, v.z});
  }
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(corners.count(XBoxCorner(box, i))) << "corner " << i;
}

TEST(MeshFile, NestedFramesApplyInnerThenOuter) {
  XBox box;
  box.frames = true;
  const MeshFile mesh = Decode(box);
  ASSERT_EQ(mesh.indices.size(), 36u);
  const auto expected = FanCorners({0, 1, 2, 3, 4, 5});
  for (size_t t = 0; t < 12; ++t)
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE("triangle " + std::to_string(t) + " corner " + std::to_string(k));
      const MeshFileVertex& v = mesh.vertices.at(mesh.indices[3 * t + k]);
      const auto p = XBoxCorner(box, expected[t][k]);
      const auto& n = kXBoxFaces[t / 2].normal;
      // Inner: (x, y, z) -> (z, y, -x); outer: + (1, 2, 3). Normals turn only.
      EXPECT_NEAR(v.x, p[2] + 1, 1e-6);
      EXPECT_NEAR(v.y, p[1] + 2, 1e-6);
      EXPECT_NEAR(v.z, -p[0] + 3, 1e-6);
      EXPECT_NEAR(v.nx, n[2], 1e-6);
      EXPECT_NEAR(v.ny, n[1], 1e-6);
      EXPECT_NEAR(v.nz, -n[0], 1e-6);
    }
}

TEST(MeshFile, AttributeZeroIsTheFirstMaterialsFaces) {
  XBox box;
  box.materials = true;
  const MeshFile mesh = Decode(box);
  ASSERT_EQ(mesh.attributes.size(), 12u);
  // Faces 1, 2, 4, 5 use the first material, faces 0 and 3 the second.
  std::vector<std::array<int, 3>> first;
  for (size_t t = 0; t < 12; ++t) {
    if (mesh.attributes[t] != 0) {
      EXPECT_EQ(mesh.attributes[t], 1u);
      continue;
    }
    std::array<int, 3> corners{};
    for (int k = 0; k < 3; ++k) {
      const MeshFileVertex& v = mesh.vertices.at(mesh.indices[3 * t + k]);
      for (int i = 0; i < 8; ++i)
        if (XBoxCorner(box, i) == std::array<float, 3>{v.x, v.y, v.z}) corners[k] = i;
    }
    first.push_back(corners);
  }
  EXPECT_EQ(first, FanCorners({1, 2, 4, 5}));
}

// The box with one piece of its text replaced.
std::string Patched(const XBox& box, const std::string& from, const std::string& to) {
  std::string text = XBoxText(box);
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(MeshFile, RefusesWhatIsNotAMeshOrDoesNotFit) {
  struct Case { const char* what; std::string bytes; MeshFileLimits limits; const char* reason; };
  const std::string good = XBoxText({});
  XBox with_materials;
  with_materials.materials = true;
  const std::string weights =
      " SkinWeights { \"bone\"; 1; 8; 1.0; 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,"
      "0.0,0.0,0.0,1.0;; }\n MeshNormals";
  const Case cases[] = {
      // The mesh as the importer makes it (a vertex per distinct corner) is over.
      {"too many vertices", good, {23, 1000}, "too large (24 vertices, 12 triangles)"},
      // The file's own counts are over: refused before the importer runs.
      {"too many indices", good, {1000, 35}, "too large (12 triangles)"},
      {"vertex count over", Patched({}, " 8;\n", " 400000000;\n"), kSlotLimits,
       "too large (400000000 vertices)"},
      {"no header", "Mesh Box { 0; 0; }", kSlotLimits, "not a .x mesh"},
      {"compressed", "xof 0303tzip0032" + std::string(40, '\0'), kSlotLimits,
       "unsupported format: compressed .x"},
      {"binary", "xof 0303bin 0032" + std::string(40, '\0'), kSlotLimits, "unsupported format: binary .x"},
      // Each of these sent the importer outside its arrays.
      {"face index = vertex count", Patched({}, " 4;0,2,3,1;,", " 4;0,2,3,8;,"), kSlotLimits,
       "not a .x mesh: bad vertex index"},
      {"normal index past the normals", Patched({}, "  4;0,0,0,0;,", "  4;0,0,0,6;,"), kSlotLimits,
       "not a .x mesh: bad normal index"},
      {"skin weight past the vertices", Patched({}, " MeshNormals", weights), kSlotLimits,
       "not a .x mesh: bad weight vertex"},
      {"material list without materials",
       Patched(with_materials, "  Material First", " }\n Unknown { Material First"), kSlotLimits,
       "not a .x mesh: material list without materials"},
      {"material list for no faces", Patched({}, " 6;\n 4;0", " 0;\n MeshMaterialList { 1; 1; 0;; { M } }\n 4;0"),
       kSlotLimits, "not a .x mesh: material indices do not match faces"},
      {"two material lists", Patched(with_materials, " MeshMaterialList", " MeshMaterialList { 1; 1; 0;; { M } }\n MeshMaterialList"),
       kSlotLimits, "not a .x mesh: two material lists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshFile mesh;
    std::string reason;
    EXPECT_FALSE(DecodeMeshX({reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()},
                             c.limits, &mesh, &reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_TRUE(mesh.vertices.empty());
  }
  // Exactly at the limits it loads.
  MeshFile mesh;
  std::string reason;
  EXPECT_TRUE(DecodeMeshX({reinterpret_cast<const uint8_t*>(good.data()), good.size()}, {24, 36},
                          &mesh, &reason))
      << reason;
}

class LoadedMeshesTest : public EngineTest {
 protected:
  ScratchDir dir_;
};

TEST_F(LoadedMeshesTest, LoadFillsTheEntryWithSubsetZero) {
  XBox box;
  box.materials = true;
  ScratchDir::Write("box.x", XBoxText(box));
  RunRow(kLoadMeshFile, {{1, 99}}, "box.x");
  const LoadedMesh& mesh = LoadedMeshes().entries[99];
  EXPECT_TRUE(mesh.loaded);
  EXPECT_EQ(mesh.vertex_count, 24);
  EXPECT_EQ(mesh.triangle_count, 8);  // four quads of the first material
  EXPECT_NE(mesh.vertices, nullptr);
  EXPECT_NE(mesh.indices, nullptr);
  EXPECT_TRUE(sink_.notices.empty());

  // The buffers go with the device: a new context starts with an empty table.
  ReleaseRenderContext();
  EXPECT_FALSE(LoadedMeshes().entries[99].loaded);
  EXPECT_EQ(LoadedMeshes().entries[99].vertices, nullptr);
  ASSERT_TRUE(CreateRenderContext(std::make_unique<gpu::Device>()));
}

TEST_F(LoadedMeshesTest, FileThatDoesNotLoadEmptiesTheEntryAndSaysSoOnce) {
  ScratchDir::Write("box.x", XBoxText({}));
  ScratchDir::Write("empty.x", std::string());
  std::string cut = XBoxText({});
  cut.resize(cut.size() / 2);
  ScratchDir::Write("cut.x", cut);
  struct Case { const char* name; const char* notice_start; };
  const Case cases[] = {
      {"nofile.x", "cannot load nofile.x (no such file)"},
      {"empty.x", "cannot load empty.x (empty file)"},
      {"cut.x", "cannot load cut.x (not a .x mesh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunRow(kLoadMeshFile, {{1, 7}}, "box.x");
    ASSERT_TRUE(LoadedMeshes().entries[7].loaded);
    sink_.notices.clear();
    RunRow(kLoadMeshFile, {{1, 7}}, c.name);
    EXPECT_FALSE(LoadedMeshes().entries[7].loaded);
    ASSERT_EQ(sink_.notices.size(), 1u);
    EXPECT_EQ(sink_.notices[0].caption, "file");
    EXPECT_EQ(sink_.notices[0].text.rfind(c.notice_start, 0), 0u) << sink_.notices[0].text;
  }
  EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(LoadedMeshesTest, EntriesOutOfRangeOrEmptyDoNothing) {
  ScratchDir::Write("box.x", XBoxText({}));
  for (int entry : {-1, 100, 32767}) {
    SCOPED_TRACE(entry);
    RunRow(kLoadMeshFile, {{1, entry}}, "box.x");
    const uint64_t draws = RenderDevice().draw_count();
    RunRow(kDrawLoadedMesh, {{1, entry}, {5, 10000}});
    EXPECT_EQ(RenderDevice().draw_count(), draws);
  }
  for (const LoadedMesh& mesh : LoadedMeshes().entries) EXPECT_FALSE(mesh.loaded);
  // An empty entry: not even the world transform changes.
  const Matrix before = MatrixTranslation(4, 5, 6);
  RenderDevice().SetTransform(D3DTS_WORLD, before);
  const uint64_t draws = RenderDevice().draw_count();
  RunRow(kDrawLoadedMesh, {{1, 3}, {2, 5000}, {5, 10000}});
  EXPECT_EQ(RenderDevice().draw_count(), draws);
  EXPECT_EQ(device_state().world, before);
  EXPECT_TRUE(sink_.notices.empty());
}

TEST_F(LoadedMeshesTest, DrawSetsTheTransformAndStatesAroundOneDraw) {
  ScratchDir::Write("box.x", XBoxText({}));
  RunRow(kLoadMeshFile, {{1, 4}}, "box.x");
  ASSERT_TRUE(LoadedMeshes().entries[4].loaded);
  Render().materials[255].Diffuse = {0.5f, 0.25f, 1, 1};
  Render().world_base = MatrixTranslation(0, 0, 9);

  // A Modifier row after the draw row sees the states the draw uses (on its
  // first run: the interpreter runs a chain's last row once more after it).
  constexpr int kProbe = 178;
  static Matrix seen_world;
  static int probe_runs;
  Interpreter().table[kProbe] = {CommandKind::Modifier, [] {
    if (probe_runs++ == 0) seen_world = RenderDevice().state().world;
  }};

  // Scale cell 5 / 10000 = 2, translation (1, 2, 3); one quarter turn each.
  // Rotation rows in the row-vector convention:
  //   yaw (y):   (0, 0, -1), (0, 1, 0), (1, 0, 0)
  //   pitch (x): (1, 0, 0), (0, 0, 1), (0, -1, 0)
  //   roll (z):  (0, 1, 0), (-1, 0, 0), (0, 0, 1)
  struct Case { const char* what; int yaw, pitch, roll; std::array<std::array<float, 3>, 3> rows; };
  const Case cases[] = {
      {"yaw", 900, 0, 0, {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}}},
      {"pitch", 0, 900, 0, {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}}},
      {"roll", 0, 0, 900, {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SheetBuilder sheet;
    sheet.row(kDrawLoadedMesh, {{1, 4}, {2, 1000}, {3, 2000}, {4, 3000}, {5, 20000}, {6, c.yaw},
                                {7, c.pitch}, {8, c.roll}, {9, 1}, {10, 300}, {11, 7}});
    sheet.row(kProbe);
    sheet.row(0);
    Load(sheet);
    const uint64_t draws = RenderDevice().draw_count();
    probe_runs = 0;
    RunFrame();
    EXPECT_EQ(RenderDevice().draw_count(), draws + 1);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(seen_world.m[i][j], 2 * c.rows[i][j], 1e-6) << i << j;
    EXPECT_NEAR(seen_world.m[3][0], 1, 1e-6);
    EXPECT_NEAR(seen_world.m[3][1], 2, 1e-6);
    EXPECT_NEAR(seen_world.m[3][2], 3, 1e-6);
    EXPECT_EQ(seen_world.m[3][3], 1);

    const DeviceState& s = device_state();
    EXPECT_EQ(s.world, Render().world_base);  // put back after the draw
    EXPECT_EQ(s.fvf, kMeshVertexFvf);
    EXPECT_EQ(s.render[D3DRS_COLORVERTEX], 0u);
    EXPECT_EQ(s.render[D3DRS_AMBIENTMATERIALSOURCE], D3DMCS_MATERIAL);
    EXPECT_EQ(s.material, Render().materials[255]);  // cell 10 = 300 held to the last
    EXPECT_EQ(s.textures[0], Render().texture_slots[1]);
    EXPECT_EQ(Render().blend_mode, 7);
    EXPECT_EQ(s.stream, LoadedMeshes().entries[4].vertices);
    EXPECT_EQ(s.stream_stride, 36u);
    EXPECT_EQ(s.indices, LoadedMeshes().entries[4].indices);
  }
}

}  // namespace
}  // namespace mg::test
