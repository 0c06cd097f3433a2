// The filter commands on a state-only device: each row's cells reach the
// program's registers with the row's scale (x component, register order),
// each command draws one pass and unbinds its programs, and the sources
// are bound as the command says.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace mg::test {
namespace {

using namespace gpu;

// Needed for the type 73 row, whose first cell of 90 must arrive as a half turn's half, kPi / 2.
constexpr double kPi = 3.141592653589793;

// One row and what it must leave on the device. The length of `constants` matters as much as its
// values: the register just after the last one listed must stay untouched.
struct Case {
  int type;
  std::vector<std::pair<int, int>> cells;
  std::vector<double> constants;  // c0.. from the cells
  // When false, stage 0 must still be null after the frame, since the loop empties it first.
  bool binds_grab = true;         // GrabTexture 0 on stage 0
};

using FilterCommandsTest = EngineTest;

TEST_F(FilterCommandsTest, CellsReachTheRegistersWithTheirScales) {
  // Not each constant is its cell over 256. Type 73 turns -128 into +0.5 and ends with a 1 that no
  // cell supplies, type 97 gives 0.0001 for cells of 0 and -5, and type 161 expects 512 from a row
  // without cells.
  const std::vector<Case> cases = {
      {63, {{1, 128}}, {128 / 256.0}},
      {64, {}, {}},
      {92, {}, {}},
      {96, {{1, 256}, {2, -64}, {3, 512}, {4, 32}}, {1, -0.25, 2, 0.125}},
      {65, {{1, 300}, {2, -20}}, {300 / 256.0, -20 / 256.0}},
      {23, {}, {}},
      {84, {}, {}},
      {78, {{1, 255}, {2, 51}, {3, -10}}, {1, 0.2, -10 / 255.0}},
      {79, {{1, 102}}, {0.4}},
      {73, {{1, 90}, {2, -128}, {3, 64}, {4, -32}}, {kPi / 2, 0.5, 0.25, -0.125, 1}},
      {71, {{1, 250}, {2, -150}, {3, 400}, {4, 5}}, {2.5, -1.5, 4, 0.05}},
      {97, {{1, 64}, {2, -5}}, {0.25, 0.0001}},
      {97, {{1, 0}, {2, 128}}, {0.0001, 0.5}},
      {176, {{1, 40}, {2, 51}, {3, -30}}, {40, 51 / 256.0, -30}},
      {161, {}, {512}},
      {70, {{1, -128}, {2, 26}, {3, 24}, {4, 768}, {5, 64}, {6, 128}, {7, -256}},
       {-0.5, 26 / 256.0, 24, 3, 2.25, 0.5, -1}},
      {124, {{1, 300}, {2, -200}, {3, 40}}, {0.3, -0.2, 4}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("type " + std::to_string(k.type));
    // Registers primed with a value no cell gives, and stage 0 emptied.
    const float primed[4] = {-777, 0, 0, 0};
    // Eight registers are enough: the longest list, type 70, fills c0 to c6 and leaves c7 to show
    // an extra write. A longer list needs a higher bound here.
    for (uint32_t r = 0; r < 8; ++r) RenderDevice().SetPixelShaderConstantF(r, primed, 1);
    RenderDevice().SetTexture(0, nullptr);
    SheetBuilder sheet;
    sheet.row(k.type);
    sheet.row(0);
    std::vector<uint8_t> bytes = sheet.bytes();
    // Cells are patched in as 16-bit values, low byte first, so -64 (0xFFC0) in cell 2 becomes C0
    // at byte 4 and FF at byte 5. The offsets count from the start of the sheet, so the tested row
    // must stay its first row.
    for (auto [cell, value] : k.cells) {
      bytes[size_t(2 * cell)] = uint8_t(value & 0xFF);
      bytes[size_t(2 * cell + 1)] = uint8_t(value >> 8 & 0xFF);
    }
    LoadSheetBytes(bytes);
    // Read after loading, so that the difference covers the frame alone.
    const uint64_t draws = RenderDevice().draw_count();
    RunFrame();
    EXPECT_EQ(RenderDevice().draw_count(), draws + 1);
    const DeviceState& s = device_state();
    for (size_t r = 0; r < k.constants.size(); ++r)
      EXPECT_FLOAT_EQ(s.pixel_constants[r][0], float(k.constants[r])) << "c" << r;
    EXPECT_EQ(s.pixel_constants[k.constants.size()][0], -777.0f) << "one register too many";
    EXPECT_EQ(s.textures[0], k.binds_grab ? Render().grab[0] : nullptr);
    EXPECT_EQ(s.pixel_program, nullptr);
    EXPECT_EQ(s.vertex_program, nullptr);
  }
}

TEST_F(FilterCommandsTest, TextureCellsBindStageOneThroughTheIndex) {
  struct Bind { int type; int index; Texture* want; };
  for (const Bind& b : {Bind{72, 9, Render().texture_slots[9]}, Bind{88, -1, Render().grab[1]},
                        Bind{85, -3, RenderDevice().depth_texture()},
                        Bind{72, -2, Render().font_texture}}) {
    SCOPED_TRACE("type " + std::to_string(b.type) + " index " + std::to_string(b.index));
    // Slot 3 is none of the wanted textures, so a command that leaves stage 1 alone fails.
    RenderDevice().SetTexture(1, Render().texture_slots[3]);
    RunRow(b.type, {{1, b.index}});
    EXPECT_EQ(device_state().textures[0], Render().grab[0]);
    EXPECT_EQ(device_state().textures[1], b.want);
  }
  // Refused indices leave stage 1 as it was.
  for (int index : {256, -4}) {
    RenderDevice().SetTexture(1, Render().texture_slots[3]);
    RunRow(88, {{1, index}});
    EXPECT_EQ(device_state().textures[1], Render().texture_slots[3]) << index;
  }
}

TEST_F(FilterCommandsTest, TheTextureLockKeepsTheMaterialAndStageOneButNotTheGrab) {
  Material red{};
  red.Diffuse = {1, 0, 0, 1};
  // A lock of 1 holds the material and stage 1; with -1 the row replaces both.
  for (int lock : {1, -1}) {
    SCOPED_TRACE("lock " + std::to_string(lock));
    Render().texture_lock = lock;
    RenderDevice().SetMaterial(red);
    RenderDevice().SetTexture(0, nullptr);
    // Emptied in each round, so null below means the row did not bind slot 4.
    RenderDevice().SetTexture(1, nullptr);
    RunRow(88, {{1, 4}});
    const Material want = lock == 1 ? red : Render().default_material;
    EXPECT_EQ(device_state().material.Diffuse.g, want.Diffuse.g);
    EXPECT_EQ(device_state().textures[0], Render().grab[0]);
    EXPECT_EQ(device_state().textures[1], lock == 1 ? nullptr : Render().texture_slots[4]);
  }
}

}  // namespace
}  // namespace mg::test
