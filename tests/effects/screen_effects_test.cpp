// The screen-space effects on a device that records what reaches it: the
// quads and grids each command builds (positions, texture coordinates,
// colours worked out by hand from the formulas), the grabs and clears
// between the draws, and the states each draw sees and leaves behind.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <vector>

#include "effects/fold_and_composite.h"
#include "effects/screen_effects.h"
#include "geometry/mesh_slots.h"
#include "geometry/work_mesh.h"
#include "platform/gpu/matrix_math.h"
#include "render/render_context.h"
#include "support/engine_fixture.h"
#include "support/null_backend.h"

namespace mg::test {
namespace {

using namespace gpu;

// One record type serves all three kinds of call; just the fields of its own kind are filled and
// the rest keep their defaults, so check kind before reading them.
struct Event {
  // The order matters: Sequence() uses the value as an index into the string "gcd", so Grab must
  // stay 0, Clear 1 and Draw 2.
  enum Kind { Grab, Clear, Draw } kind = Draw;
  // Grab: source rectangle, destination texture and filter.
  Rect from{};
  Texture* to = nullptr;
  uint32_t filter = 0;
  // Clear.
  uint32_t flags = 0, colour = 0;
  // Draw: the state, the call and the vertices (and indices) it reads.
  DeviceState state{};
  DrawCall call{};
  // Copied when the draw happens, because a later command may write other vertices into the same
  // buffer before the test looks.
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
};

// Appends every clear, grab and draw to a vector it does not own, which must outlive any call made
// on it. Buffer writes are not events; they go into shadow copies from which draw() later reads
// the geometry.
class RecordingBackend final : public NullBackend {
 public:
  explicit RecordingBackend(std::vector<Event>* events) : events_(events) {}
  void clear(const DeviceState&, uint32_t flags, uint32_t colour, float) override {
    Event e;
    e.kind = Event::Clear;
    e.flags = flags;
    e.colour = colour;
    events_->push_back(e);
  }
  // Keeps the source rectangle, the destination's texture and the filter, and reports success so
  // that the caller carries on as after a real copy.
  bool stretch_rect(Surface, const Rect& from, Surface dst, const Rect&, uint32_t filter) override {
    Event e;
    e.kind = Event::Grab;
    e.from = from;
    e.to = dst.texture;
    e.filter = filter;
    events_->push_back(e);
    return true;
  }
  // Mirrors the write into a byte vector kept per buffer. The shadow grows to the highest byte
  // written and never shrinks, so partial writes at different offsets add up to the buffer's
  // current contents.
  void write_buffer(Buffer& buffer, uint32_t offset, const void* data, uint32_t bytes) override {
    std::vector<uint8_t>& shadow = buffers_[&buffer];
    if (shadow.size() < size_t(offset) + bytes) shadow.resize(size_t(offset) + bytes);
    std::memcpy(shadow.data() + offset, data, bytes);
  }
  // Snapshots the state and resolves the geometry from the shadows of the bound stream and index
  // buffer, so a test can compare vertex values instead of offsets.
  void draw(const DeviceState& s, const DrawCall& call) override {
    Event e;
    e.kind = Event::Draw;
    e.state = s;
    e.call = call;
    const std::vector<uint8_t>& v = buffers_[s.stream];
    // An indexed draw counts its vertices from base_vertex, a plain one from start. Reading from
    // there makes vertices[0] the draw's first vertex, and the recorded indices, which are
    // relative to base_vertex, fit the vector directly.
    const uint32_t first = call.indexed ? uint32_t(call.base_vertex) : call.start;
    for (uint32_t i = 0; i < call.num_vertices; ++i) {
      MeshVertex vertex{};
      const size_t at = size_t(first + i) * sizeof(MeshVertex);
      // A vertex beyond the bytes written stays all zero instead of being read out of bounds; its
      // z of 0 then fails the check for 2 in ExpectVertex.
      if (at + sizeof(MeshVertex) <= v.size()) std::memcpy(&vertex, v.data() + at, sizeof vertex);
      e.vertices.push_back(vertex);
    }
    if (call.indexed) {
      const std::vector<uint8_t>& ix = buffers_[s.indices];
      // Three indices per primitive assumes a triangle list: the 18 triangles of a nine-quad draw
      // give 54 entries.
      for (uint32_t i = 0; i < 3 * call.primitive_count; ++i) {
        // Stays in place when the index was never written, a value no expected list contains, so
        // the comparison fails visibly.
        uint32_t index = 0xFFFFFFFF;
        const size_t at = size_t(call.start + i) * 4;
        if (at + 4 <= ix.size()) std::memcpy(&index, ix.data() + at, 4);
        e.indices.push_back(index);
      }
    }
    events_->push_back(std::move(e));
  }

