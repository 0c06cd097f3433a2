// Named values and expressions in the text form: defines, cell expressions,
// rounding into cells, and the errors an author sees.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "commands/named_values.h"
#include "commands/text_form.h"
#include "sheet/sheet.h"

namespace mg {
namespace {

// Reads a cell as a signed 16-bit number, low byte first: bytes FE FF give 0xFFFE, which is -2.
// Row and cell must lie inside r.bytes.
int16_t CellOf(const AssembleResult& r, int row, int cell) {
  size_t at = size_t(row) * kRowStride + size_t(cell) * 2;
  return int16_t(uint16_t(r.bytes[at] | (r.bytes[at + 1] << 8)));
}

TEST(NamedValues, ExpressionsFollowArithmeticRules) {
  NamedValues names;
  // 7.2 has no exact binary form, so results such as row * 32 are compared with EXPECT_DOUBLE_EQ,
  // which allows a few units in the last place.
  ASSERT_TRUE(names.Define("row", 7.2));
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"1 + 2 * 3", 7},          {"(1 + 2) * 3", 9},    {"-2 * -3", 6},
      {"10 - 4 - 3", 3},         {"12 / 4 / 3", 1},     {"17 % 5", 2},
      {"row * 32", 230.4},       {"0x10 + 1", 17},      {"-(row)", -7.2},
      {"  2.5 * 4 ", 10},
  };
  for (const Case& c : cases) {
    ExpressionError error;
    std::optional<double> v = names.Evaluate(c.text, &error);
    ASSERT_TRUE(v) << c.text << ": " << error.message;
    EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
  }
}

TEST(NamedValues, BadExpressionsSayWhereAndWhy) {
  NamedValues names;
  struct Case {
    const char* text;
    // Counts from 0: in "1 / 0" the divisor sits at 4, and in "(1 + 2" the missing ')' is reported
    // at 6, just past the text.
    size_t offset;
    const char* message_part;
  } cases[] = {
      {"1 / 0", 4, "division by zero"},  {"2 * tempo", 4, "no value named 'tempo'"},
      {"(1 + 2", 6, "expected ')'"},     {"1 +", 3, "expected a number"},
      {"3 4", 2, "unexpected '4'"},      {"2x", 1, "name cannot start with a digit"},
  };
  for (const Case& c : cases) {
    ExpressionError error;
    EXPECT_FALSE(names.Evaluate(c.text, &error)) << c.text;
    EXPECT_EQ(error.offset, c.offset) << c.text;
    EXPECT_NE(error.message.find(c.message_part), std::string::npos) << c.text << ": " << error.message;
  }
  // The expression is well formed, yet 200 nested levels are refused. A caller that wants no error
  // details may pass null.
  std::string deep(200, '(');
  EXPECT_FALSE(names.Evaluate(deep + "1" + std::string(200, ')'), nullptr));
}

// Halves round away from zero, and the range applies after rounding: 65535.4 becomes 65535 and
// fits, 65535.5 would become 65536 and gives no value.
TEST(NamedValues, CellValuesRoundToTheNearestWholeNumberWithinTheCellRange) {
  EXPECT_EQ(CellValueOf(230.4), 230);
  EXPECT_EQ(CellValueOf(460.8), 461);
  EXPECT_EQ(CellValueOf(2.5), 3);
  EXPECT_EQ(CellValueOf(-2.5), -3);
  EXPECT_EQ(CellValueOf(65535.4), 65535);
  EXPECT_EQ(CellValueOf(-32768), -32768);
  EXPECT_FALSE(CellValueOf(65535.5));
  EXPECT_FALSE(CellValueOf(-32769));
}

TEST(NamedValues, DefinesGiveCellsTheirValuesAndAreNoRows) {
  // row is 900 / 125 = 7.2, pattern 230.4 and growth 921.6. Names keep their fractions until a
  // cell is filled: a pattern rounded to 230 would make growth 920, not 922.
  AssembleResult r = AssembleSheet(
      "define row = 6 * 60 * 2.5 / 125  # ticks of a row\n"
      "define pattern = row * 32\n"
      "Header\n"
      "define growth = pattern * 4\n"
      "CallSection section=@a windowed=1 start=growth length=(pattern * 8 - 1)\n"
      "Section \"a\"\n"
      "ClearTarget red=row*3 green=-(2) blue=0x10\n"
      "EndOfSheet\n");
  ASSERT_TRUE(r.ok()) << r.error->message;
  ASSERT_EQ(r.bytes.size(), 5 * kRowStride);
  EXPECT_EQ(CellOf(r, 1, 1), 1);              // the label still resolves
  EXPECT_EQ(CellOf(r, 1, 3), 922);            // 921.6
  EXPECT_EQ(CellOf(r, 1, 5), 1842);           // 1843.2 - 1 = 1842.2
  EXPECT_EQ(CellOf(r, 3, 1), 22);             // 21.6
  EXPECT_EQ(CellOf(r, 3, 2), -2);
  EXPECT_EQ(CellOf(r, 3, 3), 16);
}

// A define counts from its own line downward, so `later` is unknown on the row above it.
TEST(NamedValues, AssemblerErrorsNameTheLineAndColumn) {
  struct Case {
    const char* text;
    // Both count from 1. The expression in `define a = 1 / (2 - 2)` begins in column 12 and its
    // divisor lies 4 characters further on, hence column 16.
    int line, column;
    const char* message_part;
  } cases[] = {
      {"define a = 1\ndefine a = 2\n", 2, 8, "'a' is already defined"},
      {"define 1a = 2\n", 1, 8, "expected a name"},
      {"define a 2\n", 1, 10, "expected '='"},
      {"Header\nClearTarget red=nope\n", 2, 17, "no value named 'nope'"},
      {"Header\nClearTarget red=(100*1000)\n", 2, 17, "outside -32768..65535"},
      {"define a = 1 / (2 - 2)\n", 1, 16, "division by zero"},
      {"Header\nClearTarget red=later\ndefine later = 1\n", 2, 17, "no value named 'later'"},
  };
  for (const Case& c : cases) {
    AssembleResult r = AssembleSheet(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error->line, c.line) << c.text;
    EXPECT_EQ(r.error->column, c.column) << c.text;
    EXPECT_NE(r.error->message.find(c.message_part), std::string::npos) << r.error->message;
  }
}

}  // namespace
}  // namespace mg
