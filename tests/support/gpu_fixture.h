// A headless GL context and a drawing device, made once per test suite,
// and helpers for tests that draw (GpuDrawTest).
// Without a context the tests skip, unless MOSSGLADE_REQUIRE_GPU=1 (CI, which
// has Mesa) makes that a failure.
#pragma once

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kit/image_io.h"
#include "platform/gpu/device.h"
#include "platform/gpu/gl_backend.h"
#include "platform/gpu/gl_context.h"
#include "support/gpu_required.h"

namespace mg::test {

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

// The 0x152 layout: position, normal, D3DCOLOR, one 2D coordinate.
struct Vertex {
  float x = 0, y = 0, z = 0;
  float nx = 0, ny = 0, nz = 0;
  uint32_t color = 0xFFFFFFFF;
  float u = 0, v = 0;
};
static_assert(sizeof(Vertex) == 36);

using Rgba = std::array<uint8_t, 4>;

// A render state and its value, for tables of cases.
struct StateValue {
  uint32_t state, value;
};

inline uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// Channels of a probe against 0xRRGGBB, each within tolerance; alpha ignored.
inline ::testing::AssertionResult NearRgb(const Rgba& got, uint32_t want, int tolerance) {
  const int w[3] = {int(want >> 16 & 0xFF), int(want >> 8 & 0xFF), int(want & 0xFF)};
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(got[c]) - w[c]) > tolerance)
      return ::testing::AssertionFailure()
             << "got 0x" << std::hex << (got[0] << 16 | got[1] << 8 | got[2]) << ", want 0x"
             << want << std::dec << " within " << tolerance;
  return ::testing::AssertionSuccess();
}

class GpuDrawTest : public GpuTest {
 protected:
  static constexpr uint32_t kMaxVertices = 4096, kMaxIndices = 16384;

  static void TearDownTestSuite() {
    // The buffers go with the suite's device.
    vertices_ = indices_ = nullptr;
    GpuTest::TearDownTestSuite();
  }

  void SetUp() override {
    GpuTest::SetUp();
    if (IsSkipped() || HasFailure()) return;
    if (!vertices_) {
      vertices_ = device().CreateVertexBuffer(kMaxVertices * sizeof(Vertex));
      indices_ = device().CreateIndexBuffer(kMaxIndices * 4);
    }
    device().SetFVF(gpu::kMeshVertexFvf);
  }