 private:
  std::vector<Event>* events_;
  std::map<const Buffer*, std::vector<uint8_t>> buffers_;
};

// Deliberately not the identity, so the tests can tell a draw made under an identity view from the
// camera view being put back afterwards.
const Matrix kCamera = MatrixTranslation(1, 2, 3);

// Runs commands against a device whose backend records into events_. The backend keeps a pointer
// to that member, so the vector is cleared between runs but never replaced.
class ScreenEffectsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ReleaseRenderContext();
    // The old context is released first, then the new one takes ownership of the device and,
    // through it, of the recorder. The camera is set after this point because it lives in the
    // context.
    ASSERT_TRUE(
        CreateRenderContext(std::make_unique<Device>(std::make_unique<RecordingBackend>(&events_))));
    RegisterCommands();
    Render().camera_view = kCamera;
    ShowClockStateRef().show_running = true;
  }
  // One row in a frame; the events it caused.
  void Run(int type, std::initializer_list<std::pair<int, int>> cells) {
    // Emptying the list invalidates the pointers an earlier Draws() returned, so a test has to
    // call Draws() again after each Run.
    events_.clear();
    RunRow(type, cells);
  }
  // Returns pointers into events_, in call order with grabs and clears left out; they hold until
  // the list next changes.
  std::vector<const Event*> Draws() const {
    std::vector<const Event*> out;
    for (const Event& e : events_)
      if (e.kind == Event::Draw) out.push_back(&e);
    return out;
  }
  // The kinds in order, as "g" (grab), "c" (clear), "d" (draw).
  std::string Sequence() const {
    std::string s;
    for (const Event& e : events_) s += "gcd"[e.kind];
    return s;
  }
  std::vector<Event> events_;
};

// z is 2 for every vertex these tests look at. Positions are compared within a few units of float
// rounding, texture coordinates within a fixed 1e-6, since relative precision is too strict for
// differences that land near 0.
void ExpectVertex(const MeshVertex& got, float x, float y, float u, float v, uint32_t colour) {
  EXPECT_FLOAT_EQ(got.x, x);
  EXPECT_FLOAT_EQ(got.y, y);
  EXPECT_FLOAT_EQ(got.z, 2.0f);
  EXPECT_NEAR(got.u, u, 1e-6);
  EXPECT_NEAR(got.v, v, 1e-6);
  EXPECT_EQ(got.colour, colour);
}

// A whole-picture quad with texture coordinates u0..u1, v0..v1 at vertices
// 4q..4q+3: the bottom edge (y = -2) takes v1.
void ExpectFullQuad(const Event& d, int q, float u0, float u1, float v0, float v1,
                    uint32_t colour) {
  // Stops before an out-of-range read. A failed ASSERT leaves this helper only, so the calling
  // test goes on to its next check.
  ASSERT_GE(d.vertices.size(), size_t(4 * q + 4));
  // The corners run bottom left, bottom right, top right, top left; a quad wound from another
  // corner needs its own vertex checks.
  ExpectVertex(d.vertices[size_t(4 * q)], -2, -2, u0, v1, colour);
  ExpectVertex(d.vertices[size_t(4 * q + 1)], 2, -2, u1, v1, colour);
  ExpectVertex(d.vertices[size_t(4 * q + 2)], 2, 2, u1, v0, colour);
  ExpectVertex(d.vertices[size_t(4 * q + 3)], -2, 2, u0, v0, colour);
}

// Compares bytes, so a matrix holding -0.0 where the identity has 0.0 does not count as identity.
bool IsIdentity(const Matrix& m) {
  const Matrix identity = Matrix::Identity();
  return std::memcmp(&m, &identity, sizeof m) == 0;
}

