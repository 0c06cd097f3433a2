// tests/fixtures/generators.mgs end to end: one small lit, textured scene
// per mesh generator (a picture and a .x mesh loaded from files, a stored
// mesh scattered), each with a modifier, in a 3 x 3 grid of tiles under an
// orbiting camera. Every tile must show its solid over its own clear colour,
// at every second of the flight, and the files must load without a word.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "commands/sheet_file.h"
#include "platform/resources.h"
#include "shell/show_clock.h"
#include "sheet/sheet.h"
#include "shell/shell.h"
#include "support/render_gpu_fixture.h"

namespace mg::test {
namespace {

using SceneFixtureGpuTest = RenderGpuTest;

TEST_F(SceneFixtureGpuTest, EveryTileShowsItsSolidAsTheCameraCircles) {
  // The sheet names its files relative to the repository root.
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(MG_SOURCE_DIR), 0);
  const SheetFileResult sheet = ReadSheetFile("tests/fixtures/generators.mgs");
  ASSERT_TRUE(sheet.ok()) << sheet.error;
  LoadSheetBytes(sheet.bytes);
  clock_.set_ticks(0);
  RunFrame();  // the preparations, before the show runs
  ASSERT_EQ(chdir(cwd), 0);
  // As start-up does: the clock follows the (virtual) timer from here.
  StartRealTimeClock();
  ShowClockStateRef().show_running = true;

  constexpr int kTileWidth = 341, kTileHeight = 256;
  for (int64_t tick : {60, 120, 180, 240}) {
    SCOPED_TRACE("tick " + std::to_string(tick));
    clock_.set_ticks(tick - 1);
    RunFrame();  // sets the clock the next frame's camera reads
    clock_.set_ticks(tick);
    RunFrame();
    const std::vector<uint8_t> rgba = Read(gpu::Surface{});
    for (int tile = 0; tile < 9; ++tile) {
      SCOPED_TRACE("tile " + std::to_string(tile));
      const int x0 = (tile % 3) * kTileWidth, y0 = (tile / 3) * kTileHeight;
      // The tile's clear colour, as its section writes it.
      const uint8_t clear[3] = {uint8_t(20 + 8 * tile), 30, uint8_t(40 + 4 * tile)};
      int covered = 0;
      for (int y = y0 + 4; y < y0 + kTileHeight - 4; ++y)
        for (int x = x0 + 4; x < x0 + kTileWidth - 4; ++x) {
          const uint8_t* p = &rgba[(size_t(y) * 1024 + x) * 4];
          if (std::abs(p[0] - clear[0]) + std::abs(p[1] - clear[1]) + std::abs(p[2] - clear[2]) > 24)
            ++covered;
        }
      // Each solid covers a few hundred to some thousands of the tile's
      // 83,000 pixels; none fills it (that would be a tile drawn over).
      EXPECT_GT(covered, 150);
      EXPECT_LT(covered, kTileWidth * kTileHeight / 2);
    }
  }
  for (const Message& m : sink_.messages) ADD_FAILURE() << m.caption << ": " << m.text;
  for (const Message& m : sink_.notices) ADD_FAILURE() << m.caption << ": " << m.text;
}

// tests/fixtures/screen_commands.mgs runs every screen-space command in its
// own window of 40 ticks over a lit ellipsoid: each window's frame must run
// without a message, and each command must change the picture the plain
// scene gives at the same time (a frame of the sheet with the windows cut).
TEST_F(SceneFixtureGpuTest, EveryScreenCommandChangesThePicture) {
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(MG_SOURCE_DIR), 0);
  const SheetFileResult sheet = ReadSheetFile("tests/fixtures/screen_commands.mgs");
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(sheet.ok()) << sheet.error;
  // The same sheet with every window call turned into an empty command.
  std::vector<uint8_t> plain = sheet.bytes;
  for (size_t row = 0; row * kRowStride < plain.size(); ++row) {
    uint8_t* r = &plain[row * kRowStride];
    if (r[0] == 31 && r[4] == 1) r[0] = 29;  // a windowed CallSection -> EmptyCommand
  }
  // The text window draws with the show's font.
  std::ifstream font_file(MG_SOURCE_DIR "/show/font.bin", std::ios::binary);
  ASSERT_TRUE(font_file) << "show/font.bin";
  OverrideResource(kFontResource, std::vector<uint8_t>(std::istreambuf_iterator<char>(font_file), {}));
  auto frame_at = [&](const std::vector<uint8_t>& bytes, int64_t tick) {
    ResetProcessState();
    RecreateRenderContext();
    EXPECT_EQ(chdir(MG_SOURCE_DIR), 0);
    LoadSheetBytes(bytes);
    clock_.set_ticks(0);
    RunFrame();
    EXPECT_EQ(chdir(cwd), 0);
    StartRealTimeClock();
    ShowClockStateRef().show_running = true;
    clock_.set_ticks(tick - 1);
    RunFrame();
    clock_.set_ticks(tick);
    RunFrame();
    return Read(gpu::Surface{});
  };
  for (int window = 0; window < 23; ++window) {
    const int64_t tick = 40 * window + 20;
    SCOPED_TRACE("tick " + std::to_string(tick));
    const std::vector<uint8_t> with = frame_at(sheet.bytes, tick);
    const std::vector<uint8_t> without = frame_at(plain, tick);
    size_t changed = 0;
    for (size_t i = 0; i + 3 < with.size(); i += 4)
      if (std::abs(with[i] - without[i]) + std::abs(with[i + 1] - without[i + 1]) +
              std::abs(with[i + 2] - without[i + 2]) > 6)
        ++changed;
    EXPECT_GT(changed, 1000u);
  }
  ClearResourceOverrides();
  for (const Message& m : sink_.messages) ADD_FAILURE() << m.caption << ": " << m.text;
  for (const Message& m : sink_.notices) ADD_FAILURE() << m.caption << ": " << m.text;
}

}  // namespace
}  // namespace mg::test
