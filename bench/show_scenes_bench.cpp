// Frames of each scene of the embedded show, as the player draws them on
// the headless GL device (Mesa llvmpipe here): start-up as the player does
// it, then frames with the clock stood at a few ticks spread over the
// scene's window, milliseconds per frame (glFinish included, so the
// driver's work counts): the mean as the time, and counters
// median_frame_ms and heaviest_frame_ms over all of the scene's frames.
//
// The scenes and their windows are read from the embedded show sheet (its
// windowed CallSection rows above the first Section), so the benchmark
// follows whichever show the binary carries.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/gpu/gl_backend.h"
#include "platform/gpu/gl_context.h"
#include "platform/resources.h"
#include "render/render_context.h"
#include "sheet/command_info.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"
#include "shell/shell.h"

namespace {

using namespace mg;

// Ticks sampled in each window, at the middles of its quarters, and frames
// drawn at each: every sample tick is drawn this often, one tick later each
// round, so that a scene's moving parts are seen at a few nearby times.
constexpr int kSampleTicks = 4;
constexpr int kRoundsPerTick = 6;

struct SceneWindow {
  std::string label;
  int64_t start = 0;
  int64_t length = 0;
};

std::string RowLabel(std::span<const uint8_t> sheet, int row) {
  const size_t begin = size_t(row) * kRowStride + kRowTextOffset;
  const size_t end = std::min(size_t(row + 1) * kRowStride, sheet.size());
  std::string text;
  for (size_t at = begin; at < end && sheet[at] != 0; ++at) text.push_back(char(sheet[at]));
  return text;
}

// The windowed calls of the frame loop in the order the sheet holds them,
// each with the row text of the section it calls (its label).
std::vector<SceneWindow> SceneWindows(std::span<const uint8_t> sheet) {
  const int rows = int(std::min<size_t>(sheet.size() / kRowStride, kSheetRows));
  std::vector<int> section_rows;
  for (int row = 1; row < rows && ImageCell(sheet, row, 0) != kEndOfSheetType; ++row)
    if (ImageCell(sheet, row, 0) == kSectionType) section_rows.push_back(row);
  std::vector<SceneWindow> windows;
  for (int row = 1; row < rows; ++row) {
    const int type = ImageCell(sheet, row, 0);
    if (type == kEndOfSheetType || type == kSectionType) break;
    if (type != kCallSectionType || ImageCell(sheet, row, 2) != 1) continue;
    // Sections are called by their ordinal, from 1.
    const int ordinal = ImageCell(sheet, row, 1);
    if (ordinal < 1 || ordinal > int(section_rows.size())) continue;
    std::string label = RowLabel(sheet, section_rows[size_t(ordinal - 1)]);
    if (label.empty()) label = "section" + std::to_string(ordinal);
    windows.push_back({std::move(label), ImageCell(sheet, row, 3), ImageCell(sheet, row, 5)});
  }
  return windows;
}

// The sample ticks of window `index`. The last window may run on past the
// song's end to hold its picture, so it is sampled over no more than the
// median length of the others.
std::vector<int64_t> SampleTicks(const std::vector<SceneWindow>& windows, size_t index) {
  int64_t span = std::max<int64_t>(windows[index].length, 0);
  if (index + 1 == windows.size() && windows.size() > 1) {
    std::vector<int64_t> others;
    for (size_t i = 0; i + 1 < windows.size(); ++i) others.push_back(windows[i].length);
    std::sort(others.begin(), others.end());
    span = std::min(span, others[others.size() / 2]);
  }
  // The rounds step a tick on from each sample; keep them inside the span.
  span = std::max<int64_t>(span - kRoundsPerTick, 0);
  std::vector<int64_t> ticks;
  for (int k = 0; k < kSampleTicks; ++k)
    ticks.push_back(windows[index].start + span * (2 * k + 1) / (2 * kSampleTicks));
  return ticks;
}

void BM_ShowScene(benchmark::State& state, std::vector<int64_t> ticks) {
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
  // One untimed frame at each sample tick: programs are linked and
  // textures made on first use, which is start-up's cost, not the scene's.
  for (int64_t tick : ticks) {
    clock.set_ticks(tick);
    RunFrame();
  }
  glFinish();
  std::vector<double> frame_ms;
  size_t frame = 0;
  for (auto _ : state) {
    const size_t k = frame % ticks.size();
    clock.set_ticks(ticks[k] + int64_t(frame / ticks.size()));
    ++frame;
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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::vector<SceneWindow> windows = SceneWindows(FindResource(kShowSheetResource));
  if (windows.empty()) {
    std::fprintf(stderr, "the embedded show sheet has no scene windows\n");
    return 1;
  }
  for (size_t i = 0; i < windows.size(); ++i) {
    std::vector<int64_t> ticks = SampleTicks(windows, i);
    benchmark::RegisterBenchmark(("BM_ShowScene/" + windows[i].label).c_str(), BM_ShowScene, ticks)
        ->Iterations(int64_t(ticks.size()) * kRoundsPerTick)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
