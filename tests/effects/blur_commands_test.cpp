// The displacement, blur and mip-blur commands on a recording device: which
// program each pass binds, the registers its cells reach (x components, the
// tap count in the integer register), the textures on each stage, the grabs
// with their filter before each pass, and the states each command puts
// back. Blurs compound, so the order of passes and grabs is checked too.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/blur_commands.h"
#include "effects/shader_library.h"
#include "support/engine_fixture.h"
#include "support/null_backend.h"

namespace mg::test {
namespace {

using namespace gpu;

// A draw with the state a pixel program sees, or a copy between surfaces.
struct Event {
  bool draw = false;
  // draws
  Program* pixel_program = nullptr;
  Program* vertex_program = nullptr;
  std::array<float, 9> c{};
  int32_t q = 0;
  std::array<Texture*, 3> textures{};
  uint32_t mip_filter = 0;  // sampler 0
  uint32_t blend_enable = 0, blend_op = 0;
  // copies
  Surface src, dst;
  uint32_t filter = 0;
};

class RecordingBackend final : public NullBackend {
 public:
  explicit RecordingBackend(std::vector<Event>* events) : events_(events) {}
  bool stretch_rect(Surface src, const Rect&, Surface dst, const Rect&, uint32_t filter) override {
    Event e;
    e.src = src;
    e.dst = dst;
    e.filter = filter;
    events_->push_back(e);
    return true;
  }
  void draw(const DeviceState& s, const DrawCall&) override {
    Event e;
    e.draw = true;
    e.pixel_program = s.pixel_program;
    e.vertex_program = s.vertex_program;
    for (size_t r = 0; r < e.c.size(); ++r) e.c[r] = s.pixel_constants[r][0];
    e.q = s.int_constant[0];
    for (size_t t = 0; t < 3; ++t) e.textures[t] = s.textures[t];
    e.mip_filter = s.sampler[0][D3DSAMP_MIPFILTER];
    e.blend_enable = s.render[D3DRS_ALPHABLENDENABLE];
    e.blend_op = s.render[D3DRS_BLENDOP];
    events_->push_back(e);
  }

 private:
  std::vector<Event>* events_;
};

constexpr float kPrimed = -777;

class BlurCommandsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ReleaseRenderContext();
    ASSERT_TRUE(CreateRenderContext(
        std::make_unique<Device>(std::make_unique<RecordingBackend>(&events_))));
    // Every grab a command asks for reaches the backend, repeats included.
    RenderDevice().set_grab_skipping(false);
  }
  // One frame of one row; registers primed with a value no cell gives.
  void Run(int type, std::vector<std::pair<int, int>> cells) {
    const float primed[4] = {kPrimed, 0, 0, 0};
    for (uint32_t r = 0; r < 10; ++r) RenderDevice().SetPixelShaderConstantF(r, primed, 1);
    SheetBuilder sheet;
    sheet.row(type);
    sheet.row(0);
    std::vector<uint8_t> bytes = sheet.bytes();
    for (auto [cell, value] : cells) {
      bytes[size_t(2 * cell)] = uint8_t(value & 0xFF);
      bytes[size_t(2 * cell + 1)] = uint8_t(value >> 8 & 0xFF);
    }
    LoadSheetBytes(bytes);
    events_.clear();
    RunFrame();
  }
  std::vector<Event> Draws() const {
    std::vector<Event> out;
    for (const Event& e : events_)
      if (e.draw) out.push_back(e);
    return out;
  }
  // Copies from the render target into the top level of a grab texture
  // (mip rebuilds copy between a grab's own levels and are left out).
  std::vector<Event> Grabs() const {
    std::vector<Event> out;
    for (const Event& e : events_)
      if (!e.draw && e.src.texture == nullptr) out.push_back(e);
    return out;
  }
  static Program* P(int n) { return ShaderLibrary()[n]; }
  Texture* Slot(int n) { return Render().texture_slots[size_t(n)]; }
  Texture* Grab(int n) { return Render().grab[size_t(n)]; }
  void ExpectUnbound() {
    EXPECT_EQ(device_state().pixel_program, nullptr);
    EXPECT_EQ(device_state().vertex_program, nullptr);
  }

