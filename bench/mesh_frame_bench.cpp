// One frame of 64 lit, textured, fogged meshes of 10,000 triangles each on
// the headless GL device (Mesa llvmpipe here): milliseconds per frame.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <bit>
#include <cmath>
#include <memory>

#include "bench/bench_device.h"
#include "effects/builtin_textures.h"
#include "geometry/mesh_slots.h"
#include "geometry/work_mesh.h"
#include "platform/gpu/d3d_constants.h"
#include "platform/message.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"
#include "shell/shell.h"

namespace {

using namespace mg;

constexpr int kMeshes = 64;
constexpr int kColumns = 50, kRows = 100;  // 2 x 50 x 100 = 10,000 triangles

// A wavy sheet in front of the camera, normals from the shared rule.
void BuildMesh(int n) {
  // WorkMesh() is shared state that every call overwrites, so a mesh has to be drawn or copied
  // into a slot before the next BuildMesh.
  WorkMeshState& m = WorkMesh();
  m.grid_columns = kColumns;
  m.grid_rows = kRows;
  // Meshes tile an 8 x 8 grid, n % 8 across and n / 8 up: n = 27 is column 3, row 3, so ox = -0.5
  // and oy = -0.4. The steps of 0.5 and 0.4 exceed the mesh size of 0.45 x 0.35, which keeps
  // neighbours apart.
  const float ox = float(n % 8) * 0.5f - 2.0f, oy = float(n / 8) * 0.4f - 1.6f;
  // Both bounds are inclusive because 50 x 100 cells need 51 x 101 = 5151 vertices, stored row by
  // row with a stride of 51.
  for (int r = 0; r <= kRows; ++r)
    for (int c = 0; c <= kColumns; ++c) {
      const float x = ox + 0.45f * c / kColumns, y = oy + 0.35f * r / kRows;
      // The three zeros after the position are the normal, filled in by ComputeGridNormals once
      // all positions are written.
      m.vertices[r * (kColumns + 1) + c] =
          MeshVertex{x, y, 3.0f + 0.1f * std::sin(x * 9 + y * 7), 0, 0, 0, 0xFFFFFFFF,
                     float(c) / kColumns, float(r) / kRows};
    }
  m.vertex_count = (kColumns + 1) * (kRows + 1);
  BuildGridIndices();
  m.index_count = 6 * kColumns * kRows;
  m.primitive_count = 2 * kColumns * kRows;
  ComputeGridNormals(NeighbourRule::Open);
}

void SetUpScene() {
  gpu::Device& d = RenderDevice();
  SetProjectionMode(0);
  d.SetRenderState(gpu::D3DRS_CULLMODE, gpu::D3DCULL_NONE);
  d.SetRenderState(gpu::D3DRS_LIGHTING, 1);
  d.SetRenderState(gpu::D3DRS_AMBIENT, 0x00404040);
  d.SetRenderState(gpu::D3DRS_FOGENABLE, 1);
  d.SetRenderState(gpu::D3DRS_FOGTABLEMODE, gpu::D3DFOG_LINEAR);
  const float start = 2.5f, end = 4.0f;
  // Render states are 32-bit integers, so the float's bits are passed unchanged; a numeric
  // conversion would turn 2.5 into 2. With this range a depth of 3 keeps (4 - 3) / (4 - 2.5),
  // about two thirds, of its own colour.
  d.SetRenderState(gpu::D3DRS_FOGSTART, std::bit_cast<uint32_t>(start));
  d.SetRenderState(gpu::D3DRS_FOGEND, std::bit_cast<uint32_t>(end));
  d.SetRenderState(gpu::D3DRS_FOGCOLOR, 0x00203040);
  gpu::Light sun{};
  sun.Type = gpu::D3DLIGHT_DIRECTIONAL;
  sun.Diffuse = {1, 0.9f, 0.8f, 1};
  // The open-rule normals of these grids point along +z: light along -z.
  sun.Direction = {0.3f, -0.5f, -0.8f};
  gpu::Light lamp{};
  lamp.Type = gpu::D3DLIGHT_POINT;
  lamp.Diffuse = {0.4f, 0.4f, 1, 1};
  lamp.Specular = {1, 1, 1, 1};
  lamp.Position = {0, 0, 1};
  lamp.Range = 10;
  // The other attenuation terms stay zero from the initialiser, so this constant term keeps the
  // divisor at 1 and the lamp at full strength throughout its range.
  lamp.Attenuation0 = 1;
  d.SetLight(0, sun);
  d.LightEnable(0, true);
  d.SetLight(1, lamp);
  d.LightEnable(1, true);
  gpu::Material material{};
  material.Diffuse = {0.8f, 0.8f, 0.8f, 1};
  material.Ambient = {1, 1, 1, 1};
  material.Specular = {0.5f, 0.5f, 0.5f, 1};
  material.Power = 20;
  d.SetMaterial(material);
  // Takes diffuse from the material's 0.8 grey instead of the white stored in each vertex.
  d.SetRenderState(gpu::D3DRS_DIFFUSEMATERIALSOURCE, gpu::D3DMCS_MATERIAL);
  d.SetRenderState(gpu::D3DRS_SPECULARENABLE, 1);
  d.SetTexture(0, Builtins().noise);
  d.SetSamplerState(0, gpu::D3DSAMP_MINFILTER, gpu::D3DTEXF_LINEAR);
  d.SetSamplerState(0, gpu::D3DSAMP_MAGFILTER, gpu::D3DTEXF_LINEAR);
  d.SetSamplerState(0, gpu::D3DSAMP_MIPFILTER, gpu::D3DTEXF_LINEAR);
}

// One frame of 64 draws, waited for.
template <typename DrawMesh>
void Frame(DrawMesh&& draw_mesh) {
  gpu::Device& d = RenderDevice();
  d.BeginScene();
  d.Clear(0, nullptr, gpu::D3DCLEAR_TARGET | gpu::D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  for (int n = 0; n < kMeshes; ++n) draw_mesh(n);
  d.EndScene();
  d.Present();
  // GL may queue work and return early; without this wait the loop would time little more than
  // submission.
  glFinish();
}

// Stored meshes: slots 0..63 filled once, each frame draws all 64.
void BM_SixtyFourStoredMeshes(benchmark::State& state) {
  std::unique_ptr<gpu::GlContext> context;
  if (!bench::StartDevice(state, &context)) return;
  for (int n = 0; n < kMeshes; ++n) {
    BuildMesh(n);
    // Copies the work mesh out before the next pass overwrites it, and before the timed loop, so
    // filling slots is not measured.
    FillMeshSlot(n);
  }
  SetUpScene();
  gpu::Device& d = RenderDevice();
  for (auto _ : state)
    Frame([&](int n) {
      d.SetStreamSource(0, MeshSlots().slots[n].vertices, 0, sizeof(MeshVertex));
      d.SetIndices(MeshSlots().slots[n].indices);
      // The vertex and triangle counts must match what BuildMesh produced: 5151 and 10,000.
      d.DrawIndexedPrimitive(gpu::D3DPT_TRIANGLELIST, 0, 0, (kColumns + 1) * (kRows + 1), 0,
                             2 * kColumns * kRows);
    });
  state.SetLabel("milliseconds per frame");
  ReleaseRenderContext();
}

// Generated meshes: each draw copies its work mesh into slot 0 first, as a
// generator row does.
void BM_SixtyFourGeneratedMeshes(benchmark::State& state) {
  std::unique_ptr<gpu::GlContext> context;
  if (!bench::StartDevice(state, &context)) return;
  // All 64 draws repeat this one mesh in the same place, so the pixels covered differ from the
  // tiled stored meshes as well as the copying.
  BuildMesh(27);
  SetUpScene();
  for (auto _ : state) Frame([](int) { DrawWorkMesh(); });
  state.SetLabel("milliseconds per frame");
  ReleaseRenderContext();
}

// Wall time is reported because llvmpipe rasterises on worker threads, which the main thread's CPU
// time would miss.
BENCHMARK(BM_SixtyFourStoredMeshes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SixtyFourGeneratedMeshes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