TEST_F(ScreenEffectsTest, TintPictureRedrawsTheGrabWithTheCellColourAndBlendMode) {
  Run(24, {{1, 300}, {2, 128}, {3, 7}, {4, 1}});  // red 300 keeps its low 8 bits: 44
  EXPECT_EQ(Sequence(), "gd");
  EXPECT_EQ(events_[0].to, Render().grab[0]);
  const Event& d = *Draws()[0];
  // Red 300 is 0x12C and keeps 0x2C, green 128 is 0x80 and blue is 0x07; the alpha byte stays 0.
  ExpectFullQuad(d, 0, 0, 1, 0, 1, 0x002C8007);
  EXPECT_EQ(d.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(d.state.textures[0], Render().grab[0]);
  EXPECT_EQ(d.state.render[D3DRS_ALPHABLENDENABLE], 1u);
  EXPECT_EQ(d.state.render[D3DRS_BLENDOP], uint32_t(D3DBLENDOP_ADD));
  // With COLORVERTEX on and the ambient source set to COLOR1, lighting takes the ambient material
  // from the vertex colour, which is how the cell colour reaches the picture.
  EXPECT_EQ(d.state.render[D3DRS_COLORVERTEX], 1u);
  EXPECT_EQ(d.state.render[D3DRS_AMBIENTMATERIALSOURCE], uint32_t(D3DMCS_COLOR1));
  EXPECT_EQ(std::memcmp(&d.state.material, &Render().default_material, sizeof(Material)), 0);
  // The draw sees the identity view, while the device holds the camera again once the command has
  // finished.
  EXPECT_TRUE(IsIdentity(d.state.view));
  EXPECT_EQ(std::memcmp(&device_state().view, &kCamera, sizeof(Matrix)), 0);
  EXPECT_EQ(Render().blend_mode, 1);
}

TEST_F(ScreenEffectsTest, GlowTapsBuildNineShiftedQuadsPerPass) {
  // Two passes of pattern 0: pass 1 steps by s = 0.004; the grey of a tap
  // of weight w is w 256 / 2 / 16 = 8 w plus the pass's base (0, then 44).
  Run(25, {{1, 2}, {2, 0}});
  // Each pass grabs what the previous one left, clears the target and draws its taps. Without the
  // clear, the additive taps would pile up on the picture they were taken from.
  EXPECT_EQ(Sequence(), "gcdgcd");
  std::vector<const Event*> draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  for (const Event* d : draws) {
    // Nine quads make 9 x 4 = 36 vertices and 9 x 2 = 18 triangles; the last quad starts at vertex
    // 4 x 8 = 32, as its indices below show.
    EXPECT_EQ(d->call.num_vertices, 36u);
    EXPECT_EQ(d->call.primitive_count, 18u);
    EXPECT_EQ(d->state.render[D3DRS_BLENDOP], uint32_t(D3DBLENDOP_ADD));
    EXPECT_EQ(d->state.textures[0], Render().grab[0]);
    ASSERT_EQ(d->indices.size(), 54u);
    EXPECT_EQ(std::vector<uint32_t>(d->indices.end() - 6, d->indices.end()),
              (std::vector<uint32_t>{32, 33, 34, 32, 34, 35}));
  }
  const Event& clear = events_[1];
  EXPECT_EQ(clear.flags, uint32_t(D3DCLEAR_TARGET));
  EXPECT_EQ(clear.colour, 0u);
  // Pass 0 has a step of 0, so no tap is shifted and just the weights tell them apart: weight 4
  // gives 8 x 4 = 32, weight 0.5 gives 4.
  ExpectFullQuad(*draws[0], 0, 0, 1, 0, 1, VertexGrey(32));
  ExpectFullQuad(*draws[0], 6, 0, 1, 0, 1, VertexGrey(4));
  ExpectFullQuad(*draws[1], 0, 0, 1, 0, 1, VertexGrey(32 + 44));            // (0, 0, 4)
  ExpectFullQuad(*draws[1], 2, 0.004f, 1.004f, 0, 1, VertexGrey(16 + 44));  // (1, 0, 2)
  ExpectFullQuad(*draws[1], 6, 0, 1, -0.004f, 0.996f, VertexGrey(4 + 44));  // (0, -1, 0.5)

  // Pattern 2 turns pattern 1's taps on their side. Seven passes: the last
  // steps by 0.024; tap (0, 2, 0.5) greys trunc(0.5 256 / 7 / 16) + 26 = 27.
  Run(25, {{1, 7}, {2, 2}});
  // Fetched again because Run emptied the list the old pointers led into.
  draws = Draws();
  ASSERT_EQ(draws.size(), 7u);
  ExpectFullQuad(*draws[6], 6, 0, 1, 0.048f, 1.048f, VertexGrey(27));
  // The centre tap has weight 4: 4 x 256 / 7 / 16 = 9.14, truncated to 9 before the base 26 is
  // added. Tap 5 below has weight 1, so 2.28 becomes 2, and its shift is 1.5 x 0.024 = 0.036.
  ExpectFullQuad(*draws[6], 0, 0, 1, 0, 1, VertexGrey(9 + 26));
  ExpectFullQuad(*draws[6], 5, 0, 1, 0.036f, 1.036f, VertexGrey(2 + 26));  // (0, 1.5, 1)
}

TEST_F(ScreenEffectsTest, GlowTapsClampPassesAndIgnoreOtherPatterns) {
  struct Case { int passes, pattern; size_t draws; };
  // Nine passes are cut to seven, while zero or negative counts and patterns outside 0..2 draw
  // nothing.
  for (Case c : {Case{9, 1, 7}, Case{7, 1, 7}, Case{0, 0, 0}, Case{-3, 0, 0}, Case{2, 3, 0},
                 Case{2, -1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.passes << " passes, pattern " << c.pattern);
    Run(25, {{1, c.passes}, {2, c.pattern}});
    EXPECT_EQ(Draws().size(), c.draws);
    if (c.draws == 0) {
      // An empty sequence also rules out a stray grab or clear, which the draw count alone would
      // miss.
      EXPECT_EQ(Sequence(), "");
    }
  }
}

TEST_F(ScreenEffectsTest, ZoomStreakZoomsEachCopyIntoTheAccumulatedPicture) {
  // Four copies, divisor 8, fade 64: z = 1 - c / 8; grey 255 for c = 0,
  // else trunc((1 - 64 / 255) (c + 64)) = trunc(0.74902 (c + 64)).
  Run(26, {{1, 4}, {2, 8}, {3, 64}});
  // The clear comes once, before the first copy. Every later grab then holds the sum so far, and
  // the next copy is added on top of it.
  EXPECT_EQ(Sequence(), "gcdgdgdgdg");
  const std::vector<const Event*> draws = Draws();
  ASSERT_EQ(draws.size(), 4u);
  ExpectFullQuad(*draws[0], 0, 0, 1, 0, 1, VertexGrey(255));
  // For c = 1, z = 0.875, so the window is inset by (1 - z) / 2 = 0.0625 on each side, and 0.74902
  // x 65 = 48.69 truncates to 48.
  ExpectFullQuad(*draws[1], 0, 0.0625f, 0.9375f, 0.0625f, 0.9375f, VertexGrey(48));
  ExpectFullQuad(*draws[2], 0, 0.125f, 0.875f, 0.125f, 0.875f, VertexGrey(49));
  ExpectFullQuad(*draws[3], 0, 0.1875f, 0.8125f, 0.1875f, 0.8125f, VertexGrey(50));
  for (const Event* d : draws) {
    EXPECT_EQ(d->state.render[D3DRS_CULLMODE], uint32_t(D3DCULL_NONE));
    EXPECT_EQ(d->state.render[D3DRS_ZENABLE], uint32_t(D3DZB_FALSE));
    EXPECT_EQ(d->state.render[D3DRS_ZWRITEENABLE], 0u);
    EXPECT_EQ(d->state.render[D3DRS_BLENDOP], uint32_t(D3DBLENDOP_ADD));
  }
  // Depth stays off afterwards.
  EXPECT_EQ(device_state().render[D3DRS_ZENABLE], uint32_t(D3DZB_FALSE));

  // A divisor of 0 leaves every copy unzoomed; no copies: nothing at all.
  Run(26, {{1, 3}, {2, 0}, {3, 0}});
  // The expected colour is the draw's own first vertex, so this pins the unzoomed coordinates and
  // an even colour but not which grey it is.
  for (const Event* d : Draws()) ExpectFullQuad(*d, 0, 0, 1, 0, 1, d->vertices[0].colour);
  // Needed beside the loop, which would pass without checking anything if there were no draws.
  EXPECT_EQ(Draws().size(), 3u);
  Run(26, {{1, 0}, {2, 4}});
  EXPECT_EQ(Sequence(), "");
}

TEST_F(ScreenEffectsTest, ReliefPictureDrawsTheDifferencesAndAddsThemToGrey) {
  Run(27, {{1, 250}, {2, -100}});  // a = 0.25, b = -0.1
  // Shifted picture minus picture is grabbed into grab 1; the picture is then redrawn and the
  // opposite shift handled alike into grab 2. The last three draws lay down grey, add the first
  // difference and subtract the second.
  EXPECT_EQ(Sequence(), "gdgddgddd");
  RenderContext& r = Render();
  EXPECT_EQ(events_[0].to, r.grab[0]);
  EXPECT_EQ(events_[2].to, r.grab[1]);
  EXPECT_EQ(events_[5].to, r.grab[2]);
  const std::vector<const Event*> d = Draws();
  ASSERT_EQ(d.size(), 6u);
  struct Want { float u0, v0; uint32_t colour; Texture* texture; int blend; };
  // A blend of 0 stands for blending off, which is free to use because the D3DBLENDOP values start
  // at 1. SUBTRACT takes the target from the source, REVSUBTRACT the source from the target, so
  // the final draw lowers the grey.
  const Want want[6] = {
      {0.25f, -0.1f, kVertexWhite, r.grab[0], D3DBLENDOP_SUBTRACT},
      {0, 0, kVertexWhite, r.grab[0], 0},
      {-0.25f, 0.1f, kVertexWhite, r.grab[0], D3DBLENDOP_SUBTRACT},
      {0, 0, VertexGrey(128), nullptr, 0},
      {0, 0, kVertexWhite, r.grab[1], D3DBLENDOP_ADD},
      {0, 0, kVertexWhite, r.grab[2], D3DBLENDOP_REVSUBTRACT},
  };
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(testing::Message() << "draw " << i);
    const Want& w = want[i];
    // Both ends move by the same amount, so the picture is shifted and never scaled.
    ExpectFullQuad(*d[size_t(i)], 0, w.u0, 1 + w.u0, w.v0, 1 + w.v0, w.colour);
    EXPECT_EQ(d[size_t(i)]->state.textures[0], w.texture);
    EXPECT_EQ(d[size_t(i)]->state.render[D3DRS_ALPHABLENDENABLE], w.blend != 0 ? 1u : 0u);
    // The operator has no effect while blending is off, so it is checked just for the blended
    // draws.
    if (w.blend != 0) {
      EXPECT_EQ(d[size_t(i)]->state.render[D3DRS_BLENDOP], uint32_t(w.blend));
    }
  }
  EXPECT_TRUE(IsIdentity(d[0]->state.view));
  EXPECT_EQ(std::memcmp(&device_state().view, &kCamera, sizeof(Matrix)), 0);
}

// The fold grid: vertex (L, j) at 4 L + j.
struct FoldVertex { int index; float x, y, u, v; uint32_t colour; };

// Checks the listed vertices of a 4 x 4 grid, L being the line and j the place along it: index 9
// is L = 2, j = 1. Vertices not listed go unchecked.
void ExpectFold(const Event& d, std::initializer_list<FoldVertex> want) {
  ASSERT_EQ(d.vertices.size(), 16u);
  for (const FoldVertex& w : want) {
    SCOPED_TRACE(testing::Message() << "vertex " << w.index);
    ExpectVertex(d.vertices[size_t(w.index)], w.x, w.y, w.u, w.v, w.colour);
  }
}

TEST_F(ScreenEffectsTest, FoldPictureWithVerticalFoldLines) {
  // Point-filtered grab without a mip rebuild, whatever the grab settings.
  Render().grab_filter = D3DTEXF_LINEAR;
  // Both settings are the opposite of what the command should use, so the point filter seen below
  // must come from the command itself.
  Render().grab_mips = true;
  Run(30, {{1, 2500}, {2, 0}});  // g = 0.5, f = 1
  EXPECT_EQ(Sequence(), "gdd");
  EXPECT_EQ(events_[0].filter, uint32_t(D3DTEXF_POINT));
  EXPECT_EQ(events_[0].to, Render().grab[0]);
  EXPECT_EQ(events_[0].from.right, 1024);
  EXPECT_EQ(events_[0].from.bottom, 768);
  const std::vector<const Event*> d = Draws();
  ASSERT_EQ(d.size(), 2u);
  // Vertex 5 is L = 1, j = 1: x = -0.5 and y = 0.5 give u = 1.5 / 4 = 0.375 and v = 1/3. The
  // mirrored draw turns u into 2.5 / 4 = 0.625 at the same place.
  const uint32_t grey = VertexGrey(128);
  // x = (2, -g, g, -2)[j], y = 1.5 - L, u = (x + 2) / 4, v = L / 3.
  ExpectFold(*d[0], {{0, 2, 1.5f, 1, 0, grey},
                     {5, -0.5f, 0.5f, 0.375f, 1.0f / 3, kVertexWhite},
                     {10, 0.5f, -0.5f, 0.625f, 2.0f / 3, kVertexWhite},
                     {15, -2, -1.5f, 0, 1, grey}});
  // The same positions, u = (2 - x) / 4, black on the fold lines.
  ExpectFold(*d[1], {{0, 2, 1.5f, 0, 0, grey},
                     {5, -0.5f, 0.5f, 0.625f, 1.0f / 3, 0},
                     {15, -2, -1.5f, 1, 1, grey}});
  for (const Event* e : d) {
    // Three by three cells of two triangles make 54 indices. The first cell joins vertices 0, 1, 4
    // and 5, the last starts at vertex 10.
    ASSERT_EQ(e->indices.size(), 54u);
    EXPECT_EQ(std::vector<uint32_t>(e->indices.begin(), e->indices.begin() + 6),
              (std::vector<uint32_t>{0, 1, 4, 1, 5, 4}));
    EXPECT_EQ(std::vector<uint32_t>(e->indices.end() - 6, e->indices.end()),
              (std::vector<uint32_t>{10, 11, 14, 11, 15, 14}));
    EXPECT_EQ(e->state.textures[0], Render().grab[0]);
    EXPECT_TRUE(IsIdentity(e->state.view));
  }
  // The first draw replaces the picture and the mirrored one is added to it, so black on its fold
  // lines adds nothing there.
  EXPECT_EQ(d[0]->state.render[D3DRS_ALPHABLENDENABLE], 0u);
  EXPECT_EQ(d[1]->state.render[D3DRS_ALPHABLENDENABLE], 1u);
  EXPECT_EQ(d[1]->state.render[D3DRS_BLENDOP], uint32_t(D3DBLENDOP_ADD));
}

TEST_F(ScreenEffectsTest, FoldPictureWithHorizontalFoldLines) {
  const uint32_t grey = VertexGrey(128);
  constexpr float third = 1.0f / 3;
  // f = 1, g = 0.5: outer lines at y = -1.5 (line 0) and 1.5 with
  // v = 1 - L / 3; fold lines at y = g (line 1) and -g with v = (1.5 - y) / 3.
  Run(30, {{1, 2500}, {2, 1}});
  // Here j steps along x: x = 2 - 4 j / 3 and u = -j / 3. Vertex 9 (L = 2, j = 1) thus sits at x =
  // 2/3, y = -g = -0.5 with u = -1/3 and v = (1.5 + 0.5) / 3 = 2/3.
  std::vector<const Event*> d = Draws();
  ASSERT_EQ(d.size(), 2u);
  ExpectFold(*d[0], {{0, 2, -1.5f, 0, 1, grey},
                     {4, 2, 0.5f, 0, third, kVertexWhite},
                     {9, 2.0f / 3, -0.5f, -third, 2 * third, kVertexWhite},
                     {15, -2, 1.5f, -1, 0, grey}});
  // Mirrored at the same positions: v = (1.5 + y) / 3 everywhere.
  ExpectFold(*d[1], {{0, 2, -1.5f, 0, 0, grey},
                     {4, 2, 0.5f, 0, 2 * third, 0},
                     {9, 2.0f / 3, -0.5f, -third, third, 0},
                     {15, -2, 1.5f, -1, 1, grey}});

  // Viewport mode 1: f = 4/3 stretches the outer lines to y = -+2, and the
  // fold lines map v = (2 -+ y) / 4. g = -0.3.
  SetViewportMode(1);
  Run(30, {{1, 1700}, {2, 5}});
  d = Draws();
  ASSERT_EQ(d.size(), 2u);
  ExpectFold(*d[0], {{0, 2, -2, 0, 1, grey},
                     {6, -2.0f / 3, -0.3f, -2 * third, 0.575f, kVertexWhite},
                     {11, -2, 0.3f, -1, 0.425f, kVertexWhite},
                     {13, 2.0f / 3, 2, -third, 0, grey}});
  ExpectFold(*d[1], {{0, 2, -2, 0, 0, grey},
                     {6, -2.0f / 3, -0.3f, -2 * third, 0.425f, 0},
                     {13, 2.0f / 3, 2, -third, 1, grey}});
}

// Adds a displaced world matrix and unskipped grabs, so that world resets and repeated grabs show
// up in the record.
class CompositeLayersTest : public ScreenEffectsTest {
 protected:
  void SetUp() override {
    ScreenEffectsTest::SetUp();
    // Every grab a command asks for reaches the backend, repeats included.
    RenderDevice().set_grab_skipping(false);
    // A world matrix other than the identity, so finding the identity during and after the draw
    // proves that the command set it.
    RenderDevice().SetTransform(D3DTS_WORLD, MatrixTranslation(5, 0, 0));
  }
  // Cells 1 and 2 pick the two layers and differ by default, so swapped layers would be noticed.
  // Cells 4 and 5 are their greys; 0x1C0 shows that just the low byte, 0xC0, counts.
  void Run87(int mode, int first = 5, int second = 6) {
    Run(87, {{1, first}, {2, second}, {3, mode}, {4, 0x1C0}, {5, 32}});
  }
};

TEST_F(CompositeLayersTest, QuadFitsTheFrameOfTheViewportFactor) {
  // Texture coordinates are offset by 1 / 1024 at both ends, and the right edge falls short of 2
  // by 0.5 / 1024.
  constexpr float e = 0.0009765625f, e1 = 1.0009765625f, right = 1.99951171875f;
  // f = 1: y from 1.5 down to 0.5 / 768 - 1.5. Cell 4 = 0x1C0 greys 0xC0.
  Run87(0);
  const uint32_t grey = VertexGrey(0xC0);
  std::vector<const Event*> d = Draws();
  ASSERT_EQ(d.size(), 2u);
  float t = 0.5f / 768 - 1.5f;
  // This quad starts at the top left and goes round by the top right, unlike the one
  // ExpectFullQuad describes, so its corners are checked one by one.
  ExpectVertex(d[0]->vertices[0], -2, 1.5f, e, e, grey);
  ExpectVertex(d[0]->vertices[1], right, 1.5f, e1, e, grey);
  ExpectVertex(d[0]->vertices[2], right, t, e1, e1, grey);
  ExpectVertex(d[0]->vertices[3], -2, t, e, e1, grey);
  EXPECT_EQ(d[0]->indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  // Viewport mode 1 (f = 4/3): from 2 down to 0.5 / 768 - 2.
  SetViewportMode(1);
  Run87(0);
  d = Draws();
  ASSERT_EQ(d.size(), 2u);
  t = 0.5f / 768 - 2;
  ExpectVertex(d[0]->vertices[0], -2, 2, e, e, grey);
  ExpectVertex(d[0]->vertices[2], right, t, e1, e1, grey);
  // d holds the draws of the second run here, so these states are checked under viewport mode 1.
  for (const Event* draw : d) {
    EXPECT_TRUE(IsIdentity(draw->state.view));
    EXPECT_TRUE(IsIdentity(draw->state.world));
    for (uint32_t s : {0u, 1u}) {
      EXPECT_EQ(draw->state.sampler[s][D3DSAMP_MAGFILTER], uint32_t(D3DTEXF_POINT));
      EXPECT_EQ(draw->state.sampler[s][D3DSAMP_MINFILTER], uint32_t(D3DTEXF_POINT));
    }
  }
  // After: camera view, world still identity, linear filters.
  EXPECT_EQ(std::memcmp(&device_state().view, &kCamera, sizeof(Matrix)), 0);
  EXPECT_TRUE(IsIdentity(device_state().world));
  for (uint32_t s : {0u, 1u}) {
    EXPECT_EQ(device_state().sampler[s][D3DSAMP_MAGFILTER], uint32_t(D3DTEXF_LINEAR));
    EXPECT_EQ(device_state().sampler[s][D3DSAMP_MINFILTER], uint32_t(D3DTEXF_LINEAR));
  }
}

TEST_F(CompositeLayersTest, ModesZeroToFourBlendTheSecondLayerOverTheFirst) {
  RenderContext& r = Render();
  for (int mode = 0; mode <= 4; ++mode) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    Run87(mode);
    const std::vector<const Event*> d = Draws();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0]->state.textures[0], r.texture_slots[5]);
    EXPECT_EQ(d[0]->vertices[0].colour, VertexGrey(0xC0));
    // The first layer covers the picture without blending; just the second is combined with what
    // lies below.
    EXPECT_EQ(d[0]->state.render[D3DRS_ALPHABLENDENABLE], 0u);
    EXPECT_EQ(d[0]->state.stage[0][D3DTSS_COLOROP], uint32_t(D3DTOP_MODULATE));
    EXPECT_EQ(d[0]->state.stage[0][D3DTSS_COLORARG1], uint32_t(D3DTA_TEXTURE));
    // In stage 0 there is no earlier result, so CURRENT means the diffuse colour and the layer is
    // multiplied by its vertex grey.
    EXPECT_EQ(d[0]->state.stage[0][D3DTSS_COLORARG2], uint32_t(D3DTA_CURRENT));
    EXPECT_EQ(d[1]->state.textures[0], r.texture_slots[6]);
    EXPECT_EQ(d[1]->vertices[3].colour, VertexGrey(32));
    EXPECT_EQ(d[1]->state.render[D3DRS_ALPHABLENDENABLE], 1u);
    // The modes follow the order of the D3DBLENDOP values, which start at 1: mode 0 gives ADD (1)
    // and mode 4 gives MAX (5).
    EXPECT_EQ(d[1]->state.render[D3DRS_BLENDOP], uint32_t(mode + 1));  // add .. max
    EXPECT_EQ(r.blend_mode, mode + 1);
  }
}