  void TearDown() override {
    // Every draw path must leave GL without an error behind.
    if (device_) {
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    GpuTest::TearDown();
  }

  // A 640 x 480 target, the size the reference cases probe, bound with its
  // whole viewport.
  gpu::Surface UseTarget(uint32_t width = 640, uint32_t height = 480,
                         gpu::TextureFormat format = gpu::TextureFormat::A8R8G8B8) {
    const gpu::Surface target{MakeTarget(width, height, format)};
    EXPECT_EQ(device().SetRenderTarget(0, target), gpu::Result::Ok);
    target_ = target;
    return target;
  }

  void Clear(uint32_t color, float z = 1.0f) {
    ASSERT_EQ(device().Clear(0, nullptr, gpu::D3DCLEAR_TARGET | gpu::D3DCLEAR_ZBUFFER, color,
                             z, 0),
              gpu::Result::Ok);
  }

  void Draw(std::span<const Vertex> vertices, uint32_t type, uint32_t primitives) {
    ASSERT_LE(vertices.size(), kMaxVertices);
    ASSERT_EQ(device().WriteBuffer(vertices_, 0, vertices.data(),
                                   uint32_t(vertices.size_bytes())),
              gpu::Result::Ok);
    ASSERT_EQ(device().SetStreamSource(0, vertices_, 0, sizeof(Vertex)), gpu::Result::Ok);
    ASSERT_EQ(device().BeginScene(), gpu::Result::Ok);
    EXPECT_EQ(device().DrawPrimitive(type, 0, primitives), gpu::Result::Ok);
    ASSERT_EQ(device().EndScene(), gpu::Result::Ok);
  }

  void DrawIndexed(std::span<const Vertex> vertices, std::span<const uint32_t> indices,
                   uint32_t type, uint32_t primitives) {
    ASSERT_EQ(device().WriteBuffer(vertices_, 0, vertices.data(),
                                   uint32_t(vertices.size_bytes())),
              gpu::Result::Ok);
    ASSERT_EQ(device().WriteBuffer(indices_, 0, indices.data(), uint32_t(indices.size_bytes())),
              gpu::Result::Ok);
    ASSERT_EQ(device().SetStreamSource(0, vertices_, 0, sizeof(Vertex)), gpu::Result::Ok);
    ASSERT_EQ(device().SetIndices(indices_), gpu::Result::Ok);
    ASSERT_EQ(device().BeginScene(), gpu::Result::Ok);
    EXPECT_EQ(device().DrawIndexedPrimitive(type, 0, 0, uint32_t(vertices.size()), 0, primitives),
              gpu::Result::Ok);
    ASSERT_EQ(device().EndScene(), gpu::Result::Ok);
  }

  // A clip-space rectangle as an indexed triangle list, clockwise on screen.
  // Corner i of `corner` (top-left, top-right, bottom-right, bottom-left)
  // overrides colour and coordinates when given.
  static std::array<Vertex, 4> Quad(float x0, float y0, float x1, float y1, float z,
                                    uint32_t color = 0xFFFFFFFF) {
    // y0 is the bottom, y1 the top (clip space, y up).
    return {Vertex{x0, y1, z, 0, 0, -1, color, 0, 0}, Vertex{x1, y1, z, 0, 0, -1, color, 1, 0},
            Vertex{x1, y0, z, 0, 0, -1, color, 1, 1}, Vertex{x0, y0, z, 0, 0, -1, color, 0, 1}};
  }
  void DrawQuad(const std::array<Vertex, 4>& quad) {
    static constexpr uint32_t kIndices[] = {0, 1, 2, 2, 3, 0};
    DrawIndexed(quad, kIndices, gpu::D3DPT_TRIANGLELIST, 2);
  }

  // Quadrants of the reference cases, in clip space.
  static std::array<Vertex, 4> BottomLeft(float z, uint32_t color = 0xFFFFFFFF) {
    return Quad(-1, -1, 0, 0, z, color);
  }
  static std::array<Vertex, 4> TopLeft(float z, uint32_t color = 0xFFFFFFFF) {
    return Quad(-1, 0, 0, 1, z, color);
  }
  static std::array<Vertex, 4> BottomRight(float z, uint32_t color = 0xFFFFFFFF) {
    return Quad(0, -1, 1, 0, z, color);
  }
  static std::array<Vertex, 4> TopRight(float z, uint32_t color = 0xFFFFFFFF) {
    return Quad(0, 0, 1, 1, z, color);
  }
  static std::array<Vertex, 4> FullScreen(float z, uint32_t color = 0xFFFFFFFF) {
    return Quad(-1, -1, 1, 1, z, color);
  }

  // A D3DCOLOR as the RGBA floats of a constant register.
  static std::array<float, 4> Unpack(uint32_t color) {
    return {float(color >> 16 & 0xFF) / 255, float(color >> 8 & 0xFF) / 255,
            float(color & 0xFF) / 255, float(color >> 24) / 255};
  }

  std::vector<uint8_t> ReadTarget() {
    std::vector<uint8_t> rgba;
    EXPECT_TRUE(device().ReadSurface(target_, rgba));
    rgba.resize(size_t(target_.width()) * target_.height() * 4);
    return rgba;
  }
  Rgba Probe(const std::vector<uint8_t>& rgba, uint32_t x, uint32_t y) const {
    const size_t i = (size_t(y) * target_.width() + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
  Rgba Probe(uint32_t x, uint32_t y) { return Probe(ReadTarget(), x, y); }

  // With MG_TEST_PNG_DIR set, the target as <dir>/<name>.png, to look at.
  void SavePng(const std::string& name) {
    const char* dir = std::getenv("MG_TEST_PNG_DIR");
    if (!dir) return;
    Image image{int(target_.width()), int(target_.height()), ReadTarget()};
    EXPECT_TRUE(WritePng(std::string(dir) + "/" + name + ".png", image));
  }

  using State = StateValue;
  void Render(std::initializer_list<State> states) {
    for (const State& s : states) Render(s.state, s.value);
  }
  void Render(std::span<const State> states) {
    for (const State& s : states) Render(s.state, s.value);
  }
  void Render(uint32_t state, uint32_t value) {
    ASSERT_EQ(device().SetRenderState(state, value), gpu::Result::Ok);
  }
  void Stage(uint32_t stage, uint32_t type, uint32_t value) {
    ASSERT_EQ(device().SetTextureStageState(stage, type, value), gpu::Result::Ok);
  }
  void Sampler(uint32_t sampler, uint32_t type, uint32_t value) {
    ASSERT_EQ(device().SetSamplerState(sampler, type, value), gpu::Result::Ok);
  }

  // A width x height A8R8G8B8 texture holding texels (0xAARRGGBB), top row
  // first.
  gpu::Texture* MakeTexels(uint32_t width, uint32_t height, std::span<const uint32_t> texels) {
    gpu::Texture* texture = MakeTexture({.width = width, .height = height, .levels = 1});
    EXPECT_EQ(device().WriteTextureLevel(texture, 0, texels.data(), width), gpu::Result::Ok);
    return texture;
  }

  gpu::Surface target_{};
  inline static gpu::Buffer* vertices_ = nullptr;
  inline static gpu::Buffer* indices_ = nullptr;
};

}  // namespace mg::test
