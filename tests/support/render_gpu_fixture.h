// The engine on a drawing device: a headless GL context for the suite, and
// per test a fresh render context (and command table) around a GL device.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commands/catalogue.h"
#include "platform/gpu/gl_backend.h"
#include "platform/gpu/gl_context.h"
#include "render/render_context.h"
#include "support/engine_fixture.h"
#include "support/gpu_fixture.h"

namespace mg::test {

class RenderGpuTest : public EngineTest {
 public:
  static void SetUpTestSuite() { context_ = gpu::GlContext::CreateHeadless(&error_); }
  static void TearDownTestSuite() { context_.reset(); }

 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (!context_) MG_GPU_UNAVAILABLE(error_);
    RecreateRenderContext();
  }
  void TearDown() override {
    ReleaseRenderContext();  // the backend goes while its context lives
    EngineTest::TearDown();
  }
  // A new render context on a new GL device, and the command table again
  // (which drops handlers a test installed).
  void RecreateRenderContext() {
    ReleaseRenderContext();
    ASSERT_TRUE(CreateRenderContext(std::make_unique<gpu::Device>(gpu::MakeGlBackend(*context_))));
    RegisterCommands();
  }
  std::vector<uint8_t> Read(gpu::Surface surface) {
    std::vector<uint8_t> rgba;
    EXPECT_TRUE(RenderDevice().ReadSurface(surface, rgba));
    return rgba;
  }
  // The pixel (x, y) of a surface as 0xRRGGBBAA; 0xDEADBEEF outside it.
  uint32_t Pixel(gpu::Surface surface, uint32_t x, uint32_t y) {
    const std::vector<uint8_t> rgba = Read(surface);
    const size_t i = (size_t(y) * surface.width() + x) * 4;
    if (i + 3 >= rgba.size()) return 0xDEADBEEF;
    return uint32_t(rgba[i]) << 24 | uint32_t(rgba[i + 1]) << 16 | uint32_t(rgba[i + 2]) << 8 |
           rgba[i + 3];
  }

  inline static std::unique_ptr<gpu::GlContext> context_;
  inline static std::string error_;
};

}  // namespace mg::test
