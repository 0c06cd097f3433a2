// One frame of ScatterStoredMesh drawing a stored mesh 5,000 times, lit,
// with a material blended per copy: on the headless GL device (Mesa
// llvmpipe here) with a mesh of 1,000 triangles, and of 2 (what one draw
// costs when there is almost nothing to shade), and on a state-only
// device, which leaves the command's own work and the device's validation
// without any GL. Milliseconds per frame and draws per second.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/bench_device.h"
#include "commands/catalogue.h"
#include "effects/builtin_textures.h"
#include "geometry/mesh_slots.h"
#include "geometry/work_mesh.h"
#include "platform/gpu/matrix_math.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"
#include "shell/shell.h"
#include "shell/show_clock.h"

namespace {

using namespace mg;

constexpr int kCopies = 5000;
constexpr int kSlot = 1;
constexpr int kTextureSlot = 64;

// A small bumped tile of 2 x columns x rows triangles stored in the slot.
void StoreTile(int columns, int rows) {
  WorkMeshState& m = WorkMesh();
  m.grid_columns = columns;
  m.grid_rows = rows;
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= columns; ++c) {
      const float u = float(c) / columns, v = float(r) / rows;
      m.vertices[r * (columns + 1) + c] =
          MeshVertex{0.1f * (u - 0.5f), 0.1f * (v - 0.5f), 0.01f * std::sin(u * 9) * std::sin(v * 7),
                     0, 0, 0, 0xFFFFFFFF, u, v};
    }
  m.vertex_count = (columns + 1) * (rows + 1);
  BuildGridIndices();
  m.index_count = 6 * columns * rows;
  m.primitive_count = 2 * columns * rows;
  ComputeGridNormals(NeighbourRule::Open);
  FillMeshSlot(kSlot);
  MeshSlot& s = MeshSlots().slots[kSlot];
  s.vertex_count = m.vertex_count;
  s.primitive_count = m.primitive_count;
  s.index_count = m.index_count;
}

// A sheet of one ScatterStoredMesh row: a 4 x 3 x 2 box drifting slowly,
// every copy spinning, three materials over two colour cycles.
void LoadScatterSheet() {
  std::vector<uint8_t> bytes(2 * kRowStride, 0);
  auto put = [&](int cell, int value) {
    bytes[2 * cell] = uint8_t(value & 0xFF);
    bytes[2 * cell + 1] = uint8_t((value >> 8) & 0xFF);
  };
  put(0, 104);
  put(1, kSlot);
  put(2, kTextureSlot);
  put(3, 1);
  put(4, 0);
  put(5, kCopies);
  put(6, 4000);
  put(7, 3000);
  put(8, 2000);
  put(9, 10);
  put(10, 20);
  put(11, 5);
  put(12, 1);
  put(13, 2);
  put(14, 3);
  put(15, 2);
  put(16, 3);
  put(17, 1);
  LoadSheetBytes(bytes);  // the second row is 0: the end of the sheet
}

void SetUpScene() {
  gpu::Device& d = RenderDevice();
  RenderContext& r = Render();
  SetProjectionMode(0);
  d.SetTransform(gpu::D3DTS_VIEW, gpu::MatrixTranslation(0, 0, 4));
  d.SetRenderState(gpu::D3DRS_LIGHTING, 1);
  d.SetRenderState(gpu::D3DRS_AMBIENT, 0x00404040);
  gpu::Light sun{};
  sun.Type = gpu::D3DLIGHT_DIRECTIONAL;
  sun.Diffuse = {1, 0.9f, 0.8f, 1};
  sun.Direction = {0.3f, -0.5f, 0.8f};
  d.SetLight(0, sun);
  d.LightEnable(0, true);
  for (int m = 1; m <= 3; ++m) {
    r.materials[m].Diffuse = {0.3f * m, 0.8f, 1.0f - 0.3f * m, 1};
    r.materials[m].Ambient = {0.2f, 0.2f, 0.2f, 1};
    r.materials[m].Specular = {1, 1, 1, 1};
    r.materials[m].Power = 10.0f * m;
  }
  r.texture_slots[kTextureSlot] = Builtins().noise;
  d.SetSamplerState(0, gpu::D3DSAMP_MINFILTER, gpu::D3DTEXF_LINEAR);
  d.SetSamplerState(0, gpu::D3DSAMP_MAGFILTER, gpu::D3DTEXF_LINEAR);
}

void Report(benchmark::State& state) {
  state.counters["draws_per_second"] =
      benchmark::Counter(double(kCopies), benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel("milliseconds per frame");
}

// range(0) triangles per copy: 1000 (25 x 20 cells) or 2 (one cell).
void BM_ScatterFiveThousandCopies(benchmark::State& state) {
  std::unique_ptr<gpu::GlContext> context;
  if (!bench::StartDevice(state, &context)) return;
  if (state.range(0) == 2)
    StoreTile(1, 1);
  else
    StoreTile(25, 20);
  SetUpScene();
  LoadScatterSheet();
  ShowClockStateRef().show_clock = 1000;
  RunFrame();  // links the program pairing and grows the buffers first
  for (auto _ : state) {
    RenderDevice().Clear(0, nullptr, gpu::D3DCLEAR_TARGET | gpu::D3DCLEAR_ZBUFFER, 0xFF000000,
                         1.0f, 0);
    RunFrame();
    glFinish();
  }
  Report(state);
  ReleaseRenderContext();
}

// The same frame with no GL behind the device: what the command and the
// device's bookkeeping cost per copy.
void BM_ScatterFiveThousandCopiesStateOnly(benchmark::State& state) {
  ResetProcessState();
  CreateRenderContext(std::make_unique<gpu::Device>());
  RegisterCommands();
  StoreTile(25, 20);
  SetUpScene();
  LoadScatterSheet();
  ShowClockStateRef().show_clock = 1000;
  for (auto _ : state) RunFrame();
  Report(state);
  ReleaseRenderContext();
}

BENCHMARK(BM_ScatterFiveThousandCopies)
    ->ArgName("triangles")
    ->Arg(1000)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ScatterFiveThousandCopiesStateOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
