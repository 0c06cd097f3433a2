// The engine on a headless GL device for the GPU benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/catalogue.h"
#include "platform/gpu/gl_backend.h"
#include "platform/gpu/gl_context.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"
#include "shell/shell.h"

namespace mg::bench {

// A fresh render context and command table on a headless GL device; false
// (the benchmark marked skipped) without a context. The caller keeps the
// context alive until it has released the render context.
inline bool StartDevice(benchmark::State& state, std::unique_ptr<gpu::GlContext>* context) {
  std::string error;
  *context = gpu::GlContext::CreateHeadless(&error);
  if (!*context) {
    state.SkipWithError(("no GL context: " + error).c_str());
    return false;
  }
  ResetProcessState();
  CreateRenderContext(std::make_unique<gpu::Device>(gpu::MakeGlBackend(**context)));
  RegisterCommands();
  return true;
}

// Appends one sheet row: the type, then {cell, value} pairs.
inline void AppendRow(std::vector<uint8_t>& bytes, int type,
                      std::initializer_list<std::pair<int, int>> cells) {
  std::vector<uint8_t> r(kRowStride, 0);
  r[0] = uint8_t(type);
  for (auto [cell, value] : cells) {
    r[size_t(2 * cell)] = uint8_t(value & 0xFF);
    r[size_t(2 * cell + 1)] = uint8_t(value >> 8 & 0xFF);
  }
  bytes.insert(bytes.end(), r.begin(), r.end());
}

}  // namespace mg::bench
