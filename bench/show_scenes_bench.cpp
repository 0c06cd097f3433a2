// A frame of each scene of the embedded show, as the player draws it on
// the headless GL device (Mesa llvmpipe here): start-up as the player does
// it, the clock stood inside the scene's window, milliseconds per frame
// (glFinish included, so the driver's work counts): the mean as the time,
// and counters median_frame_ms and heaviest_frame_ms.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/gpu/gl_backend.h"
#include "platform/gpu/gl_context.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "shell/shell.h"

namespace {

using namespace mg;

void BM_ShowScene(benchmark::State& state, int64_t tick) {
  std::string error;
  std::unique_ptr<gpu::GlContext> context = gpu::GlContext::CreateHeadless(&error);
  if (!context) {
    state.SkipWithError(("no GL context: " + error).c_str());
    return;
  }
  VirtualClock clock;
  Clock* previous = SetClock(&clock);
  ResetProcessState();
  if (!StartShow(std::make_unique<gpu::Device>(gpu::MakeGlBackend(*context)),
                 MusicOutput{std::make_unique<VirtualAudioDevice>(), /*run_thread=*/false})) {
    state.SkipWithError("the show did not start");
    SetClock(previous);
    return;
  }
  clock.set_ticks(tick);
  RunFrame();  // the clock row sets the time the scene draws with
  glFinish();
  std::vector<double> frame_ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    RunFrame();
    glFinish();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    frame_ms.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
  }
  if (!frame_ms.empty()) {
    std::sort(frame_ms.begin(), frame_ms.end());
    state.counters["median_frame_ms"] = frame_ms[frame_ms.size() / 2];
    state.counters["heaviest_frame_ms"] = frame_ms.back();
  }
  state.SetLabel("milliseconds per frame");
  ResetProcessState();
  SetClock(previous);
}

// Ticks inside the windows of show/show.mgs.
BENCHMARK_CAPTURE(BM_ShowScene, title, int64_t{200})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShowScene, growth, int64_t{800})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShowScene, canopy, int64_t{1600})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShowScene, effects, int64_t{2400})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShowScene, credits, int64_t{3200})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
