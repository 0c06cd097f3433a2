// The background warm-up of the full-screen pass programs: it draws on a
// device and context of its own, so the show's device keeps its state and
// pictures; it stops when the render context goes, even mid-way; and a
// state-only device has none.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "effects/passes.h"
#include "effects/shader_library.h"
#include "support/render_gpu_fixture.h"

namespace mg::test {
namespace {

using namespace gpu;

using ProgramWarmUpGpuTest = RenderGpuTest;

void WaitForSideWork() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (RenderDevice().SideWorkRunning() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST_F(ProgramWarmUpGpuTest, SideWorkDrawsOnADeviceOfItsOwn) {
  Device& d = RenderDevice();
  d.Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1, 0);
  const uint64_t draws = d.draw_count();
  std::atomic<uint32_t> seen{0};
  ASSERT_TRUE(d.StartSideWork([&](Device& side, const std::atomic<bool>&) {
    // Its own back buffer, cleared red: the show's stays as it was.
    side.Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1, 0);
    std::vector<uint8_t> rgba;
    if (side.ReadSurface(Surface{}, rgba) && rgba.size() >= 4)
      seen = uint32_t(rgba[0]) << 24 | uint32_t(rgba[1]) << 16 | uint32_t(rgba[2]) << 8 | rgba[3];
  }));
  // One side worker at a time.
  EXPECT_FALSE(d.StartSideWork([](Device&, const std::atomic<bool>&) {}));
  WaitForSideWork();
  EXPECT_FALSE(d.SideWorkRunning());
  EXPECT_EQ(seen.load(), 0xFF0000FFu);
  EXPECT_EQ(Pixel(Surface{}, 5, 5), 0x204060FFu);
  EXPECT_EQ(d.draw_count(), draws);
  // The show's context is still the current one here: a pass still draws.
  d.SetTexture(0, nullptr);
  d.BeginScene();
  WhiteColourPass();
  d.EndScene();
  EXPECT_EQ(Pixel(Surface{}, 5, 5), 0xFFFFFFFFu);
}

TEST_F(ProgramWarmUpGpuTest, WarmUpStopsWhenTheRenderContextGoes) {
  std::atomic<bool> stopped{false};
  ASSERT_TRUE(RenderDevice().StartSideWork([&](Device&, const std::atomic<bool>& stop) {
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stopped = true;
  }));
  ReleaseRenderContext();  // joins the worker
  EXPECT_TRUE(stopped.load());
  RecreateRenderContext();
  // The warm-up proper runs to its end and leaves the show's device alone.
  if (StartProgramWarmUp()) WaitForSideWork();
  EXPECT_FALSE(RenderDevice().SideWorkRunning());
  EXPECT_EQ(RenderDevice().draw_count(), 0u);
}

TEST(ProgramWarmUpTest, AStateOnlyDeviceHasNoSideWork) {
  Device d;
  EXPECT_FALSE(d.StartSideWork([](Device&, const std::atomic<bool>&) {}));
  EXPECT_FALSE(d.SideWorkRunning());
}

}  // namespace
}  // namespace mg::test
