// One frame of a displaced terrain: a 520 x 520-vertex grid (the largest a
// mesh slot holds) drawn by DrawStoredMesh through the terrain programs,
// which fetch the height and normal detail per vertex, on the headless GL
// device (Mesa llvmpipe here). Milliseconds per frame.
//
// The work mesh stops at 512 x 512 vertices, so the grid is written into
// the slot's buffers directly from arrays of its own.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/bench_device.h"
#include "effects/builtin_textures.h"
#include "geometry/mesh_slots.h"
#include "geometry/work_mesh.h"
#include "platform/gpu/matrix_math.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"
#include "shell/shell.h"

namespace {

using namespace mg;

constexpr int kSide = 520;  // vertices per side
constexpr int kCells = kSide - 1;
constexpr int kSlot = 1;
constexpr int kHeightSlot = 64, kNormalSlot = 65, kGroundSlot = 66;
constexpr int kMaterial = 1;

// A flat grid over x, z in -2..2 at y = 0, normals up, uv 0..1.
void StoreTerrainGrid() {
  std::vector<MeshVertex> vertices(size_t(kSide) * kSide);
  for (int r = 0; r < kSide; ++r)
    for (int c = 0; c < kSide; ++c) {
      const float u = float(c) / kCells, v = float(r) / kCells;
      vertices[size_t(r) * kSide + c] = MeshVertex{4 * u - 2, 0, 4 * v - 2, 0, 1, 0, 0xFFFFFFFF, u, v};
    }
  std::vector<uint32_t> indices;
  indices.reserve(size_t(kCells) * kCells * 6);
  for (int r = 0; r < kCells; ++r)
    for (int c = 0; c < kCells; ++c) {
      const uint32_t a = uint32_t(r * kSide + c), b = uint32_t((r + 1) * kSide + c);
      for (uint32_t i : {a, a + 1, b + 1, a, b + 1, b}) indices.push_back(i);
    }
  gpu::Device& d = RenderDevice();
  MeshSlot& s = MeshSlots().slots[kSlot];
  d.WriteBuffer(s.vertices, 0, vertices.data(), uint32_t(vertices.size() * sizeof(MeshVertex)));
  d.WriteBuffer(s.indices, 0, indices.data(), uint32_t(indices.size() * 4));
  s.vertex_count = int(vertices.size());
  s.index_count = int(indices.size());
  s.primitive_count = s.index_count / 3;
}

// DrawStoredMesh of the slot with DisplacementShader in its chain, and an
// all-zero animation-rate row after it, so the chain does not end on the
// shader switch (the last row of a chain runs once more after the draw).
void LoadTerrainSheet() {
  std::vector<uint8_t> bytes(4 * kRowStride, 0);
  auto put = [&](int row, int cell, int value) {
    bytes[size_t(row) * kRowStride + 2 * cell] = uint8_t(value & 0xFF);
    bytes[size_t(row) * kRowStride + 2 * cell + 1] = uint8_t((value >> 8) & 0xFF);
  };
  put(0, 0, 99);
  put(0, 1, kSlot);
  put(0, 2, kGroundSlot);
  put(0, 3, kMaterial);
  put(1, 0, 160);
  put(1, 1, 1);
  put(1, 2, kHeightSlot);
  put(1, 3, kNormalSlot);
  put(1, 4, kMaterial);
  put(1, 5, 128);  // height scale about 0.5
  put(2, 0, 34);
  LoadSheetBytes(bytes);  // row 3 is 0: the end of the sheet
}

void SetUpScene() {
  RenderContext& r = Render();
  SetProjectionMode(0);
  r.camera_view = gpu::MatrixMultiply(
      gpu::MatrixLookAtLH({0, 2, -3}, {0, 0, 0}, {0, 1, 0}), gpu::MatrixTranslation(0, 0, 1));
  r.lights[0].Direction = {0.3f, -0.8f, 0.5f};
  r.materials[kMaterial].Ambient = {0.2f, 0.2f, 0.25f, 1};
  r.materials[kMaterial].Diffuse = {0.8f, 0.7f, 0.6f, 1};
  r.texture_slots[kHeightSlot] = Builtins().plasma;
  r.texture_slots[kNormalSlot] = Builtins().noise;
  r.texture_slots[kGroundSlot] = Builtins().noise;
}

void BM_DisplacedTerrain520(benchmark::State& state) {
  std::unique_ptr<gpu::GlContext> context;
  if (!bench::StartDevice(state, &context)) return;
  StoreTerrainGrid();
  SetUpScene();
  LoadTerrainSheet();
  RunFrame();  // links the terrain pairing first
  for (auto _ : state) {
    RenderDevice().Clear(0, nullptr, gpu::D3DCLEAR_TARGET | gpu::D3DCLEAR_ZBUFFER, 0xFF000000,
                         1.0f, 0);
    RunFrame();
    glFinish();
  }
  state.counters["triangles"] = double(kCells) * kCells * 2;
  // How much of the picture the terrain covers, so a frame that draws
  // nothing cannot pass for a fast one.
  std::vector<uint8_t> rgba;
  RenderDevice().ReadSurface(gpu::Surface{}, rgba);
  size_t covered = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) covered += (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0;
  state.counters["covered"] = rgba.empty() ? 0.0 : double(covered) / double(rgba.size() / 4);
  state.SetLabel("milliseconds per frame");
  ReleaseRenderContext();
}

BENCHMARK(BM_DisplacedTerrain520)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
