// A headless GL context and a drawing device, made once per test suite.
// Without a context the tests skip, unless MOSSGLADE_REQUIRE_GPU=1 (CI, which
// has Mesa) makes that a failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/device.h"
#include "platform/gpu/gl_backend.h"
#include "platform/gpu/gl_context.h"

namespace mg::test {

inline bool GpuRequired() {
  const char* value = std::getenv("MOSSGLADE_REQUIRE_GPU");
  return value && std::strcmp(value, "1") == 0;
}

// Ends the current test (or SetUp) as skipped, or failed where a GPU is
// required.
#define MG_GPU_UNAVAILABLE(why)                          \
  do {                                                   \
    if (::mg::test::GpuRequired()) {                     \
      GTEST_FAIL() << "no GL context: " << (why);        \
    } else {                                             \
      GTEST_SKIP() << "no GL context: " << (why);        \
    }                                                    \
  } while (0)

class GpuTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    context_ = gpu::GlContext::CreateHeadless(&error_);
    if (context_) device_ = std::make_unique<gpu::Device>(gpu::MakeGlBackend(*context_));
  }
  static void TearDownTestSuite() {
    device_.reset();  // the backend needs its context while it goes
    context_.reset();
  }

 protected:
  void SetUp() override {
    if (!device_) MG_GPU_UNAVAILABLE(error_);
    // Tests share the device: give each the state of a fresh one, and GL
    // the state the backend starts with.
    gl().gl_state().reset();
    device_->ResetState();
  }
  void TearDown() override {
    if (!device_) return;
    for (gpu::Texture* texture : textures_) device_->ReleaseTexture(texture);
    textures_.clear();
  }

  gpu::Device& device() { return *device_; }
  gpu::GlBackend& gl() { return *dynamic_cast<gpu::GlBackend*>(device_->backend()); }

  // A texture released when the test ends.
  gpu::Texture* MakeTexture(const gpu::TextureDesc& desc) {
    gpu::Texture* texture = device_->CreateTexture(desc);
    if (texture) textures_.push_back(texture);
    return texture;
  }
  gpu::Texture* MakeTarget(uint32_t width, uint32_t height,
                           gpu::TextureFormat format = gpu::TextureFormat::A8R8G8B8,
                           uint32_t levels = 1) {
    return MakeTexture({.width = width, .height = height, .levels = levels,
                        .render_target = true, .format = format});
  }
  void ForgetTexture(gpu::Texture* texture) { std::erase(textures_, texture); }

  inline static std::unique_ptr<gpu::GlContext> context_;
  inline static std::unique_ptr<gpu::Device> device_;
  inline static std::string error_;

 private:
  std::vector<gpu::Texture*> textures_;
};

}  // namespace mg::test