TEST_F(CompositeLayersTest, ModesFiveToFourteenCombineInStageOne) {
  // Indexed by mode - 5, so the order is part of the expectation: mode 8 means D3DTOP_ADD.
  constexpr uint32_t kOps[10] = {D3DTOP_MODULATE,   D3DTOP_MODULATE2X,   D3DTOP_MODULATE4X,
                                 D3DTOP_ADD,        D3DTOP_ADDSIGNED,    D3DTOP_ADDSIGNED2X,
                                 D3DTOP_SUBTRACT,   D3DTOP_ADDSMOOTH,    D3DTOP_MODULATEALPHA_ADDCOLOR,
                                 D3DTOP_DOTPRODUCT3};
  RenderContext& r = Render();
  for (int mode = 5; mode <= 14; ++mode) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    Run87(mode);
    const std::vector<const Event*> d = Draws();
    // A single draw is enough, because the second layer is a second texture stage and not a second
    // quad.
    ASSERT_EQ(d.size(), 1u);
    const DeviceState& s = d[0]->state;
    EXPECT_EQ(s.stage[1][D3DTSS_COLOROP], kOps[mode - 5]);
    EXPECT_EQ(s.stage[1][D3DTSS_COLORARG1], uint32_t(D3DTA_TEXTURE));
    EXPECT_EQ(s.stage[1][D3DTSS_COLORARG2], uint32_t(D3DTA_CURRENT));
    // Both stages read coordinate set 0, so the two layers share the quad's texture coordinates.
    EXPECT_EQ(s.stage[1][D3DTSS_TEXCOORDINDEX], 0u);
    EXPECT_EQ(s.stage[1][D3DTSS_TEXTURETRANSFORMFLAGS], uint32_t(D3DTTFF_COUNT2));
    EXPECT_EQ(s.textures[0], r.texture_slots[5]);
    EXPECT_EQ(s.textures[1], r.texture_slots[6]);
    EXPECT_EQ(s.render[D3DRS_ALPHABLENDENABLE], 0u);
    // Stage 1 has to be off again, or later draws would go on combining with the second layer.
    EXPECT_EQ(device_state().stage[1][D3DTSS_COLOROP], uint32_t(D3DTOP_DISABLE));
  }
  // A grab index for the second layer grabs into GrabTexture 1.
  Run87(8, -1, -1);
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0]->state.textures[0], r.grab[0]);
  EXPECT_EQ(Draws()[0]->state.textures[1], r.grab[1]);
  // Three grabs appear just because SetUp turned grab skipping off.
  EXPECT_EQ(Sequence(), "gggd");  // the command's own grab, then one per binding
}

