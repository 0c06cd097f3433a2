// What `sheet dis --stats` reports of a sheet: each type it uses with its
// row count, the types whose rows would do nothing, and unknown numbers.
#include <gtest/gtest.h>

#include <array>

#include "commands/catalogue.h"
#include "commands/sheet_stats.h"
#include "support/engine_fixture.h"

namespace mg::test {
namespace {

TEST(SheetStats, CountsRowsPerTypeAndNamesWhatWouldBeSkipped) {
  SheetBuilder sheet;
  sheet.row(1);                     // Header
  sheet.row(6, {{1, 255}});         // ClearTarget
  sheet.row(6);                     // ClearTarget
  sheet.row(50);                    // Ellipsoid, handler removed below
  sheet.row(300);                   // no such type
  sheet.row(-2);                    // nor this one
  sheet.row(0);                     // EndOfSheet
  std::vector<uint8_t> image = sheet.bytes();
  image.push_back(7);               // a stray byte, not a row

  std::array<CommandInfo, kCommandTypeCount> commands = kCatalogue;
  commands[50].handler = nullptr;
  const std::vector<CommandUse> uses = SheetCommandUse(image, commands);
  ASSERT_EQ(uses.size(), 6u);
  struct Want { int type, rows; bool missing, unknown; };
  const Want want[] = {{-2, 1, false, true}, {0, 1, false, false}, {1, 1, false, false},
                       {6, 2, false, false}, {50, 1, true, false}, {300, 1, false, true}};
  for (size_t i = 0; i < uses.size(); ++i) {
    SCOPED_TRACE(want[i].type);
    EXPECT_EQ(uses[i].type, want[i].type);
    EXPECT_EQ(uses[i].rows, want[i].rows);
    EXPECT_EQ(uses[i].missing_handler, want[i].missing);
    EXPECT_EQ(uses[i].unknown, want[i].unknown);
  }
  const std::string report = SheetStatsReport(image, commands);
  EXPECT_NE(report.find("2\t6\tClearTarget\n"), std::string::npos) << report;
  EXPECT_NE(report.find("7 rows of 6 command types; without a handler: 50 Ellipsoid; unknown types: -2, 300\n"),
            std::string::npos) << report;
}

TEST(SheetStats, TheCatalogueLeavesNoTypeOfTheShowWithoutItsHandler) {
  SheetBuilder sheet;
  sheet.row(1);
  sheet.row(50);
  sheet.row(0);
  const std::string report = SheetStatsReport(sheet.bytes());
  EXPECT_NE(report.find("3 rows of 3 command types; every type has its handler\n"), std::string::npos)
      << report;
}

}  // namespace
}  // namespace mg::test
