#include "geometry/text_quads.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "effects/file_commands.h"
#include "effects/font.h"
#include "geometry/mesh_slots.h"
#include "geometry/work_mesh.h"
#include "platform/gpu/d3d_constants.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"

namespace mg {

namespace {

static_assert(4 * kMaxTextQuads <= kWorkMeshVertices);
static_assert(6 * kMaxTextQuads <= kWorkMeshIndices);
static_assert(kDataBufferBytes <= kMaxTextQuads);
static_assert(kRowTextMaxChars <= kMaxTextQuads);

constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kSpace = 32;

// The pen and the cells every character quad shares (cells 1..10).
class TextWriter {
 public:
  explicit TextWriter(int texture_cell) : texture_(Cell(texture_cell)) {
    const RenderContext& r = Render();
    x_ = float(Cell(1)) * r.viewport_sx / 1000.0f;
    y_ = float(Cell(2)) * r.viewport_sy / 1000.0f;
    z_ = Thousandths(3);
    width_ = float(Cell(4)) * r.viewport_sx / 1000.0f;
    height_ = float(Cell(5)) * r.viewport_sy / 1000.0f;
    colour_ = uint32_t(Cell(6) & 255) << 16 | uint32_t(Cell(7) & 255) << 8 | uint32_t(Cell(8) & 255);
    blend_ = Cell(9);
    extra_advance_ = Thousandths(10);
  }

  int quads() const { return quads_; }

  void NewLine(float spacing) {
    line_offset_ += spacing;
    pen_ = 0;
  }

  void Put(uint8_t ch) {
    if (quads_ >= kMaxTextQuads) return;
    // Codes below 32 have no glyph: they draw as the space glyph does.
    const int g = ch < kSpace ? 0 : ch - kSpace;
    const GlyphTexCoords t = GlyphTexCoordsOf(g);
    constexpr float kGlyphSpan = 0.0625f;
    const float left = x_ - width_ / 2 + pen_, right = x_ + width_ / 2 + pen_;
    const float top = y_ + height_ / 2 - line_offset_, bottom = y_ - height_ / 2 - line_offset_;
    WorkMeshState& m = WorkMesh();
    MeshVertex* v = m.vertices + 4 * quads_;
    v[0] = MeshVertex{left, top, z_, 0, 0, 0, colour_, t.u_left, t.v_top};
    v[1] = MeshVertex{right, top, z_, 0, 0, 0, colour_, t.u_left + kGlyphSpan, t.v_top};
    v[2] = MeshVertex{right, bottom, z_, 0, 0, 0, colour_, t.u_left + kGlyphSpan,
                      t.v_top + kGlyphSpan};
    v[3] = MeshVertex{left, bottom, z_, 0, 0, 0, colour_, t.u_left, t.v_top + kGlyphSpan};
    const uint32_t a = uint32_t(4 * quads_);
    const uint32_t quad[6] = {a, a + 1, a + 2, a, a + 2, a + 3};
    std::copy(std::begin(quad), std::end(quad), m.indices + 6 * quads_);
    // Proportional spacing: a glyph 32 pixels wide advances by the whole S.
    pen_ += width_ * float(Font().width(g)) * 0.03125f + extra_advance_;
    // Every character sets the same states and nothing draws between them,
    // so setting them with the first is the same; with none they stay unset.
    if (quads_ == 0) SetSurfaceStates();
    ++quads_;
  }

 private:
  void SetSurfaceStates() const {
    gpu::Device& d = RenderDevice();
    d.SetRenderState(gpu::D3DRS_COLORVERTEX, 1);
    d.SetRenderState(gpu::D3DRS_AMBIENTMATERIALSOURCE, gpu::D3DMCS_COLOR1);
    BindTextureByIndex(0, texture_, 0);
    SetMaterialUnlessLocked(Render().default_material);
    SetBlendMode(blend_);
  }

  int texture_;
  float x_ = 0, y_ = 0, z_ = 0, width_ = 0, height_ = 0;
  uint32_t colour_ = 0;
  int blend_ = 0;
  float extra_advance_ = 0;
  float pen_ = 0;          // J
  float line_offset_ = 0;  // Y0
  int quads_ = 0;
};

// Under a non-square viewport scale the text is placed in view space.
bool ReplaceViewIfScaled() {
  const RenderContext& r = Render();
  if (r.viewport_sx == r.viewport_sy) return false;
  RenderDevice().SetTransform(gpu::D3DTS_VIEW, gpu::Matrix::Identity());
  return true;
}

void Finish(int quads, bool view_replaced) {
  WorkMeshState& m = WorkMesh();
  m.vertex_count = 4 * quads;
  m.index_count = 6 * quads;
  m.primitive_count = 2 * quads;
  RunModifierChain();
  DrawWorkMesh();
  RenderDevice().SetRenderState(gpu::D3DRS_ALPHABLENDENABLE, 0);
  if (view_replaced) SelectView(0);
}

}  // namespace

void TextLine() {
  const bool view_replaced = ReplaceViewIfScaled();
  TextWriter writer(11);
  const std::string_view text = RowText(CurrentRow());
  const size_t length = std::min(text.size(), size_t(kRowTextMaxChars));
  for (size_t i = 0; i < length; ++i) writer.Put(uint8_t(text[i]));
  Finish(writer.quads(), view_replaced);
}

void TextBlock() {
  const int first = Cell(12);
  // Tested before the view is touched, so a block that draws nothing leaves
  // the view as it found it.
  if (first < 0) return;
  const bool view_replaced = ReplaceViewIfScaled();
  TextWriter writer(15);
  const float spacing = Thousandths(11);
  const int max_chars = Cell(13);
  const bool breaks_lines = Cell(14) == 0;
  const auto& bytes = DataBuffer().bytes;
  // Past the buffer's end reads as the end of the text.
  auto byte_at = [&](int pos) -> uint8_t { return pos < kDataBufferBytes ? bytes[size_t(pos)] : 0; };
  int drawn = 0;
  for (int pos = first; pos < kDataBufferBytes;) {
    uint8_t ch = byte_at(pos);
    if (ch == 0) break;
    if (ch == kCarriageReturn && byte_at(pos + 1) == kLineFeed) {
      if (breaks_lines) {
        writer.NewLine(spacing);
        pos += 2;
        continue;
      }
      ch = kSpace;
    }
    if (drawn >= max_chars) break;
    writer.Put(ch);
    ++drawn;
    ++pos;
  }
  Finish(writer.quads(), view_replaced);
}

}  // namespace mg
