// The engine on a headless GL device for the GPU benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "commands/catalogue.h"
#include "platform/gpu/gl_backend.h"
#include "platform/gpu/gl_context.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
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

}  // namespace mg::bench
