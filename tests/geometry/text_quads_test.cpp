// The text commands on a state-only device: quad corners, texture
// rectangles and the pen against hand-worked values, the row-text limit,
// the view under a scaled viewport, and the data-buffer walk of a text block
// (line breaks, the character limit, the buffer's end).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effects/file_commands.h"
#include "effects/font.h"
#include "geometry/text_quads.h"
#include "geometry/work_mesh.h"
#include "platform/gpu/d3d_constants.h"
#include "platform/gpu/matrix_math.h"
#include "render/render_context.h"
#include "support/engine_fixture.h"

namespace mg::test {
namespace {

using namespace gpu;

constexpr int kTextLine = 40;
constexpr int kTextBlock = 118;
constexpr int kCaptureType = 41;  // a Modifier borrowed to look at the chain's moment

// Glyph widths the tests set: 'A' 16, 'B' 32, 'D' 8, space 24.
constexpr int kWidthA = 16, kWidthB = 32, kWidthD = 8, kWidthSpace = 24;

struct Seen {
  int vertex_count = -1;
  Matrix view;
};
Seen g_seen;
// Keeps the first call: the interpreter runs a chain's last row once more
// on its own, after the Primary.
void Capture() {
  if (g_seen.vertex_count != -1) return;
  g_seen.vertex_count = WorkMesh().vertex_count;
  g_seen.view = RenderDevice().GetTransform(D3DTS_VIEW);
}

class TextQuadsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    FontState& f = Font();
    f.glyph_widths.fill(0);
    f.glyph_widths['A' - 32] = kWidthA;
    f.glyph_widths['B' - 32] = kWidthB;
    f.glyph_widths['D' - 32] = kWidthD;
    f.glyph_widths[0] = kWidthSpace;
    g_seen = Seen{};
    Interpreter().table[kCaptureType] = {CommandKind::Modifier, &Capture};
  }
  // Left, right, top and bottom of quad q.
  struct Box {
    float left, right, top, bottom;
  };
  static Box QuadBox(int q) {
    const MeshVertex* v = WorkMesh().vertices + 4 * q;
    return {v[0].x, v[1].x, v[0].y, v[2].y};
  }
  // A text block over `bytes` at the start of the data buffer.
  void Block(const std::vector<uint8_t>& bytes, int first, int max_chars, int draw_crlf) {
    DataBuffer().bytes.fill(0);
    std::memcpy(DataBuffer().bytes.data(), bytes.data(), bytes.size());
    RunRow(kTextBlock, {{1, 500}, {2, 200}, {3, 2000}, {4, 400}, {5, 600}, {6, 255}, {7, 255},
                        {8, 255}, {11, 700}, {12, first}, {13, max_chars}, {14, draw_crlf},
                        {15, -2}});
  }
};

// uL = (g div 16) / 16 + 0.01171875, vT = g / 16 - 1/512.
float ULeft(int g) { return float(g / 16) / 16 + 0.01171875f; }
float VTop(int g) { return float(g) / 16 - 1.0f / 512; }