  std::vector<Event> events_;
};

// --- displacement ---------------------------------------------------------

TEST_F(BlurCommandsTest, DisplacementCellsReachTheirRegistersAndTexturesTheirStages) {
  struct Case {
    int type;
    std::vector<std::pair<int, int>> cells;
    int program;
    std::vector<float> c;
  };
  const std::vector<Case> cases = {
      {66, {{1, 10}, {2, 11}, {3, 256}, {4, -64}}, kDisplace, {0.5f, -0.125f}},
      {91, {{1, 10}, {2, 11}, {3, 512}, {4, 32}, {5, 250}, {6, -1500}},
       kDisplaceOffset, {1, 0.0625f, 0.25f, -1.5f}},
      // cells 4 and 5 reach c1 and c2, which the program does not read
      {86, {{1, 10}, {2, 11}, {3, 1024}, {4, 128}, {5, -512}}, kSwirlDisplace, {2, 0.25f, -1}},
      {67, {{1, 10}, {2, 11}, {3, 16}, {4, 32}, {5, -48}, {6, 64}, {7, 80}, {8, 5120}},
       kChromaticDisplace, {0.03125f, 0.0625f, -0.09375f, 0.125f, 0.15625f, 10}},
      {68, {{1, 10}, {2, 11}, {3, 128}, {4, -256}, {5, 384}}, kChromaticZoom,
       {0.25f, -0.5f, 0.75f}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("type " + std::to_string(k.type));
    Run(k.type, k.cells);
    const std::vector<Event> draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    const Event& d = draws[0];
    EXPECT_EQ(d.pixel_program, P(k.program));
    EXPECT_EQ(d.vertex_program, P(kPassThroughVertex));
    for (size_t r = 0; r < k.c.size(); ++r) EXPECT_FLOAT_EQ(d.c[r], k.c[r]) << "c" << r;
    EXPECT_EQ(d.c[k.c.size()], kPrimed) << "one register too many";
    EXPECT_EQ(d.textures[0], Slot(10));
    EXPECT_EQ(d.textures[1], Slot(11));
    // Only the pass's own grab.
    ASSERT_EQ(Grabs().size(), 1u);
    EXPECT_EQ(Grabs()[0].dst.texture, Grab(0));
    ExpectUnbound();
  }
}

TEST_F(BlurCommandsTest, DisplacementTextureIndicesGrabOrBindThroughTheIndex) {
  // -1 on stage 0 grabs into GrabTexture 0, on stage 1 into GrabTexture 1,
  // each before the pass's own grab.
  Run(66, {{1, -1}, {2, -1}, {3, 10}});
  std::vector<Event> grabs = Grabs();
  ASSERT_EQ(grabs.size(), 3u);
  EXPECT_EQ(grabs[0].dst.texture, Grab(0));
  EXPECT_EQ(grabs[1].dst.texture, Grab(1));
  EXPECT_EQ(grabs[2].dst.texture, Grab(0));
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].textures[0], Grab(0));
  EXPECT_EQ(Draws()[0].textures[1], Grab(1));

  Run(67, {{1, -2}, {2, -3}});
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].textures[0], Render().font_texture);
  EXPECT_EQ(Draws()[0].textures[1], RenderDevice().depth_texture());

  // Refused indices leave what was bound; the pass still runs.
  RenderDevice().SetTexture(0, Slot(3));
  RenderDevice().SetTexture(1, Slot(4));
  Run(68, {{1, 256}, {2, -4}});
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].textures[0], Slot(3));
  EXPECT_EQ(Draws()[0].textures[1], Slot(4));
}

// --- blurs --------------------------------------------------------------

