// First use of each shader-library effect on the headless GL device (Mesa
// llvmpipe here): one frame per effect, each frame a clear, a Copy pass and
// a pass through a pixel program the frame before had not used, then the
// same frames again. Counters:
//   first_use_frame_ms  the slowest frame that used a program for the first
//                       time (its link and llvmpipe's code generation);
//   median_frame_ms     the median of the repeated frames;
//   grabs_without_draw  grabs that copied although the grab texture already
//                       held the picture, over frames of a sheet of filter,
//                       blur, sharpen and displacement commands (which grab
//                       again what they grabbed just before);
//   grabs_skipped       the grabs of those frames that copied nothing;
//   grabs_without_draw_unskipped  the first counter with skipping turned
//                       off (what every grab copying would waste);
//   warm_up_start_ms, warm_up_ms  (after_warm_up) what starting the
//                       background warm-up costs the caller, and how long
//                       it runs.
// The first run of a process uses an empty Mesa shader cache of its own (a
// cold start on a new machine); the second then finds it filled, as every
// later start of the player does.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_device.h"
#include "bench/filter_rows.h"
#include "effects/passes.h"
#include "effects/shader_library.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"
#include "shell/shell.h"

namespace {

using namespace mg;

// A private, empty shader cache for this process, set before the first GL
// context reads it; removed at exit.
struct ShaderCacheDir {
  std::string path;
  ShaderCacheDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "mg-bench-shader-cache-XXXXXX").string();
    if (mkdtemp(pattern.data())) {
      path = pattern;
      setenv("MESA_SHADER_CACHE_DIR", path.c_str(), 1);
    }
  }
  ~ShaderCacheDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};
ShaderCacheDir g_cache_dir;

double Milliseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
      .count();
}

// The pixel programs a full-screen pass can draw with (the terrain pair
// draws meshes, not passes; Copy is in every frame).
std::vector<int> PassPrograms() {
  std::vector<int> out;
  for (int p = 0; p < kShaderCount; ++p)
    if (p != kTerrainVertex && p != kTerrainPixel && p != kPassThroughVertex && p != kCopy)
      out.push_back(p);
  return out;
}

double EffectFrame(int program) {
  gpu::Device& d = RenderDevice();
  const auto start = std::chrono::steady_clock::now();
  d.BeginScene();
  d.Clear(0, nullptr, gpu::D3DCLEAR_TARGET, 0xFF406080, 1.0f, 0);
  for (uint32_t stage = 0; stage < 3; ++stage)
    d.SetTexture(stage, Render().grab[stage == 0 ? 0 : 1]);
  ProgramPass(kCopy, {});
  ProgramPass(program, {0.5, 0.25, 0.5, 1.0});
  d.EndScene();
  d.Present();
  glFinish();
  return Milliseconds(start);
}

// Frames of filter commands that grab, counting the grabs.
void CountGrabs(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  bench::AppendFilterFrameStart(bytes);
  for (int n = 0; n < 3; ++n) bench::AppendGrabbingFilter(bytes, n);
  bench::AppendRow(bytes, 66, {{1, -1}, {2, -1}, {3, 10}});  // displacement through grabs
  bench::AppendRow(bytes, 74, {{1, 3}, {2, 1}, {3, -10}});   // sharpen
  bench::AppendRow(bytes, 0, {});
  LoadSheetBytes(bytes);
  auto count = [](bool skipping) {
    RenderDevice().set_grab_skipping(skipping);
    const gpu::Device::GrabCounts before = RenderDevice().grab_counts();
    constexpr int kFrames = 10;
    for (int frame = 0; frame < kFrames; ++frame) RunFrame();
    glFinish();
    gpu::Device::GrabCounts after = RenderDevice().grab_counts();
    after.without_draw -= before.without_draw;
    after.skipped -= before.skipped;
    return after;
  };
  const gpu::Device::GrabCounts copying = count(false);
  const gpu::Device::GrabCounts skipping = count(true);
  state.counters["grabs_without_draw"] = double(skipping.without_draw);
  state.counters["grabs_skipped"] = double(skipping.skipped);
  state.counters["grabs_without_draw_unskipped"] = double(copying.without_draw);
}

// warm_up: the player's background warm-up, waited for before the first
// effect (a show whose effects come after its first seconds).
void BM_ProgramFirstUse(benchmark::State& state, bool warm_up) {
  std::unique_ptr<gpu::GlContext> context;
  if (!bench::StartDevice(state, &context)) return;
  if (warm_up) {
    const auto start = std::chrono::steady_clock::now();
    if (!StartProgramWarmUp()) state.SkipWithError("no warm-up on this device");
    state.counters["warm_up_start_ms"] = Milliseconds(start);  // what the player waits
    while (RenderDevice().SideWorkRunning())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    state.counters["warm_up_ms"] = Milliseconds(start);
  }
  SetViewportMode(0);
  const std::vector<int> programs = PassPrograms();
  double first_use = 0;
  std::vector<double> repeated;
  for (auto _ : state) {
    EffectFrame(kCopy);  // the device's first frame: storage, framebuffers, the Copy pass
    for (int p : programs) first_use = std::max(first_use, EffectFrame(p));
    for (int p : programs) repeated.push_back(EffectFrame(p));
  }
  std::sort(repeated.begin(), repeated.end());
  state.counters["first_use_frame_ms"] = first_use;
  state.counters["median_frame_ms"] = repeated.empty() ? 0 : repeated[repeated.size() / 2];
  CountGrabs(state);
  state.SetLabel(g_cache_dir.path.empty() ? "the user's shader cache" : "");
  ReleaseRenderContext();
}

// One iteration each: a program is used for the first time only once per
// device. Only the first benchmark a process runs finds the shader cache
// empty: run after_warm_up alone (--benchmark_filter=after_warm_up) for the
// cold start it is meant for; after the others it shows a warm cache.
BENCHMARK_CAPTURE(BM_ProgramFirstUse, cold_shader_cache, false)
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ProgramFirstUse, warm_shader_cache, false)
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ProgramFirstUse, after_warm_up, true)
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
