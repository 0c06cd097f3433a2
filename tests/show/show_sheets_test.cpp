// The sheets of the embedded show: they round-trip through the text form,
// use no type without a handler, are what the binary embeds, and run their
// first minute without a message.
#include <gtest/gtest.h>

#include <filesystem>

#include "geometry/mesh_slots.h"
#include "platform/picture_file.h"
#include "platform/resources.h"
#include "commands/sheet_file.h"
#include "commands/sheet_stats.h"
#include "commands/text_form.h"
#include "support/engine_fixture.h"

namespace mg::test {
namespace {

std::vector<std::filesystem::path> ShowSheets() {
  std::vector<std::filesystem::path> sheets;
  for (const auto& entry : std::filesystem::directory_iterator(MG_SOURCE_DIR "/show"))
    if (IsTextSheetPath(entry.path().string())) sheets.push_back(entry.path());
  return sheets;
}

TEST(ShowSheets, RoundTripThroughTheTextFormAndAreEmbedded) {
  const auto sheets = ShowSheets();
  ASSERT_GE(sheets.size(), 2u);
  for (const auto& path : sheets) {
    SCOPED_TRACE(path.string());
    SheetFileResult assembled = ReadSheetFile(path.string());
    ASSERT_TRUE(assembled.ok()) << assembled.error;
    DisassembleResult text = DisassembleSheet(assembled.bytes);
    ASSERT_TRUE(text.ok()) << text.error;
    AssembleResult again = AssembleSheet(text.text);
    ASSERT_TRUE(again.ok()) << again.error->message;
    EXPECT_EQ(again.bytes, assembled.bytes);

    for (const CommandUse& use : SheetCommandUse(assembled.bytes))
      EXPECT_FALSE(use.missing_handler || use.unknown) << "type " << use.type << " would do nothing";

    const int id = path.filename() == "show.mgs" ? kShowSheetResource : kSoundSheetResource;
    const auto embedded = FindResource(id);
    EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), assembled.bytes.begin(),
                           assembled.bytes.end()));
  }
}

TEST(ShowSheets, WindowIconsAreEmbeddedSquarePictures) {
  for (auto [id, side] : {std::pair{kLargeIconResource, 32u}, {kSmallIconResource, 16u}}) {
    Picture icon;
    std::string reason;
    ASSERT_TRUE(DecodePicture(FindResource(id), &icon, &reason)) << id << ": " << reason;
    EXPECT_EQ(icon.width, side);
    EXPECT_EQ(icon.height, side);
    // transparent corners, an opaque middle
    EXPECT_EQ(icon.argb.front() >> 24, 0u);
    EXPECT_EQ(icon.argb[(side / 2) * side + side / 2] >> 24, 255u);
  }
}

class EmbeddedShowTest : public EngineTest {};

TEST_F(EmbeddedShowTest, FirstMinuteRunsWithoutMessagesAndEndsEveryFrame) {
  ResetProcessState();
  clock_.set_ticks(0);
  ASSERT_TRUE(StartShow(std::make_unique<gpu::Device>()));
  for (int64_t k = 0; k < 3600; ++k) {
    clock_.set_ticks(k);
    RunFrame();
    ASSERT_FALSE(RenderDevice().state().in_scene) << "frame " << k;
    ASSERT_EQ(ShowClock(), double(k));
  }
  for (const Message& m : sink_.messages) ADD_FAILURE() << m.caption << ": " << m.text;
}

// The first frame stores the fern (a 4 x 1 cylinder and a 6 x 4 ellipsoid
// appended) and the 160 x 160 terrain; the growth scene draws its nine
// solids and the canopy scene the terrain and 700 ferns, one draw each,
// both around four screen draws of their own: the sky, the rectangle that
// binds the spot texture, the drifting spots and the kick's pulse (and the
// canopy its horizon's haze).
TEST_F(EmbeddedShowTest, ScenesDrawTheirSolidsAndTheStoredMeshes) {
  ResetProcessState();
  clock_.set_ticks(0);
  ASSERT_TRUE(StartShow(std::make_unique<gpu::Device>()));
  const MeshSlot& fern = MeshSlots().slots[1];
  EXPECT_EQ(fern.vertex_count, 5 * 2 + 7 * 5);
  EXPECT_EQ(fern.primitive_count, 2 * 4 * 1 + 2 * 6 * 4);
  const MeshSlot& terrain = MeshSlots().slots[2];
  EXPECT_EQ(terrain.vertex_count, 161 * 161);
  EXPECT_EQ(terrain.primitive_count, 2 * 160 * 160);

  struct Window { const char* scene; int64_t tick; uint64_t draws; };
  for (const Window w : {Window{"growth", 2300, 9 + 4}, Window{"canopy", 3200, 1 + 700 + 5}}) {
    SCOPED_TRACE(w.scene);
    clock_.set_ticks(w.tick);
    RunFrame();  // sets the show clock the next frame draws with
    const uint64_t before = RenderDevice().draw_count();
    RunFrame();
    EXPECT_EQ(RenderDevice().draw_count() - before, w.draws);
  }
  for (const Message& m : sink_.messages) ADD_FAILURE() << m.caption << ": " << m.text;
  for (const Message& m : sink_.notices) ADD_FAILURE() << m.caption << ": " << m.text;
}

}  // namespace
}  // namespace mg::test