TEST_F(BlurCommandsTest, BlurRunsVerticalThenHorizontalPassesEachAfterALinearGrab) {
  struct Case {
    std::string what;
    int taps, direction;
    bool square;  // viewport mode 1
    std::vector<int> programs;
    int q;
    float px;
  };
  const std::vector<Case> cases = {
      {"both", 3, 0, false, {kBlurPlusV, kBlurMinusV, kBlurPlusU, kBlurMinusU}, 3, 1024},
      {"horizontal", 7, 1, false, {kBlurPlusU, kBlurMinusU}, 7, 1024},
      {"vertical", 1, 2, false, {kBlurPlusV, kBlurMinusV}, 1, 1024},
      {"square viewport", 4, 0, true, {kBlurPlusV, kBlurMinusV, kBlurPlusU, kBlurMinusU}, 4, 512},
      {"unknown direction", 5, 3, false, {}, 5, 1024},
      {"negative direction", 5, -1, false, {}, 5, 1024},
      {"taps bounded", 30000, 1, false, {kBlurPlusU, kBlurMinusU}, kMaxBlurTaps, 1024},
      {"most taps", kMaxBlurTaps, 2, false, {kBlurPlusV, kBlurMinusV}, kMaxBlurTaps, 1024},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetViewportMode(k.square ? 1 : 0);
    Run(69, {{1, k.taps}, {2, k.direction}});
    const std::vector<Event> draws = Draws();
    ASSERT_EQ(draws.size(), k.programs.size());
    for (size_t i = 0; i < draws.size(); ++i) {
      EXPECT_EQ(draws[i].pixel_program, P(k.programs[i])) << "pass " << i;
      EXPECT_EQ(draws[i].vertex_program, P(kPassThroughVertex));
      EXPECT_EQ(draws[i].q, k.q);
      EXPECT_EQ(draws[i].c[1], k.px);
      EXPECT_EQ(draws[i].textures[0], Grab(0));
    }
    // A grab into GrabTexture 0 right before every pass, filtered linearly.
    size_t pass = 0;
    for (size_t i = 0; i < events_.size(); ++i) {
      if (!events_[i].draw) continue;
      ASSERT_GT(i, 0u);
      EXPECT_FALSE(events_[i - 1].draw);
      EXPECT_EQ(events_[i - 1].dst.texture, Grab(0)) << "pass " << pass;
      EXPECT_EQ(events_[i - 1].filter, D3DTEXF_LINEAR) << "pass " << pass;
      ++pass;
    }
    EXPECT_EQ(Render().grab_filter, D3DTEXF_POINT);
    ExpectUnbound();
  }
}

TEST_F(BlurCommandsTest, BlurWithoutTapsOnlyRefreshesTheGrab) {
  for (int taps : {0, -1, -32768}) {
    SCOPED_TRACE(taps);
    Render().grab_filter = D3DTEXF_NONE;
    Run(69, {{1, taps}, {2, 0}});
    EXPECT_TRUE(Draws().empty());
    ASSERT_EQ(Grabs().size(), 1u);
    EXPECT_EQ(Grabs()[0].dst.texture, Grab(0));
    EXPECT_EQ(Grabs()[0].filter, D3DTEXF_NONE);  // the filter in force is kept
  }
}

