#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/engine_fixture.h"

namespace mg::test {
namespace {

class SheetAccessTest : public EngineTest {};

TEST_F(SheetAccessTest, CellBoundsAreCheckedOnBothEnds) {
  struct Case { int row, cell; bool valid; };
  constexpr Case kCases[] = {
      {9999, 127, true}, {0, 0, true},     {10000, 0, false},
      {-1, 0, false},    {0, 128, false},  {0, -1, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " cell " << c.cell);
    sink_.messages.clear();
    WriteCell(c.row, c.cell, 1234);
    EXPECT_EQ(ReadCell(c.row, c.cell), c.valid ? 1234 : 0);
    if (c.valid) {
      EXPECT_TRUE(sink_.messages.empty());
    } else {
      ASSERT_EQ(sink_.messages.size(), 2u);
      EXPECT_EQ(sink_.messages[0].text, "bounds");
      EXPECT_EQ(sink_.messages[0].caption, "write error");
      EXPECT_EQ(sink_.messages[1].text, "bounds");
      EXPECT_EQ(sink_.messages[1].caption, "read error");
    }
  }
  // A rejected write stores nothing anywhere: the neighbours stay 0.
  EXPECT_EQ(ReadCell(1, 0), 0);
}

TEST_F(SheetAccessTest, CellsAreSignedLittleEndianAndPairsReadTwoCells) {
  WriteCell(3, 5, 0xFFFF);
  EXPECT_EQ(ReadCell(3, 5), -1);
  WriteCell(3, 6, 0x12345);  // only the low 16 bits are stored
  EXPECT_EQ(ReadCell(3, 6), 0x2345);
  WriteCell(3, 4, 0x0102);
  WriteCell(3, 5, 0x0304);
  EXPECT_EQ(ReadCellPair(3, 2), 0x03040102u);
  // Out of the sheet: 0 and no box, never a neighbouring row's bytes.
  sink_.messages.clear();
  EXPECT_EQ(ReadCellPair(3, 64), 0u);
  EXPECT_EQ(ReadCellPair(10000, 0), 0u);
  EXPECT_EQ(ReadCellPair(-1, 0), 0u);
  EXPECT_TRUE(sink_.messages.empty());
}

// An image's cells read as the sheet's do; what lies outside the image
// (a short last row, a row or cell out of range) reads 0.
TEST_F(SheetAccessTest, ImageCellsReadInsideTheImageOnly) {
  std::vector<uint8_t> image(kRowStride + 4, 0);
  image[2 * 5] = 0x34;
  image[2 * 5 + 1] = 0xFF;    // row 0, cell 5: 0xFF34
  image[kRowStride + 2] = 7;  // row 1, cell 1: the image's last whole cell
  struct Case { int row, cell, value; };
  constexpr Case kCases[] = {
      {0, 5, -204}, {1, 1, 7}, {1, 2, 0}, {2, 0, 0}, {-1, 5, 0}, {0, -1, 0}, {0, 128, 0},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(ImageCell(image, c.row, c.cell), c.value) << c.row << ", " << c.cell;
}

TEST_F(SheetAccessTest, RowTextOfMaximumLengthEndsAtTheLastByte) {
  SheetBuilder sheet;
  sheet.row(1, {}, std::string(32, 'x'));
  Load(sheet);
  EXPECT_EQ(RowText(0), std::string(32, 'x'));
  EXPECT_EQ(Sheets().master_bytes()[255], 0);
  EXPECT_EQ(RowText(1), "");
}

TEST_F(SheetAccessTest, LoadingKeepsRowsPastTheImageAndClearsTheLoopStart) {
  WriteCell(5, 1, 77);
  Interpreter().loop_start_row = 3;
  Interpreter().loop_start_seen = true;
  SheetBuilder sheet;
  sheet.row(1);
  sheet.row(0);
  Load(sheet);
  EXPECT_EQ(ReadCell(5, 1), 77);
  EXPECT_EQ(Interpreter().loop_start_row, 0);
  EXPECT_FALSE(Interpreter().loop_start_seen);
}

TEST_F(SheetAccessTest, FreshContextSheetHoldsAHeaderInRowZero) {
  EXPECT_EQ(ReadCell(0, 0), 1);
  EXPECT_EQ(ReadCell(1, 0), 0);
}

}  // namespace
}  // namespace mg::test
