// RunFrame over a sheet the size of the embedded show (1279 rows) whose rows
// do nothing, on a state-only device: the cost of the interpreter itself,
// the frame's working copy of the sheet included. The goal in
// bench/goals.tsv (under 0.1 ms) is BM_RunFrameEmptyCommands: still rows
// that each go through the animator and the per-command steps.
#include <benchmark/benchmark.h>

#include <vector>

#include "commands/catalogue.h"
#include "platform/message.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"
#include "shell/shell.h"

namespace {

constexpr int kRows = 1279;

void RunFrameOver(benchmark::State& state, int type) {
  mg::ResetProcessState();
  mg::CreateRenderContext(std::make_unique<mg::gpu::Device>());
  mg::RegisterCommands();
  std::vector<uint8_t> sheet(size_t(kRows) * mg::kRowStride, 0);
  for (int row = 0; row + 1 < kRows; ++row) sheet[size_t(row) * mg::kRowStride] = uint8_t(type);
  mg::LoadSheetBytes(sheet);
  for (auto _ : state) mg::RunFrame();
  state.SetLabel("microseconds per frame");
  mg::ResetProcessState();
}

// EmptyCommand rows: given to the animator (the default sine mode with no
// amplitudes: nothing moves) and the per-command steps, as every command
// with a handler is.
void BM_RunFrameEmptyCommands(benchmark::State& state) { RunFrameOver(state, 29); }
// Header rows: no handler, only the dispatch.
void BM_RunFrameHeaders(benchmark::State& state) { RunFrameOver(state, 1); }

BENCHMARK(BM_RunFrameEmptyCommands)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunFrameHeaders)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
