// Texture-slot and depth commands on headless GL: a slot copied onto the
// back buffer texel for texel, the depth view's grey levels (nearer is
// lighter) on the back buffer and in a 2048 slot, and the whole shadow
// chain: light and camera depth turned into position images, then the
// picture darkened where the light's image has something in front.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "effects/builtin_textures.h"
#include "effects/depth_commands.h"
#include "geometry/mesh_slots.h"
#include "geometry/work_mesh.h"
#include "kit/image_io.h"
#include "platform/gpu/matrix_math.h"
#include "support/render_gpu_fixture.h"
#include "support/test_hash.h"

namespace mg::test {
namespace {

using namespace gpu;

// Primaries borrowed for the test: one draws the scene, one sets the view.
constexpr int kDrawType = 4;
constexpr int kViewType = 5;

// An axis-aligned quad at constant z, in world units.
struct Quad {
  float x0, y0, x1, y1, z;
  uint32_t colour;
};

std::vector<Quad> g_scene;
std::vector<Matrix> g_views;

void DrawScene() {
  Device& d = RenderDevice();
  // The white texture has no alpha: the vertex colour gives it.
  d.SetTexture(0, Builtins().white);
  d.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  WorkMeshState& m = WorkMesh();
  for (const Quad& q : g_scene) {
    m.grid_columns = 1;
    m.grid_rows = 1;
    m.vertices[0] = MeshVertex{q.x0, q.y0, q.z, 0, 0, -1, q.colour, 0, 0};
    m.vertices[1] = MeshVertex{q.x1, q.y0, q.z, 0, 0, -1, q.colour, 1, 0};
    m.vertices[2] = MeshVertex{q.x0, q.y1, q.z, 0, 0, -1, q.colour, 0, 1};
    m.vertices[3] = MeshVertex{q.x1, q.y1, q.z, 0, 0, -1, q.colour, 1, 1};
    m.vertex_count = 4;
    BuildGridIndices();
    m.index_count = 6;
    m.primitive_count = 2;
    DrawWorkMesh();
  }
}

void SetView() {
  const int n = ReadCell(CurrentRow(), 1);
  if (n >= 0 && n < int(g_views.size()))
    RenderDevice().SetTransform(D3DTS_VIEW, g_views[size_t(n)]);
}

// Grey of the depth view for a surface at eye depth z: depth q + r / z,
// grey (1 - depth) x 32, as a byte.
int DepthGrey(double z) {
  const double depth = 1.0012515783309937 - 0.015634771436452866 / z;
  const double grey = std::min(1.0, std::max(0.0, (1 - depth) * 32));
  return int(grey * 255 + 0.5);
}

class DepthCommandsGpuTest : public RenderGpuTest {
 protected:
  void SetUp() override {
    RenderGpuTest::SetUp();
    Interpreter().table[kDrawType].handler = &DrawScene;
    Interpreter().table[kViewType].handler = &SetView;
    g_scene.clear();
    g_views.clear();
  }
  void Run(const SheetBuilder& sheet) {
    Load(sheet);
    RunFrame();
  }
  // With MG_TEST_PNG_DIR set, the surface as <dir>/<name>.png, to look at.
  void SavePng(Surface s, const std::string& name) {
    const char* dir = std::getenv("MG_TEST_PNG_DIR");
    if (!dir) return;
    EXPECT_TRUE(WritePng(std::string(dir) + "/" + name + ".png",
                         Image{int(s.width()), int(s.height()), Read(s)}));
  }
};

TEST_F(DepthCommandsGpuTest, CopyTextureSlotPutsTheSlotOnThePictureUnblended) {
  // Random texels, alpha 0 among them: blend mode 6 would have tested
  // them away, the pass draws them as they are.
  std::vector<uint32_t> texels(512 * 512);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = Hash(uint32_t(i) * 31 + 5);
  texels[0] = 0x00123456;
  ASSERT_EQ(RenderDevice().WriteTextureLevel(Render().texture_slots[5], 0, texels.data(), 512),
            Result::Ok);

  SheetBuilder sheet;
  sheet.row(6, {{1, 255}, {4, 255}});                 // red, opaque
  sheet.row(62, {{1, 256}, {2, 128}, {3, 512}, {4, 512}});  // one screen pixel per texel
  sheet.row(77, {{1, 5}});
  sheet.row(0);
  Run(sheet);
  const std::vector<uint8_t> rgba = Read(Surface{});
  SavePng(Surface{}, "copy_texture_slot");
  auto pixel = [&](uint32_t x, uint32_t y) {
    const size_t i = (size_t(y) * 1024 + x) * 4;
    return uint32_t(rgba[i + 3]) << 24 | uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 |
           rgba[i + 2];
  };
  int wrong = 0;
  for (uint32_t y = 0; y < 512; ++y)
    for (uint32_t x = 0; x < 512; ++x) wrong += pixel(256 + x, 128 + y) != texels[y * 512 + x];
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(pixel(256, 128), 0x00123456u);
  EXPECT_EQ(pixel(255, 300), 0xFFFF0000u);  // outside the viewport
  EXPECT_EQ(pixel(600, 640), 0xFFFF0000u);
}

TEST_F(DepthCommandsGpuTest, DepthViewIsLighterWhereTheSurfaceIsNearer) {
  // Projection mode 0 (y scaled by 4/3): the near quad covers NDC x -0.4..0,
  // y -0.4..0.4 at depth 1.5, drawn first; the far one NDC -0.8..0.8 at 3.
  g_scene = {{-0.6f, -0.45f, 0.0f, 0.45f, 1.5f, 0xFFFFFFFF},
             {-2.4f, -1.8f, 2.4f, 1.8f, 3.0f, 0xFFFFFFFF}};
  SheetBuilder sheet;
  sheet.row(184, {{1, 0}});
  sheet.row(6, {{1, 40}, {2, 80}, {3, 120}, {4, 255}});
  sheet.row(61);
  sheet.row(43);
  sheet.row(kDrawType);
  sheet.row(185);
  sheet.row(0);
  Run(sheet);
  SavePng(Surface{}, "show_depth_back_buffer");

  const int near = DepthGrey(1.5), far = DepthGrey(3.0);
  EXPECT_EQ(near, 75);  // (1 - 0.99082840) x 32 = 0.29349
  EXPECT_EQ(far, 32);   // (1 - 0.99603999) x 32 = 0.12672
  struct Probe { const char* what; uint32_t x, y; int grey; };
  for (const Probe& p : {Probe{"near", 410, 384, near}, Probe{"far, beside it", 700, 384, far},
                         Probe{"far, above", 410, 120, far}, Probe{"nothing drawn", 20, 20, 0}}) {
    const uint32_t c = Pixel(Surface{}, p.x, p.y);
    for (int shift : {24, 16, 8}) EXPECT_NEAR(int(c >> shift & 0xFF), p.grey, 1) << p.what;
    EXPECT_EQ(c & 0xFF, 0xFFu) << p.what;
  }
}

TEST_F(DepthCommandsGpuTest, DepthViewInA2048SlotReadsTheWholeDepthTexture) {
  // A quad in the bottom-right corner (NDC x 0.5..0.9, y -0.9..-0.5 at
  // depth 1.5, projection mode 1) lands on pixels 1536..1945 of the slot.
  g_scene = {{0.75f, -1.35f, 1.35f, -0.75f, 1.5f, 0xFFFFFFFF}};
  // The slot is made the target first and re-created as it is: drawing
  // goes on into its new texture.
  SheetBuilder sheet;
  sheet.row(182, {{1, 8}});
  sheet.row(181, {{1, 8}, {2, 6}, {4, 0}});
  sheet.row(62, {{3, 2048}, {4, 2048}});
  sheet.row(184, {{1, 1}});
  sheet.row(6, {{4, 255}});
  sheet.row(61);
  sheet.row(43);
  sheet.row(kDrawType);
  sheet.row(185);
  sheet.row(0);
  Run(sheet);
  const Surface slot{Render().texture_slots[8], 0};
  ASSERT_EQ(slot.width(), 2048u);
  SavePng(slot, "show_depth_2048_slot");
  // With the back buffer's 0.5 the corner pixels would read texels half as
  // far in, where nothing was drawn.
  const int near = DepthGrey(1.5);
  EXPECT_NEAR(int(Pixel(slot, 1740, 1740) >> 24), near, 1);
  EXPECT_NEAR(int(Pixel(slot, 1550, 1930) >> 16 & 0xFF), near, 1);
  EXPECT_EQ(Pixel(slot, 870, 870), 0x000000FFu);
  EXPECT_EQ(Pixel(slot, 1740, 1500), 0x000000FFu);
}

class ShadowChainGpuTest : public DepthCommandsGpuTest,
                           public ::testing::WithParamInterface<bool> {};

// A wall at depth 3 and a square card at 1.5 in front of it, seen by a
// camera at the origin and by a light 0.6 above it looking the same way
// (view translation (0, -0.6, 0)), everything in 512 slots under
// projection mode 1.
//
// Worked through the two programs for views without rotation: a camera
// pixel (u, v) holds (1 - u, v, d, 1) with d = (1 - depth) x 32; the shadow
// pass looks up the light's image at (u, v + ty / 2) = (u, v - 0.3) and
// darkens where the light's d there exceeds the camera's d. The light sees
// the card at u 0.4..0.6, v 0.6..0.8 (y - 0.6 over 1.5), so the shadow
// falls on the wall at u 0.4..0.6, v 0.9..1.0, under the card (which the
// camera sees at u, v 0.4..0.6). Above v = 0.3 the lookup leaves the light's
// image: clamped it reads the wall's top row; wrapped it reaches the card
// again from v 0.0 to 0.1, so a second shadow appears at the top.
TEST_P(ShadowChainGpuTest, ShadowFallsWhereTheLightSeesTheCardInFront) {
  const bool clamp = GetParam();
  constexpr uint32_t kWall = 0xFFC8C8C8, kCard = 0xFF4080C0;
  g_scene = {{-4, -4, 4, 4, 3.0f, kWall}, {-0.3f, -0.3f, 0.3f, 0.3f, 1.5f, kCard}};
  g_views = {Matrix::Identity(), MatrixTranslation(0, -0.6f, 0)};
  enum { kLightPositions = 10, kCameraPositions = 11, kScratch = 12, kPicture = 13, kOut = 14 };

  SheetBuilder sheet;
  sheet.row(184, {{1, 1}});
  sheet.row(53);  // lighting off: the vertex colours as they are
  sheet.row(181, {{1, kLightPositions}, {2, 4}, {4, 2}});
  sheet.row(181, {{1, kCameraPositions}, {2, 4}, {4, 2}});
  if (clamp) sheet.row(180, {{1, 1}, {2, 1}, {3, 1}});
  // The light's depth, and its positions.
  sheet.row(182, {{1, kScratch}});
  sheet.row(62, {{3, 512}, {4, 512}});
  sheet.row(6, {{4, 255}});
  sheet.row(61);
  sheet.row(43);
  sheet.row(kViewType, {{1, 1}});
  sheet.row(178);
  sheet.row(kDrawType);
  sheet.row(182, {{1, kLightPositions}});
  sheet.row(177, {{1, -3}});
  // The camera's picture, depth and positions.
  sheet.row(182, {{1, kPicture}});
  sheet.row(6, {{4, 255}});
  sheet.row(61);
  sheet.row(43);
  sheet.row(kViewType, {{1, 0}});
  sheet.row(kDrawType);
  sheet.row(182, {{1, kCameraPositions}});
  sheet.row(177, {{1, -3}});
  // The picture with its shadow, at half strength (128 / 255).
  sheet.row(182, {{1, kOut}});
  sheet.row(179, {{1, kCameraPositions}, {2, kLightPositions}, {3, kPicture}, {5, 128}});
  sheet.row(0);
  Run(sheet);
  EXPECT_EQ(DepthCommands().light_view, g_views[1]);
  const Surface out{Render().texture_slots[kOut], 0};
  SavePng(Surface{Render().texture_slots[kPicture], 0}, "shadow_picture");
  SavePng(out, clamp ? "shadow_clamp" : "shadow_wrap");

  // 200 x (1 - 128 / 255) = 99.6, the alpha 255 x 127 / 255.
  const uint32_t kShadowed = 0x6464647F, kLit = 0xC8C8C8FF, kCardLit = 0x4080C0FF;
  const std::vector<uint8_t> rgba = Read(out);
  auto at = [&](int x, int y) {
    const size_t i = (size_t(y) * 512 + size_t(x)) * 4;
    return uint32_t(rgba[i]) << 24 | uint32_t(rgba[i + 1]) << 16 | uint32_t(rgba[i + 2]) << 8 |
           rgba[i + 3];
  };
  struct Probe { const char* what; int x, y; uint32_t want; };
  const Probe probes[] = {
      {"under the card", 256, 490, kShadowed},   {"under the card, left", 215, 470, kShadowed},
      {"left of the shadow", 190, 490, kLit},    {"right of the shadow", 320, 490, kLit},
      {"above the shadow", 256, 445, kLit},      {"the card", 256, 256, kCardLit},
      {"wall beside the card", 100, 256, kLit},  {"top", 256, 25, clamp ? kLit : kShadowed},
      {"top, left", 100, 25, kLit},
  };
  for (const Probe& p : probes) EXPECT_EQ(at(p.x, p.y), p.want) << p.what;

  // Every pixel is lit wall, card or shadowed wall; the shadowed ones fill
  // the rectangle u 0.4..0.6 by v 0.9..1.0 (and its wrapped twin) up to a
  // pixel at its edges.
  int shadowed = 0, other = 0;
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      const uint32_t c = at(x, y);
      if (c == kShadowed) ++shadowed;
      else if (c != kLit && c != kCardLit) ++other;
    }
  EXPECT_EQ(other, 0);
  const int rectangle = 102 * 51;  // 0.2 x 512 by 0.1 x 512
  const int expected = clamp ? rectangle : 2 * rectangle;
  EXPECT_NEAR(shadowed, expected, clamp ? 160 : 320);
}

INSTANTIATE_TEST_SUITE_P(Addressing, ShadowChainGpuTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Clamped" : "Wrapped"; });

}  // namespace
}  // namespace mg::test
