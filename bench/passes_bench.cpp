// One frame of ten full-screen passes over the 1024 x 768 back buffer on
// the headless GL device (Mesa llvmpipe here): each pass grabs the viewport
// into the 512 x 512 GrabTexture 0 and draws the quad through a pixel
// program. Milliseconds per frame.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <string>

#include "bench/bench_device.h"
#include "bench/filter_rows.h"
#include "effects/passes.h"
#include "effects/shader_library.h"
#include "platform/gpu/d3d_constants.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"
#include "shell/shell.h"

namespace {

using namespace mg;

constexpr int kPasses = 10;

// The passes called directly, alternating a copy, an inversion and a tint.
void BM_TenFullScreenPasses(benchmark::State& state) {
  std::unique_ptr<gpu::GlContext> context;
  if (!bench::StartDevice(state, &context)) return;
  gpu::Device& d = RenderDevice();
  SetViewportMode(0);
  d.SetSamplerState(0, gpu::D3DSAMP_MINFILTER, gpu::D3DTEXF_LINEAR);
  d.SetSamplerState(0, gpu::D3DSAMP_MAGFILTER, gpu::D3DTEXF_LINEAR);
  const int programs[3] = {kCopy, kInvert, kTint};
  const float tint[4][4] = {{0.9f}, {0.8f}, {1.0f}, {1.0f}};
  for (uint32_t r = 0; r < 4; ++r) d.SetPixelShaderConstantF(r, tint[r], 1);
  for (auto _ : state) {
    d.BeginScene();
    d.Clear(0, nullptr, gpu::D3DCLEAR_TARGET, 0xFF406080, 1.0f, 0);
    for (int n = 0; n < kPasses; ++n) {
      d.SetTexture(0, Render().grab[0]);
      d.SetVertexShader(ShaderLibrary()[kPassThroughVertex]);
      d.SetPixelShader(ShaderLibrary()[programs[n % 3]]);
      FullScreenPass();
    }
    d.SetPixelShader(nullptr);
    d.SetVertexShader(nullptr);
    d.EndScene();
    d.Present();
    glFinish();
  }
  state.SetLabel("milliseconds per frame");
  ReleaseRenderContext();
}

// The same count of passes as a show runs them: a sheet of ten filter
// commands, one frame per iteration.
void BM_TenFilterCommandsFromASheet(benchmark::State& state) {
  std::unique_ptr<gpu::GlContext> context;
  if (!bench::StartDevice(state, &context)) return;
  std::vector<uint8_t> bytes;
  bench::AppendFilterFrameStart(bytes);
  for (int n = 0; n < kPasses; ++n) bench::AppendGrabbingFilter(bytes, n);
  bench::AppendRow(bytes, 0, {});
  LoadSheetBytes(bytes);
  for (auto _ : state) {
    RunFrame();
    glFinish();
  }
  state.SetLabel("milliseconds per frame");
  ReleaseRenderContext();
}

BENCHMARK(BM_TenFullScreenPasses)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TenFilterCommandsFromASheet)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