TEST_F(CompositeLayersTest, ModeSixteenLooksTheSecondTextureUpThroughTheFirst) {
  RenderContext& r = Render();
  Run87(16);
  const std::vector<const Event*> d = Draws();
  ASSERT_EQ(d.size(), 1u);
  const DeviceState& s = d[0]->state;
  EXPECT_EQ(s.textures[0], r.grab[0]);
  EXPECT_EQ(s.textures[1], r.texture_slots[5]);
  EXPECT_EQ(s.textures[2], r.texture_slots[6]);
  EXPECT_EQ(s.stage[0][D3DTSS_COLOROP], uint32_t(D3DTOP_MODULATE));
  // Stage 0 shows the grabbed picture times the vertex colour, its alpha taken straight from the
  // texture.
  EXPECT_EQ(s.stage[0][D3DTSS_COLORARG2], uint32_t(D3DTA_DIFFUSE));
  EXPECT_EQ(s.stage[0][D3DTSS_ALPHAOP], uint32_t(D3DTOP_SELECTARG1));
  EXPECT_EQ(s.stage[0][D3DTSS_ALPHAARG1], uint32_t(D3DTA_TEXTURE));
  // BUMPENVMAP outputs no colour of its own: it uses the stage 1 texel as an offset to the
  // coordinates of stage 2, so the first layer bends the lookup into the second.
  EXPECT_EQ(s.stage[1][D3DTSS_COLOROP], uint32_t(D3DTOP_BUMPENVMAP));
  EXPECT_EQ(s.stage[1][D3DTSS_COLORARG1], uint32_t(D3DTA_TEXTURE));
  EXPECT_EQ(s.stage[1][D3DTSS_COLORARG2], uint32_t(D3DTA_CURRENT));
  // Texture stage states are 32-bit words, so the matrix entries are stored as float bits. This is
  // the identity matrix, which passes the offsets on unscaled and unmixed; 0.0f is all zero bits.
  EXPECT_EQ(s.stage[1][D3DTSS_BUMPENVMAT00], std::bit_cast<uint32_t>(1.0f));
  EXPECT_EQ(s.stage[1][D3DTSS_BUMPENVMAT01], 0u);
  EXPECT_EQ(s.stage[1][D3DTSS_BUMPENVMAT10], 0u);
  EXPECT_EQ(s.stage[1][D3DTSS_BUMPENVMAT11], std::bit_cast<uint32_t>(1.0f));
  EXPECT_EQ(s.stage[2][D3DTSS_COLOROP], uint32_t(D3DTOP_MODULATE));
  EXPECT_EQ(s.stage[2][D3DTSS_COLORARG1], uint32_t(D3DTA_TEXTURE));
  EXPECT_EQ(s.stage[2][D3DTSS_COLORARG2], uint32_t(D3DTA_DIFFUSE));
  EXPECT_EQ(s.stage[2][D3DTSS_TEXCOORDINDEX], 0u);
  // The command unbinds texture 1 and disables both extra stages, so the bump lookup does not leak
  // into later draws.
  EXPECT_EQ(device_state().textures[1], nullptr);
  EXPECT_EQ(device_state().stage[1][D3DTSS_COLOROP], uint32_t(D3DTOP_DISABLE));
  EXPECT_EQ(device_state().stage[2][D3DTSS_COLOROP], uint32_t(D3DTOP_DISABLE));
}