TEST_F(TextQuadsTest, TextLinePutsOneQuadPerCharacterAndAdvancesByTheGlyphWidths) {
  RenderDevice().SetRenderState(D3DRS_COLORVERTEX, 0);
  Material red{};
  red.Diffuse = {1, 0, 0, 1};
  RenderDevice().SetMaterial(red);
  // x 0.5, y 0.2, z 2, S 0.4, T 0.6; red 300 keeps its low byte 44 (0x2C).
  RunRow(kTextLine, {{1, 500}, {2, 200}, {3, 2000}, {4, 400}, {5, 600}, {6, 300}, {7, 0x12},
                     {8, 0x34}, {9, 1}, {10, 50}, {11, -2}},
         "AB");
  const WorkMeshState& m = WorkMesh();
  ASSERT_EQ(m.vertex_count, 8);
  EXPECT_EQ(m.index_count, 12);
  EXPECT_EQ(m.primitive_count, 4);

  // 'A' at pen 0: x 0.3..0.7, y 0.5..-0.1. Then J = 0.4 x 16 / 32 + 0.05 = 0.25.
  const Box a = QuadBox(0), b = QuadBox(1);
  EXPECT_FLOAT_EQ(a.left, 0.3f);
  EXPECT_FLOAT_EQ(a.right, 0.7f);
  EXPECT_FLOAT_EQ(a.top, 0.5f);
  EXPECT_FLOAT_EQ(a.bottom, -0.1f);
  EXPECT_FLOAT_EQ(b.left, 0.55f);
  EXPECT_FLOAT_EQ(b.right, 0.95f);
  for (int i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(m.vertices[i].z, 2.0f);
    EXPECT_EQ(m.vertices[i].colour, 0x002C1234u) << i;
  }
  // 'A' is glyph 33: uL = 2/16 + 0.01171875 = 0.13671875, vT = 2.0625 - 1/512.
  EXPECT_FLOAT_EQ(m.vertices[0].u, 0.13671875f);
  EXPECT_FLOAT_EQ(m.vertices[0].v, 2.060546875f);
  const float corner_u[4] = {0, 0.0625f, 0.0625f, 0}, corner_v[4] = {0, 0, 0.0625f, 0.0625f};
  for (int q = 0; q < 2; ++q)
    for (int k = 0; k < 4; ++k) {
      const int g = (q == 0 ? 'A' : 'B') - 32;
      EXPECT_FLOAT_EQ(m.vertices[4 * q + k].u, ULeft(g) + corner_u[k]) << q << k;
      EXPECT_FLOAT_EQ(m.vertices[4 * q + k].v, VTop(g) + corner_v[k]) << q << k;
    }
  const uint32_t want_indices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(m.indices[i], want_indices[i]) << i;

  const DeviceState& s = device_state();
  EXPECT_EQ(s.render[D3DRS_COLORVERTEX], 1u);
  EXPECT_EQ(s.render[D3DRS_AMBIENTMATERIALSOURCE], uint32_t(D3DMCS_COLOR1));
  EXPECT_EQ(s.textures[0], Render().font_texture);
  EXPECT_EQ(s.material, Render().default_material);
  EXPECT_EQ(Render().blend_mode, 1);
  EXPECT_EQ(s.render[D3DRS_ALPHABLENDENABLE], 0u);  // blend mode 1 turned it on; the end turns it off
}

TEST_F(TextQuadsTest, PenAdvancesByTheWidthShareOfSAndTheExtraAdvance) {
  // With no extra advance a 16-pixel glyph moves the pen by S / 2 and a
  // 32-pixel one by S; a 24-pixel space by 3/4 S; the extra is added per glyph.
  struct Case {
    const char* text;
    int extra;
    float last_left;  // left edge of the last quad
  };
  const Case cases[] = {
      {"AA", 0, 0.3f + 0.2f},
      {"BA", 0, 0.3f + 0.4f},
      {" A", 0, 0.3f + 0.3f},
      {"ABD", -100, 0.3f + (0.2f - 0.1f) + (0.4f - 0.1f)},
  };
  for (const Case& c : cases) {
    RunRow(kTextLine, {{1, 500}, {2, 200}, {3, 2000}, {4, 400}, {5, 600}, {10, c.extra}, {11, -2}},
           c.text);
    const int last = int(std::strlen(c.text)) - 1;
    EXPECT_EQ(WorkMesh().vertex_count, 4 * (last + 1)) << c.text;
    EXPECT_NEAR(QuadBox(last).left, c.last_left, 1e-6f) << c.text;
  }
}

