// Screen grabs that copy only when the grab texture does not already hold
// the picture. One script of grabs and writes runs twice on headless GL,
// with skipping on and with it off: every grab texture level and the back
// buffer must match after every step, and each step skips or copies as
// worked out by hand (a skip is right only when nothing wrote the source or
// the grab texture since the last grab of that rectangle, and the target
// did not change).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "effects/passes.h"
#include "effects/shader_library.h"
#include "support/render_gpu_fixture.h"
#include "support/test_hash.h"

namespace mg::test {
namespace {

using namespace gpu;

std::vector<uint32_t> Noise(uint32_t width, uint32_t height, uint32_t seed) {
  std::vector<uint32_t> argb(size_t(width) * height);
  for (size_t i = 0; i < argb.size(); ++i) argb[i] = Hash(seed * 7919 + uint32_t(i)) | 0xFF000000u;
  return argb;
}

struct Step {
  std::string name;
  std::function<void()> run;  // writes or not, and grabs
  uint64_t copies, skips;     // of the step's grabs, the passes' own included
};

class GrabSkipGpuTest : public RenderGpuTest {
 protected:
  // A 1024 x 768 noise picture onto a surface.
  void PutNoise(Surface target, uint32_t seed) {
    Device& d = RenderDevice();
    if (!source_) source_ = d.CreateTexture({.width = 1024, .height = 768, .levels = 1});
    const std::vector<uint32_t> argb = Noise(1024, 768, seed);
    ASSERT_EQ(d.WriteTextureLevel(source_, 0, argb.data(), 1024), Result::Ok);
    ASSERT_EQ(d.StretchRect(Surface{source_, 0}, nullptr, target, nullptr, D3DTEXF_POINT),
              Result::Ok);
  }
  void Grab(int n) { GrabScreen(n); }
  void InScene(const std::function<void()>& f) {
    RenderDevice().BeginScene();
    f();
    RenderDevice().EndScene();
  }
  void InvertPass() {
    RenderDevice().SetTexture(0, Render().grab[0]);
    ProgramPass(kInvert, {});
  }
  // Hashes of every level the grabs write, of both grab sets, and of the
  // back buffer.
  std::vector<uint32_t> Snapshot() {
    std::vector<uint32_t> out;
    for (const auto& set : Render().grab_sets)
      for (Texture* t : set)
        for (uint32_t level : {0u, 1u, 3u, 8u}) out.push_back(HashBytes(Read(Surface{t, level})));
    out.push_back(HashBytes(Read(Surface{})));
    return out;
  }
  static uint32_t HashBytes(const std::vector<uint8_t>& bytes) {
    uint32_t h = 2166136261u;
    for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
    return h;
  }