TEST_F(BlurCommandsTest, SharpenAndGlowMixTheSharpGrabWithTheBlurredOne) {
  struct Case {
    int type;
    std::vector<std::pair<int, int>> cells;
    int program;
    float strength;
    size_t blur_passes;
  };
  const std::vector<Case> cases = {
      {74, {{1, 3}, {2, 0}, {3, 25}}, kSharpen, 3.5f, 4},
      {74, {{1, 3}, {2, 1}, {3, -10}}, kSharpen, 0, 2},
      // the direction cell is the strength
      {75, {{1, 2}, {2, 0}, {3, 50}}, kAddScaled, 0, 4},
      {75, {{1, 2}, {2, 1}}, kAddScaled, 0.1f, 2},
      {75, {{1, 2}, {2, 2}}, kAddScaled, 0.2f, 2},
      {90, {{1, 4}, {2, 2}, {3, 7}}, kAddScaled, 0.7f, 2},
      {90, {{1, 0}, {2, 0}, {3, -15}}, kAddScaled, -1.5f, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("type " + std::to_string(k.type) + " strength " + std::to_string(k.strength));
    Run(k.type, k.cells);
    const std::vector<Event> draws = Draws();
    ASSERT_EQ(draws.size(), k.blur_passes + 1);
    const Event& mix = draws.back();
    EXPECT_EQ(mix.pixel_program, P(k.program));
    EXPECT_EQ(mix.vertex_program, P(kPassThroughVertex));
    EXPECT_FLOAT_EQ(mix.c[0], k.strength);
    EXPECT_EQ(mix.textures[0], Grab(1));
    EXPECT_EQ(mix.textures[1], Grab(0));
    // The sharp picture first, into GrabTexture 1; then the blur's grabs;
    // then the blurred picture into GrabTexture 0, and the mix's own grab.
    const std::vector<Event> grabs = Grabs();
    const size_t blur_grabs = k.blur_passes == 0 ? 1 : k.blur_passes;
    ASSERT_EQ(grabs.size(), 1 + blur_grabs + 2);
    EXPECT_EQ(grabs[0].dst.texture, Grab(1));
    for (size_t i = 1; i < grabs.size(); ++i) EXPECT_EQ(grabs[i].dst.texture, Grab(0)) << i;
    ExpectUnbound();
  }
}

TEST_F(BlurCommandsTest, EmbossOffsetsByTheAngleAndTheTapsPlusTheDistance) {
  struct Case {
    std::vector<std::pair<int, int>> cells;
    float x, y;  // worked by hand
  };
  const std::vector<Case> cases = {
      // angle 0: straight down by (2 + 256 / 512) / 512
      {{{1, 2}, {2, 0}, {3, 0}, {4, 256}}, 0, 2.5f / 512},
      // 90 degrees with pi as 3.14: sin 1.57 = 0.99999968, cos 1.57 = 0.00079633
      {{{1, 4}, {2, 1}, {3, 90}, {4, 0}}, 0.99999968f * 4 / 512, 0.00079633f * 4 / 512},
      // 180 degrees: sin 3.14 = 0.00159265, cos 3.14 = -0.99999873; d = -1
      {{{1, 0}, {2, 0}, {3, 180}, {4, -512}}, -0.00159265f / 512, 0.99999873f / 512},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.cells[2].second);
    Run(76, k.cells);
    const std::vector<Event> draws = Draws();
    ASSERT_FALSE(draws.empty());
    const Event& e = draws.back();
    EXPECT_EQ(e.pixel_program, P(kEmboss));
    EXPECT_NEAR(e.c[0], k.x, 1e-8);
    EXPECT_NEAR(e.c[1], k.y, 1e-8);
    EXPECT_EQ(e.c[2], kPrimed);
    EXPECT_EQ(e.textures[0], Grab(1));
    EXPECT_EQ(e.textures[1], Grab(0));
    EXPECT_EQ(Grabs().front().dst.texture, Grab(1));
    ExpectUnbound();
  }
  Run(76, {{1, 3}, {2, 0}, {3, 45}});
  EXPECT_EQ(Draws().size(), 5u);  // four blur passes and the emboss
}

// --- mip blurs --------------------------------------------------------------