TEST_F(TextQuadsTest, RowTextStopsAtThirtyTwoCharactersAndEmptyTextSetsNothing) {
  // A row whose 33 text bytes are all set: the last byte is not drawn.
  SheetBuilder sheet;
  sheet.row(kTextLine, {{4, 100}, {5, 100}}, std::string(32, 'A'));
  sheet.row(0);
  std::vector<uint8_t> bytes = sheet.bytes();
  bytes[kRowStride - 1] = 'A';
  LoadSheetBytes(bytes);
  RunFrame();
  EXPECT_EQ(WorkMesh().vertex_count, 4 * 32);
  EXPECT_EQ(WorkMesh().primitive_count, 2 * 32);

  // No text: counts 0, and the per-character states stay as they were.
  Device& d = RenderDevice();
  d.SetRenderState(D3DRS_COLORVERTEX, 0);
  d.SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
  d.SetTexture(0, nullptr);
  Render().blend_mode = 0;
  RunRow(kTextLine, {{4, 100}, {5, 100}, {9, 3}, {11, -2}});
  EXPECT_EQ(WorkMesh().vertex_count, 0);
  EXPECT_EQ(WorkMesh().index_count, 0);
  EXPECT_EQ(WorkMesh().primitive_count, 0);
  EXPECT_EQ(device_state().render[D3DRS_COLORVERTEX], 0u);
  EXPECT_EQ(device_state().render[D3DRS_AMBIENTMATERIALSOURCE], uint32_t(D3DMCS_MATERIAL));
  EXPECT_EQ(device_state().textures[0], nullptr);
  EXPECT_EQ(Render().blend_mode, 0);
}

TEST_F(TextQuadsTest, ScaledViewportScalesXAndSAndDrawsUnderAnIdentityView) {
  Render().viewport_sx = 1024.0f / 768.0f;
  Render().camera_view = MatrixTranslation(0, 0, 3);
  Render().startup_view = Render().camera_view;
  RenderDevice().SetTransform(D3DTS_VIEW, MatrixTranslation(1, 2, 3));
  SheetBuilder sheet;
  sheet.row(kTextLine, {{1, 300}, {2, 200}, {4, 600}, {5, 600}, {11, -2}}, "A");
  sheet.row(kCaptureType);
  sheet.row(0);
  Load(sheet);
  RunFrame();
  // x = 0.3 x 4/3 = 0.4, S = 0.6 x 4/3 = 0.8; y and T unscaled.
  const Box a = QuadBox(0);
  EXPECT_NEAR(a.left, 0.0f, 1e-6f);
  EXPECT_NEAR(a.right, 0.8f, 1e-6f);
  EXPECT_NEAR(a.top, 0.5f, 1e-6f);
  EXPECT_NEAR(a.bottom, -0.1f, 1e-6f);
  // The chain ran with the counts set and the identity view; afterwards the
  // camera view is back.
  EXPECT_EQ(g_seen.vertex_count, 4);
  EXPECT_EQ(g_seen.view, Matrix::Identity());
  EXPECT_EQ(device_state().view, Render().camera_view);
}

