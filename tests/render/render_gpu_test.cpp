// Render-state commands on a drawing device: what they leave in the pixels.
#include <gtest/gtest.h>

#include "geometry/mesh_slots.h"
#include "geometry/work_mesh.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"
#include "support/render_gpu_fixture.h"

namespace mg::test {
namespace {

using namespace gpu;

class RenderCommandGpuTest : public RenderGpuTest {
 protected:
  void RunSheet(const SheetBuilder& sheet) {
    Load(sheet);
    RunFrame();
  }
};

TEST_F(RenderCommandGpuTest, ClearTargetCoversTheViewportOfTheCurrentTarget) {
  SheetBuilder sheet;
  sheet.row(6, {{1, 10}, {2, 20}, {3, 30}, {4, 255}});   // whole back buffer
  sheet.row(83, {{1, 1}});                               // viewport mode 1: the centre square
  sheet.row(81, {{1, 0}});                               // colour write without alpha: clears ignore it
  sheet.row(6, {{1, 200}, {2, 100}, {3, 50}, {4, 128}});
  sheet.row(0);
  RunSheet(sheet);
  EXPECT_EQ(Pixel(Surface{}, 0, 0), 0x0A141EFFu);
  EXPECT_EQ(Pixel(Surface{}, 255, 400), 0x0A141EFFu);
  EXPECT_EQ(Pixel(Surface{}, 256, 128), 0xC8643280u);
  EXPECT_EQ(Pixel(Surface{}, 767, 639), 0xC8643280u);
  EXPECT_EQ(Pixel(Surface{}, 768, 639), 0x0A141EFFu);
  EXPECT_EQ(Pixel(Surface{}, 767, 640), 0x0A141EFFu);
}

TEST_F(RenderCommandGpuTest, ASlotTargetIsClearedWholeWhateverTheRecordedViewport) {
  SheetBuilder sheet;
  sheet.row(83, {{1, 1}});                          // recorded viewport: (256, 128) 512 x 512
  sheet.row(182, {{1, 3}});                         // slot 3: the device viewport is the slot
  sheet.row(6, {{1, 1}, {2, 2}, {3, 3}, {4, 4}});
  sheet.row(182, {{1, -1}});                        // back to the back buffer, full viewport
  sheet.row(6, {{1, 9}, {2, 9}, {3, 9}, {4, 9}});
  sheet.row(0);
  RunSheet(sheet);
  gpu::Texture* slot = Render().texture_slots[3];
  EXPECT_EQ(Pixel(Surface{slot, 0}, 0, 0), 0x01020304u);
  EXPECT_EQ(Pixel(Surface{slot, 0}, 511, 511), 0x01020304u);
  EXPECT_EQ(Pixel(Surface{}, 0, 0), 0x09090909u);
  EXPECT_EQ(Pixel(Surface{}, 1023, 767), 0x09090909u);
}

TEST_F(RenderCommandGpuTest, ScreenCopiesAndGrabsTakeTheirRectangles) {
  SheetBuilder sheet;
  sheet.row(6, {{1, 255}, {4, 255}});               // red everywhere
  sheet.row(62, {{2, 384}, {3, 1024}, {4, 384}});   // bottom half...
  sheet.row(6, {{3, 255}, {4, 255}});               // ...blue
  sheet.row(60, {{1, 7}, {2, 1}});                  // whole screen into slot 7, point filter
  sheet.row(45, {{1, 8}, {2, 1}});                  // the viewport (bottom half) into slot 8
  sheet.row(135, {{1, 0}, {3, -1}, {4, 300}});      // grab the viewport into grab texture 0
  sheet.row(0);
  RunSheet(sheet);
  gpu::Texture* whole = Render().texture_slots[7];
  EXPECT_EQ(Pixel(Surface{whole, 0}, 10, 10), 0xFF0000FFu);    // top: red
  EXPECT_EQ(Pixel(Surface{whole, 0}, 10, 500), 0x0000FFFFu);   // bottom: blue
  EXPECT_EQ(Pixel(Surface{Render().texture_slots[8], 0}, 10, 10), 0x0000FFFFu);
  EXPECT_EQ(Pixel(Surface{Render().grab[0], 0}, 500, 500), 0x0000FFFFu);
  EXPECT_EQ(RenderDevice().state().textures[0], Render().grab[0]);
}

// A Primary borrowed for the test: cell 1 = 0 draws a red quad at eye
// depth 1.5, 1 a green one behind it at depth 3, both over the screen's
// centre, unlit, depth-tested with the device's default LESSEQUAL.
constexpr int kQuadType = 4;

void DrawTestQuad() {
  const bool far = ReadCell(CurrentRow(), 1) == 1;
  const float z = far ? 3.0f : 1.5f, half = z / 3;
  const uint32_t colour = far ? 0xFF00FF00u : 0xFFFF0000u;
  Device& d = RenderDevice();
  d.SetRenderState(D3DRS_LIGHTING, 0);
  d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d.SetTexture(0, nullptr);
  d.SetTransform(D3DTS_WORLD, Matrix::Identity());
  d.SetTransform(D3DTS_VIEW, Matrix::Identity());
  WorkMeshState& m = WorkMesh();
  m.grid_columns = 1;
  m.grid_rows = 1;
  m.vertices[0] = MeshVertex{-half, -half, z, 0, 0, -1, colour, 0, 0};
  m.vertices[1] = MeshVertex{half, -half, z, 0, 0, -1, colour, 1, 0};
  m.vertices[2] = MeshVertex{-half, half, z, 0, 0, -1, colour, 0, 1};
  m.vertices[3] = MeshVertex{half, half, z, 0, 0, -1, colour, 1, 1};
  m.vertex_count = 4;
  BuildGridIndices();
  m.index_count = 6;
  m.primitive_count = 2;
  DrawWorkMesh();
}

// The far quad can cover the near one only once the depth buffer has been
// cleared between them; a repaint of the colour alone leaves the near
// quad's depth, which hides the far one.
TEST_F(RenderCommandGpuTest, ClearDepthLetsAFartherSurfaceDrawOverANearerOne) {
  Interpreter().table[kQuadType].handler = &DrawTestQuad;
  struct Case { bool clear_between; uint32_t centre; };
  for (const Case& c : {Case{false, 0x0000FFFFu}, Case{true, 0x00FF00FFu}}) {
    SCOPED_TRACE(c.clear_between ? "cleared between" : "not cleared");
    SheetBuilder sheet;
    sheet.row(184, {{1, 0}});
    sheet.row(6, {{3, 255}, {4, 255}});  // blue
    sheet.row(43);
    sheet.row(61);
    sheet.row(kQuadType, {{1, 0}});
    sheet.row(c.clear_between ? 61 : 6, {{3, 255}, {4, 255}});  // 6 repaints, leaves the depth
    sheet.row(kQuadType, {{1, 1}});
    sheet.row(0);
    RunSheet(sheet);
    EXPECT_EQ(Pixel(Surface{}, 512, 384), c.centre);
    EXPECT_EQ(Pixel(Surface{}, 10, 10), 0x0000FFFFu);
  }
}

}  // namespace
}  // namespace mg::test