TEST_F(BlurCommandsTest, MipBlurSetsItsConstantsBlendsAndPutsItsStatesBack) {
  ShowClockStateRef().show_clock = 1234.56789;
  RenderDevice().SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  Run(120, {{1, 21}, {2, 1}, {3, 51}, {4, 50}, {5, 25}});
  std::vector<Event> draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  const Event& e = draws[0];
  EXPECT_EQ(e.pixel_program, P(kMipBlur));
  EXPECT_EQ(e.vertex_program, P(kPassThroughVertex));
  const float want[6] = {512, 2, 0.2f, 1.5f, 0.25f, float(1234.56789)};
  for (size_t r = 0; r < 6; ++r) EXPECT_FLOAT_EQ(e.c[r], want[r]) << "c" << r;
  EXPECT_EQ(e.c[6], kPrimed);
  EXPECT_EQ(e.textures[0], Grab(0));
  EXPECT_EQ(e.mip_filter, D3DTEXF_LINEAR);
  EXPECT_EQ(e.blend_enable, 1u);  // blend mode 1: add
  EXPECT_EQ(e.blend_op, D3DBLENDOP_ADD);
  // The pass's grab is linear and rebuilds the grab's mip chain.
  const std::vector<Event> grabs = Grabs();
  ASSERT_EQ(grabs.size(), 1u);
  EXPECT_EQ(grabs[0].filter, D3DTEXF_LINEAR);
  int rebuilt = 0;
  for (const Event& c : events_)
    rebuilt += !c.draw && c.src.texture == Grab(0) && c.dst.texture == Grab(0);
  EXPECT_EQ(rebuilt, 8);
  // Put back.
  EXPECT_EQ(device_state().sampler[0][D3DSAMP_MIPFILTER], D3DTEXF_NONE);
  EXPECT_EQ(Render().grab_filter, D3DTEXF_POINT);
  EXPECT_FALSE(Render().grab_mips);
  EXPECT_EQ(Render().blend_mode, 0);
  EXPECT_EQ(device_state().render[D3DRS_ALPHABLENDENABLE], 0u);
  ExpectUnbound();

  // With the large grab set the resolution is 1024; a width of 1 gives 0.
  Render().grab = Render().grab_sets[1];
  Run(120, {{1, 1}, {2, 0}, {3, -255}, {4, -100}, {5, 0}});
  draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  const float large[6] = {1024, 0, -1, 0, 0, float(1234.56789)};
  for (size_t r = 0; r < 6; ++r) EXPECT_FLOAT_EQ(draws[0].c[r], large[r]) << "c" << r;
  EXPECT_EQ(draws[0].textures[0], Render().grab_sets[1][0]);
  EXPECT_EQ(draws[0].blend_enable, 0u);
}

TEST_F(BlurCommandsTest, MipBlurWithoutWidthOnlyRefreshesTheGrabWithItsMips) {
  for (int width : {0, -5}) {
    SCOPED_TRACE(width);
    RenderDevice().SetTexture(0, nullptr);
    Run(121, {{1, width}, {2, 1}, {6, -1}});
    EXPECT_TRUE(Draws().empty());
    ASSERT_EQ(Grabs().size(), 1u);
    EXPECT_EQ(Grabs()[0].dst.texture, Grab(0));
    EXPECT_EQ(events_.size(), 9u);  // the grab and eight rebuilt levels
    EXPECT_EQ(device_state().textures[0], Grab(0));
    EXPECT_FALSE(Render().grab_mips);
    EXPECT_EQ(Render().blend_mode, 0);
  }
}

TEST_F(BlurCommandsTest, MappedMipBlurBindsItsMapAndSetsTheMapConstants) {
  ShowClockStateRef().show_clock = 60;
  Run(121, {{1, 6}, {2, 0}, {3, 0}, {4, 0}, {5, 100}, {6, 7}, {7, 255}, {8, -51}, {9, 510}});
  std::vector<Event> draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].pixel_program, P(kMappedMipBlur));
  const float want[9] = {512, 0.5f, 0, 1, 1, 60, 1, -0.2f, 3};
  for (size_t r = 0; r < 9; ++r) EXPECT_FLOAT_EQ(draws[0].c[r], want[r]) << "c" << r;
  EXPECT_EQ(draws[0].textures[0], Grab(0));
  EXPECT_EQ(draws[0].textures[1], Slot(7));
  EXPECT_EQ(draws[0].mip_filter, D3DTEXF_LINEAR);

  // A map of -1 grabs into GrabTexture 2, with its mips, before the pass.
  Run(121, {{1, 6}, {6, -1}});
  const std::vector<Event> grabs = Grabs();
  ASSERT_EQ(grabs.size(), 2u);
  EXPECT_EQ(grabs[0].dst.texture, Grab(2));
  EXPECT_EQ(grabs[1].dst.texture, Grab(0));
  int rebuilt_map = 0;
  for (const Event& c : events_) rebuilt_map += !c.draw && c.src.texture == Grab(2);
  EXPECT_EQ(rebuilt_map, 8);
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0].textures[1], Grab(2));
  EXPECT_FALSE(Render().grab_mips);
}

}  // namespace
}  // namespace mg::test