TEST_F(TextQuadsTest, TextBlockBreaksLinesOnCrLfOrDrawsThemAsGlyphs) {
  const std::vector<uint8_t> abcrlfd = {'A', 'B', 13, 10, 'D'};
  // Line break: three quads; D starts again at the origin x, 0.7 lower.
  Block(abcrlfd, 0, 100, 0);
  ASSERT_EQ(WorkMesh().vertex_count, 12);
  EXPECT_FLOAT_EQ(QuadBox(1).left, 0.3f + 0.2f);
  EXPECT_FLOAT_EQ(QuadBox(2).left, 0.3f);
  EXPECT_FLOAT_EQ(QuadBox(2).top, 0.5f - 0.7f);
  EXPECT_FLOAT_EQ(QuadBox(2).bottom, -0.1f - 0.7f);
  EXPECT_FLOAT_EQ(WorkMesh().vertices[8].u, ULeft('D' - 32));

  // Switch on: five quads, the CR as a space, the LF with the space glyph's
  // rectangle and width (codes below 32 have no glyph of their own).
  Block(abcrlfd, 0, 100, 1);
  ASSERT_EQ(WorkMesh().vertex_count, 20);
  for (int q : {2, 3}) {
    EXPECT_FLOAT_EQ(WorkMesh().vertices[4 * q].u, ULeft(0)) << q;
    EXPECT_FLOAT_EQ(WorkMesh().vertices[4 * q].v, VTop(0)) << q;
  }
  // Pen: A 0.2, B 0.4, space 0.3, LF 0.3.
  EXPECT_FLOAT_EQ(QuadBox(4).left, 0.3f + 0.2f + 0.4f + 0.3f + 0.3f);
  EXPECT_FLOAT_EQ(QuadBox(4).top, 0.5f);
  // A CR without its LF is a glyph of its own too.
  Block({'A', 13, 'B'}, 0, 100, 0);
  EXPECT_EQ(WorkMesh().vertex_count, 12);
}

TEST_F(TextQuadsTest, TextBlockCountsOnlyDrawnCharactersAndStartsAtTheOffset) {
  const std::vector<uint8_t> bytes = {'A', 13, 10, 'B', 'D', 'A'};
  struct Case {
    const char* what;
    int first, max_chars, quads;
  };
  const Case cases[] = {
      {"M = 0 draws nothing", 0, 0, 0},
      {"M = 2: the line break is not counted", 0, 2, 2},
      {"M negative draws nothing", 0, -5, 0},
      {"from offset 3", 3, 100, 3},
      {"a zero byte ends the text", 0, 100, 4},
      {"F negative draws nothing", -1, 100, 0},
  };
  for (const Case& c : cases) {
    WorkMesh().vertex_count = 99;
    Block(bytes, c.first, c.max_chars, 0);
    EXPECT_EQ(WorkMesh().vertex_count, c.first < 0 ? 99 : 4 * c.quads) << c.what;
  }
  // From offset 3 the first quad is B at the origin on the first line.
  Block(bytes, 3, 100, 0);
  EXPECT_FLOAT_EQ(WorkMesh().vertices[0].u, ULeft('B' - 32));
  EXPECT_FLOAT_EQ(QuadBox(0).top, 0.5f);
}

TEST_F(TextQuadsTest, NegativeOffsetLeavesTheViewAlone) {
  Render().viewport_sx = 1024.0f / 768.0f;
  const Matrix view = MatrixTranslation(1, 2, 3);
  RenderDevice().SetTransform(D3DTS_VIEW, view);
  Block({'A'}, -1, 100, 0);
  EXPECT_EQ(device_state().view, view);
}

TEST_F(TextQuadsTest, TextBlockNeverReadsPastTheDataBuffer) {
  auto& buffer = DataBuffer().bytes;
  buffer.fill('A');  // no zero byte anywhere
  struct Case {
    const char* what;
    int first, quads;
  };
  const Case cases[] = {
      {"the whole buffer, one quad per byte", 0, kDataBufferBytes},
      {"the last two bytes", kDataBufferBytes - 2, 2},
      {"an offset at the end", kDataBufferBytes, 0},
      {"an offset far past it", 32767, 0},
  };
  for (const Case& c : cases) {
    RunRow(kTextBlock, {{4, 10}, {5, 10}, {12, c.first}, {13, 32767}, {15, -2}});
    EXPECT_EQ(WorkMesh().vertex_count, 4 * c.quads) << c.what;
  }
  // A CR in the last byte has no LF after it: it is a glyph.
  buffer[kDataBufferBytes - 1] = 13;
  RunRow(kTextBlock, {{4, 10}, {5, 10}, {12, kDataBufferBytes - 1}, {13, 100}, {15, -2}});
  EXPECT_EQ(WorkMesh().vertex_count, 4);
}

}  // namespace
}  // namespace mg::test