  std::vector<Step> Script() {
    // The device and context of the run that calls the script.
    Device* d = &RenderDevice();
    RenderContext* r = &Render();
    return {
        {"first grab", [=, this] { Grab(0); }, 1, 0},
        {"nothing drawn", [=, this] { Grab(0); Grab(0); }, 0, 2},
        // The pass's own grab finds the picture there already; its draw
        // changes the target.
        {"pass", [=, this] { InScene([=, this] { InvertPass(); }); Grab(0); }, 1, 1},
        {"clear", [=, this] { d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1, 0); Grab(0); }, 1, 0},
        {"depth-only clear", [=, this] { d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1, 0); Grab(0); },
         0, 1},
        {"copy into the target", [=, this] { PutNoise(Surface{}, 2); Grab(0); }, 1, 0},
        {"another grab texture", [=, this] { Grab(1); Grab(1); Grab(0); }, 1, 2},
        {"target switched away and back",
         [=, this] {
           d->SetRenderTarget(0, Surface{r->texture_slots[3], 0});
           r->viewport = {0, 0, 512, 512, 0, 1};
           Grab(0);
           d->SetRenderTarget(0, Surface{});
           SetViewportMode(0);
           Grab(0);
           Grab(0);
         },
         2, 1},
        {"grab texture written",
         [=, this] {
           Grab(1);
           d->StretchRect(Surface{source_, 0}, nullptr, Surface{r->grab[0], 0}, nullptr,
                         D3DTEXF_POINT);
           Grab(1);
           Grab(0);
         },
         2, 1},
        {"grab texture drawn as a target",
         [=, this] {
           d->SetRenderTarget(0, Surface{r->grab[1], 0});
           d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1, 0);
           d->SetRenderTarget(0, Surface{});
           Grab(0);
           Grab(1);
         },
         2, 0},
        {"viewport record",
         [=, this] {
           SetViewportMode(1);
           Grab(0);
           Grab(0);
           SetViewportMode(0);
           Grab(0);
         },
         2, 1},
        {"filter", [=, this] { r->grab_filter = D3DTEXF_LINEAR; Grab(0); r->grab_filter = D3DTEXF_NONE; },
         1, 0},
        {"present", [=, this] { d->Present(); Grab(0); }, 1, 0},
        {"upload into a texture target",
         [=, this] {
           d->SetRenderTarget(0, Surface{r->texture_slots[4], 0});
           r->viewport = {0, 0, 512, 512, 0, 1};
           PutNoise(Surface{r->texture_slots[4], 0}, 3);
           Grab(0);
           const std::vector<uint32_t> argb = Noise(512, 512, 4);
           d->WriteTextureLevel(r->texture_slots[4], 0, argb.data(), 512);
           Grab(0);
           Grab(0);
           d->SetRenderTarget(0, Surface{});
           SetViewportMode(0);
         },
         2, 1},
        // Mips: a skipped copy keeps mips made from the same picture, and
        // rebuilds them when something wrote a smaller level since.
        {"mips",
         [=, this] {
           r->grab_mips = true;
           InScene([=, this] { InvertPass(); });
           Grab(0);
           Grab(0);
           d->StretchRect(Surface{source_, 0}, nullptr, Surface{r->grab[0], 3}, nullptr,
                         D3DTEXF_POINT);
           Grab(0);
           r->grab_mips = false;
         },
         // the pass's grab copies (another source than the last grab), its
         // draw makes the next grab copy; the last two skip their copies
         2, 2},
        {"a grab without mips after mips", [=, this] { Grab(0); r->grab_mips = true; Grab(0); },
         0, 2},
        {"mips after a plain copy",
         [=, this] {
           r->grab_mips = false;
           d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
           Grab(0);
           r->grab_mips = true;
           Grab(0);
           r->grab_mips = false;
         },
         1, 1},
        {"the large grab set",
         [=, this] {
           r->grab = r->grab_sets[1];
           Grab(0);
           Grab(0);
           r->grab = r->grab_sets[0];
           Grab(0);
         },
         1, 2},
    };
  }

  // The script's snapshots after every step, with skipping on or off.
  std::vector<std::vector<uint32_t>> RunScript(bool skipping) {
    RecreateRenderContext();
    source_ = nullptr;
    RenderDevice().set_grab_skipping(skipping);
    PutNoise(Surface{}, 1);
    std::vector<std::vector<uint32_t>> snapshots;
    for (const Step& step : Script()) {
      const Device::GrabCounts before = RenderDevice().grab_counts();
      step.run();
      const Device::GrabCounts& after = RenderDevice().grab_counts();
      if (skipping) {
        EXPECT_EQ(after.copied - before.copied, step.copies) << step.name;
        EXPECT_EQ(after.skipped - before.skipped, step.skips) << step.name;
      }
      snapshots.push_back(Snapshot());
    }
    return snapshots;
  }

  Texture* source_ = nullptr;
};

TEST_F(GrabSkipGpuTest, SkippedGrabsLeaveEveryPixelAsACopyWould) {
  const std::vector<std::vector<uint32_t>> skipping = RunScript(true);
  const uint64_t skipped = RenderDevice().grab_counts().skipped;
  EXPECT_EQ(RenderDevice().grab_counts().without_draw, 0u);

  const std::vector<std::vector<uint32_t>> copying = RunScript(false);
  const std::vector<Step> steps = Script();
  ASSERT_EQ(skipping.size(), copying.size());
  for (size_t i = 0; i < skipping.size(); ++i)
    EXPECT_EQ(skipping[i], copying[i]) << "after step " << steps[i].name;
  // Copying all the way, the grabs skipped before count as grabs without a
  // draw; none was skipped.
  EXPECT_EQ(RenderDevice().grab_counts().skipped, 0u);
  EXPECT_EQ(RenderDevice().grab_counts().without_draw, skipped);
}

}  // namespace
}  // namespace mg::test