TEST_F(CompositeLayersTest, OtherModesDrawNothing) {
  // 15 is the gap between the stage modes and mode 16; the others lie outside the range on either
  // side.
  for (int mode : {15, 17, -1, 300}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    Run87(mode);
    EXPECT_TRUE(Draws().empty());
    // The grab and the filters happen all the same.
    EXPECT_EQ(Sequence(), "g");
    EXPECT_EQ(device_state().sampler[0][D3DSAMP_MINFILTER], uint32_t(D3DTEXF_LINEAR));
  }
}

TEST_F(ScreenEffectsTest, PointFieldWritesTheSamePointsIntoSlotZeroEveryTime) {
  // i = 0: sin 0 = 0, cos 0 = 1 (32768 & 255 = 0). i = 1: 27573 & 255 = 181,
  // 17704 & 255 = 40. i = 2: 29795 & 255 = 99, -13636 & 255 = 188.
  WorkMesh().vertex_count = 77;  // the work mesh is left alone
  SheetBuilder sheet;
  // Two equal rows in one frame, loaded by hand because Run takes a single row; both draws must
  // show the same points from slot 0.
  sheet.row(13, {{1, 3}});
  sheet.row(13, {{1, 3}});
  sheet.row(0);
  Load(sheet);
  RunFrame();
  const std::vector<const Event*> d = Draws();
  ASSERT_EQ(d.size(), 2u);
  for (const Event* e : d) {
    EXPECT_EQ(e->call.type, uint32_t(D3DPT_POINTLIST));
    EXPECT_FALSE(e->call.indexed);
    EXPECT_EQ(e->call.primitive_count, 3u);
    EXPECT_EQ(e->state.stream, MeshSlots().slots[0].vertices);
    // The recorder steps through the buffer by sizeof(MeshVertex), so its vertices are meaningful
    // just when the stride agrees with that size.
    EXPECT_EQ(e->state.stream_stride, 36u);
    EXPECT_EQ(e->state.textures[0], nullptr);
    EXPECT_EQ(e->state.render[D3DRS_ZWRITEENABLE], 0u);
    EXPECT_EQ(e->state.render[D3DRS_ALPHATESTENABLE], 0u);
    EXPECT_EQ(e->state.render[D3DRS_ALPHABLENDENABLE], 1u);
    // ONE and ONE with ADD sum the points with the picture, so overlapping points get brighter.
    EXPECT_EQ(e->state.render[D3DRS_SRCBLEND], uint32_t(D3DBLEND_ONE));
    EXPECT_EQ(e->state.render[D3DRS_DESTBLEND], uint32_t(D3DBLEND_ONE));
    EXPECT_EQ(e->state.render[D3DRS_BLENDOP], uint32_t(D3DBLENDOP_ADD));
    EXPECT_TRUE(IsIdentity(e->state.view));
    ASSERT_EQ(e->vertices.size(), 3u);
    ExpectVertex(e->vertices[0], -2, -1.5f, 0, 0, kVertexWhite);
    // The low byte spans the picture: x = 181 / 64 - 2 = 0.828125 and y = 40 / 128 x 1.5 - 1.5 =
    // -1.03125. Masking also brings the negative cosine of the next point into 0..255.
    ExpectVertex(e->vertices[1], 181.0f / 64 - 2, 40.0f / 128 * 1.5f - 1.5f, 0, 0, kVertexWhite);
    ExpectVertex(e->vertices[2], 99.0f / 64 - 2, 188.0f / 128 * 1.5f - 1.5f, 0, 0, kVertexWhite);
  }
  EXPECT_EQ(WorkMesh().vertex_count, 77);

  // Viewport mode 1 scales y by f = 1024 / 768; the largest count a cell
  // holds draws that many points; none below 1.
  SetViewportMode(1);
  Run(13, {{1, 32767}});
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0]->call.primitive_count, 32767u);
  // The scale applies to the finished y: -1.03125 x 4/3 = -1.375.
  EXPECT_FLOAT_EQ(Draws()[0]->vertices[1].y, (40.0f / 128 * 1.5f - 1.5f) * (1024.0f / 768));
  Run(13, {{1, 0}});
  EXPECT_EQ(Sequence(), "");
}

}  // namespace
}  // namespace mg::test
