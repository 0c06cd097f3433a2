// The heaviest image commands on the 1024 x 768 back buffer of the headless
// GL device (Mesa llvmpipe here): the two mip blurs (nine taps at a mip
// level, their grabs rebuilding the mip chain) and the many-tap glows and
// sharpen (four blur passes of q taps each, a grab before every pass), one
// frame per iteration run from a sheet. Each command alone, then the five in
// one frame. Milliseconds per frame.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "bench/bench_device.h"
#include "bench/filter_rows.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"

namespace {

using namespace mg;

using Cells = std::initializer_list<std::pair<int, int>>;

struct Row {
  int type;
  Cells cells;
};

const Row kMipBlur{120, {{1, 31}, {2, 1}, {3, 10}, {4, 20}, {5, 50}}};
const Row kMappedMipBlur{121, {{1, 31}, {2, 0}, {3, 0}, {4, 0}, {5, 50}, {6, -1}, {7, 128},
                               {8, 40}, {9, 255}}};
const Row kGlow{75, {{1, 32}, {2, 0}}};
const Row kGlowScaled{90, {{1, 32}, {2, 0}, {3, 5}}};
const Row kSharpen{74, {{1, 32}, {2, 0}, {3, 10}}};
const Row kGlowMostTaps{90, {{1, 255}, {2, 0}, {3, 5}}};
const Row kBlurOneTap{69, {{1, 1}, {2, 0}}};

// A frame: the full viewport with linear sampling, a clear, the rows.
void RunRows(benchmark::State& state, std::initializer_list<Row> rows) {
  std::unique_ptr<gpu::GlContext> context;
  if (!bench::StartDevice(state, &context)) return;
  std::vector<uint8_t> bytes;
  bench::AppendFilterFrameStart(bytes);
  for (const Row& row : rows) bench::AppendRow(bytes, row.type, row.cells);
  bench::AppendRow(bytes, 0, {});
  LoadSheetBytes(bytes);
  for (auto _ : state) {
    RunFrame();
    glFinish();
  }
  state.SetLabel("milliseconds per frame");
  ReleaseRenderContext();
}

void BM_MipBlur(benchmark::State& state) { RunRows(state, {kMipBlur}); }
void BM_MappedMipBlur(benchmark::State& state) { RunRows(state, {kMappedMipBlur}); }
void BM_Glow32Taps(benchmark::State& state) { RunRows(state, {kGlow}); }
void BM_GlowScaled32Taps(benchmark::State& state) { RunRows(state, {kGlowScaled}); }
void BM_Sharpen32Taps(benchmark::State& state) { RunRows(state, {kSharpen}); }
void BM_FiveHeavyCommands(benchmark::State& state) {
  RunRows(state, {kMipBlur, kMappedMipBlur, kGlow, kGlowScaled, kSharpen});
}
// For scale: the most taps a blur pass takes, and four passes of one tap
// (what the grabs and quads cost without the taps).
void BM_GlowScaledMostTaps(benchmark::State& state) { RunRows(state, {kGlowMostTaps}); }
void BM_BlurOneTap(benchmark::State& state) { RunRows(state, {kBlurOneTap}); }

BENCHMARK(BM_MipBlur)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MappedMipBlur)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Glow32Taps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlowScaled32Taps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sharpen32Taps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FiveHeavyCommands)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlowScaledMostTaps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlurOneTap)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
