/*
 * Checks the text form of sheets in both directions: sheets of 256-byte rows are made by hand,
 * from random numbers or from text, then disassembled and assembled again, and the bytes must
 * match. ExpectRoundTrip carries that check, while tables of cases pin the exact wording, the
 * choice of labels and the error positions. The last group runs the kit's sheet command in a
 * temporary directory and looks at exit status, output streams and the files left behind; status 2
 * stands for bad input or usage, 1 for a failed read or write. Random sheets come from fixed
 * seeds, so a failure repeats.
 */
#include "commands/text_form.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kit/sheet_command.h"
#include "commands/catalogue.h"
#include "sheet/sheet.h"
#include "commands/sheet_file.h"

namespace mg {
namespace {

// A sheet image built row by row in a test.
struct SheetBytes {
  // The whole image, row after row. Its size is fixed by the constructor, so pointers from row()
  // stay valid while a test fills the rows.
  std::vector<uint8_t> bytes;

  // Zero-filled, so a cell that a test leaves alone is 0 and a short text already has zeros behind
  // it.
  explicit SheetBytes(int rows) : bytes(size_t(rows) * kRowStride, 0) {}
  int rows() const { return int(bytes.size() / kRowStride); }
  uint8_t* row(int r) { return bytes.data() + size_t(r) * kRowStride; }
  // Stores the low 16 bits, low byte first, so 0xFFFF and -1 give the same cell. Returns the sheet
  // itself so that calls can be chained.
  SheetBytes& Cell(int r, int cell, int value) {
    row(r)[cell * 2] = uint8_t(value & 0xFF);
    row(r)[cell * 2 + 1] = uint8_t((value >> 8) & 0xFF);
    return *this;
  }
  // The text may have at most 32 characters: the 32nd lands in byte 254 and its zero in byte 255,
  // the last of the row. Bytes behind the zero keep what they held, which some tests use to leave
  // garbage there.
  SheetBytes& Text(int r, std::string_view text) {
    std::copy(text.begin(), text.end(), row(r) + kRowTextOffset);
    row(r)[kRowTextOffset + text.size()] = 0;
    return *this;
  }
};

int16_t CellOf(const std::vector<uint8_t>& bytes, int row, int cell) {
  size_t at = size_t(row) * kRowStride + size_t(cell) * 2;
  return int16_t(uint16_t(bytes[at] | (bytes[at + 1] << 8)));
}

// Disassembles, assembles the text and expects the same bytes; returns the text.
std::string ExpectRoundTrip(const std::vector<uint8_t>& bytes) {
  // The checks are EXPECT rather than ASSERT because gtest's ASSERT macros return without a value
  // and so cannot stand in a function that returns a string.
  DisassembleResult text = DisassembleSheet(bytes);
  EXPECT_TRUE(text.ok()) << text.error;
  AssembleResult back = AssembleSheet(text.text);
  EXPECT_TRUE(back.ok()) << (back.error ? FormatTextFormError("dis", *back.error) : "")
                         << "\n" << text.text;
  // Compared inside EXPECT_TRUE so that a failure shows the readable text instead of two long byte
  // dumps.
  EXPECT_TRUE(back.bytes == bytes) << text.text;
  return text.text;
}

// The first row of the disassembly that starts with `command`.
std::string LineStarting(const std::string& text, std::string_view command) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // The last line may lack its newline; it then ends with the text.
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    // substr stops at the end of the line, so a line shorter than the command is simply unequal.
    // This is a prefix match: a longer name that begins the same way would match too.
    if (line.substr(0, command.size()) == command) return std::string(line);
    pos = end + 1;
  }
  // No such line gives an empty string, which then fails the caller's comparison.
  return {};
}

// ---------------------------------------------------------------------------
// Readable form

TEST(TextForm, SmallSheetDisassemblesToItsReadableForm) {
  SheetBytes s(15);
  s.Cell(0, 0, 1);                                                     // Header
  s.Cell(1, 0, 83).Cell(1, 1, 1);                                      // ResetState
  // This call keeps its number 2 in the text, because the label of section 2 is "scene 2" and the
  // space keeps it from being written after '@'.
  s.Cell(2, 0, 31).Cell(2, 1, 2).Cell(2, 2, 1).Cell(2, 3, 968).Cell(2, 5, 1193);
  s.Cell(3, 0, 31).Cell(3, 1, 1);                                      // calls "intro"
  s.Cell(4, 0, 33);                                                    // EndFrame
  s.Cell(5, 0, 2).Cell(5, 1, 1).Text(5, "intro");
  // Cells print as signed numbers, so 0xFFFF in cell 4 becomes alpha=-1.
  s.Cell(6, 0, 6).Cell(6, 1, 255).Cell(6, 4, 0xFFFF).Cell(6, 9, 7);    // cell 9 unnamed
  s.Cell(7, 0, 34).Cell(7, 7, 10);                                     // range name rate7
  s.Cell(8, 0, 32);
  s.Cell(9, 0, 2).Cell(9, 2, 1).Text(9, "scene 2");                   // not an identifier
  // "ab.png" ends in byte 229, so cell 115 lies wholly after it.
  s.Cell(10, 0, 89).Cell(10, 1, 3).Text(10, "ab.png").Cell(10, 115, 256);
  // "a.png" ends in byte 228, and byte 229 of the same cell is not zero: no string.
  s.Cell(11, 0, 89).Text(11, "a.png");
  // Byte 229 is the high byte of cell 114, and the zero that ends the text is its low byte. The 5
  // therefore reads as 5 * 256 = 1280, and the row falls back to cells 111 to 114.
  s.row(11)[229] = 5;
  // Types without a name, and numbers outside the catalogue such as the -1 in the next row, are
  // written as Type and the signed number.
  s.Cell(12, 0, 187);
  s.Cell(13, 0, -1);
  s.Cell(14, 0, 32);

  // 'a' = 0x61, '.' = 0x2E, 'p' = 0x70, 'n' = 0x6E, 'g' = 0x67.
  const std::string expected =
      "# 15 rows\n"
      "Header\n"
      "ResetState state=1\n"
      "CallSection section=2 windowed=1 start=968 length=1193\n"
      "CallSection section=@intro\n"
      "EndFrame\n"
      "\n"
      "Section \"intro\" state=1  # row 5, section 1\n"
      "ClearTarget red=255 alpha=-1 @9=7\n"
      "SetAnimationRate rate7=10\n"
      "ReturnFromSection\n"
      "\n"
      "Section \"scene 2\" keep_viewport=1  # row 9, section 2\n"
      "LoadTextureFile \"ab.png\" slot=3 @115=256\n"
      "LoadTextureFile @111=24832 @112=28718 @113=26478 @114=1280\n"
      "Type187\n"
      "Type-1\n"
      "ReturnFromSection\n";
  // The exact text is compared first. Assembling the literal afterwards, rather than the
  // disassembler's output, tests the assembler on its own even when the first comparison fails.
  DisassembleResult text = DisassembleSheet(s.bytes);
  ASSERT_TRUE(text.ok()) << text.error;
  EXPECT_EQ(text.text, expected);
  AssembleResult back = AssembleSheet(expected);
  ASSERT_TRUE(back.ok()) << back.error->message;
  EXPECT_TRUE(back.bytes == s.bytes);
}

TEST(TextForm, AssemblerAcceptsEverySpellingOfValuesAndTypes) {
  // The mix is deliberate: CRLF, blank lines, both comment marks, spaces around '=', a leading
  // tab, and a text before or after the cells. Blank and comment lines make no rows, so ten rows
  // are expected.
  AssembleResult r = AssembleSheet(
      "  Header   # comment\r\n"
      "\n"
      "// a whole-line comment\n"
      "ClearTarget red = 65535 green=-32768 blue=0x7fff alpha=-0x10 @9=+12 // trailing\n"
      "Type187\n"
      "Type-1 @5=3\n"
      "Type0xFFFF\n"
      "Type31 section=4\n"  // a named type by number keeps its cell names
      "LoadTextureFile slot=1 \"a#b//c \\\"q\\\" \\\\ \\t\\xff\"\n"
      "LoadTextureFile \"ab\" @113=9\n"
      "\tLoadTextureFile \"\"   @112=1\n"
      "LoadTextureFile \"12345678901234567890123456789012\"\n");
  ASSERT_TRUE(r.ok()) << FormatTextFormError("t", *r.error);
  ASSERT_EQ(r.bytes.size(), size_t(10) * kRowStride);
  EXPECT_EQ(CellOf(r.bytes, 0, 0), 1);
  EXPECT_EQ(CellOf(r.bytes, 1, 0), 6);
  // 65535 and -1 are the same 16 bits, and CellOf reads them as signed.
  EXPECT_EQ(CellOf(r.bytes, 1, 1), -1);
  EXPECT_EQ(CellOf(r.bytes, 1, 2), -32768);
  EXPECT_EQ(CellOf(r.bytes, 1, 3), 0x7FFF);
  EXPECT_EQ(CellOf(r.bytes, 1, 4), -16);
  EXPECT_EQ(CellOf(r.bytes, 1, 9), 12);
  EXPECT_EQ(CellOf(r.bytes, 2, 0), 187);
  EXPECT_EQ(CellOf(r.bytes, 3, 0), -1);
  EXPECT_EQ(CellOf(r.bytes, 3, 5), 3);
  // Type0xFFFF and Type-1 are two spellings of one type number.
  EXPECT_EQ(CellOf(r.bytes, 4, 0), -1);
  EXPECT_EQ(CellOf(r.bytes, 5, 0), 31);
  EXPECT_EQ(CellOf(r.bytes, 5, 1), 4);

  // Inside quotes '#' and '//' are plain characters, not the start of a comment. The comparison
  // includes the ending zero.
  const uint8_t* text = r.bytes.data() + 6 * kRowStride + kRowTextOffset;
  const uint8_t want[] = {'a', '#', 'b', '/', '/', 'c', ' ', '"', 'q', '"',
                          ' ', '\\', ' ', '\t', 0xFF, 0};
  EXPECT_TRUE(std::equal(std::begin(want), std::end(want), text));
  EXPECT_EQ(CellOf(r.bytes, 6, 1), 1);

  // "ab": bytes 223, 224 and the zero in 225; cell 113 starts at byte 226.
  const uint8_t* row7 = r.bytes.data() + 7 * kRowStride;
  EXPECT_EQ(row7[223], 'a');
  EXPECT_EQ(row7[224], 'b');
  EXPECT_EQ(row7[225], 0);
  EXPECT_EQ(CellOf(r.bytes, 7, 113), 9);
  // An empty text claims only byte 223, so cell 112 (bytes 224..225) is free.
  EXPECT_EQ(CellOf(r.bytes, 8, 112), 1);
  // 32 characters end with their zero in the row's last byte.
  const uint8_t* row9 = r.bytes.data() + 9 * kRowStride;
  // Digits run from 1 to 0 three times and then 1, 2, so the 32nd character is '2' and sits in
  // byte 223 + 31 = 254.
  EXPECT_EQ(row9[223], '1');
  EXPECT_EQ(row9[254], '2');
  EXPECT_EQ(row9[255], 0);
}

// Which bytes of the text area still read as a string: the string form is
// chosen only where the cells left over can say the rest exactly.
TEST(TextForm, RowTextIsShownAsAStringOnlyWhereItRoundTrips) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, uint8_t>> bytes;  // byte offset in the row, value
    std::string expected_line;
  };
  // Gives the characters without an ending zero. The zero comes from the blank row, which is why
  // 33 characters have none.
  auto text = [](std::string_view s) {
    std::vector<std::pair<int, uint8_t>> b;
    for (size_t i = 0; i < s.size(); ++i) b.push_back({kRowTextOffset + int(i), uint8_t(s[i])});
    return b;
  };
  // Takes the list by value, so the caller's list stays as it was. The pair goes to the end and is
  // written last, so it would win over an earlier one for the same byte.
  auto with = [](std::vector<std::pair<int, uint8_t>> b, int at, uint8_t v) {
    b.push_back({at, v});
    return b;
  };
  const std::string k32(32, 'x');
  // 'x' = 0x78 in every byte from 223 to 255.
  std::string all_x = "LoadTextureFile @111=30720";
  // A cell wholly inside the text holds two characters: 0x7878 = 30840. Cell 111 has just its high
  // byte there, with byte 222 left at zero: 0x7800 = 30720.
  for (int cell = 112; cell < kCellsPerRow; ++cell) all_x += " @" + std::to_string(cell) + "=30840";
  // The expected numbers follow from the bytes. For "abc" with byte 222 set to 1, cell 111 is
  // 0x6101 = 24833 and cell 112, 'b' low and 'c' high, is 0x6362 = 25442. The tab row shows that
  // the two directions differ: the assembler reads \t, but the disassembler writes such a text as
  // cells.
  const Case cases[] = {
      {"plain text", text("abc"), "LoadTextureFile \"abc\""},
      {"32 characters", text(k32), "LoadTextureFile \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\""},
      // No terminator in the row: the cells carry all 33 bytes.
      {"33 characters", with(text(k32), 255, 'x'), all_x},
      // Byte 222 is cell 111's low byte, which a string cannot carry.
      {"byte 222 set", with(text("abc"), 222, 1), "LoadTextureFile @111=24833 @112=25442"},
      // Terminator in byte 225 ends cell 112; cell 113 is free.
      {"cell after an even text", with(text("ab"), 226, 9), "LoadTextureFile \"ab\" @113=9"},
      // Terminator in byte 226 starts cell 113, whose high byte is set.
      {"garbage beside the terminator", with(text("abc"), 227, 1),
       "LoadTextureFile @111=24832 @112=25442 @113=256"},
      {"a tab in the text", text("a\tb"), "LoadTextureFile @111=24832 @112=25097"},
      {"quote and backslash", text("q\"\\"), "LoadTextureFile \"q\\\"\\\\\""},
      {"empty text, cell behind it", {{224, 7}}, "LoadTextureFile @112=7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SheetBytes s(1);
    // 89 is LoadTextureFile, a type whose row text is shown as a string where possible.
    s.Cell(0, 0, 89);
    for (auto [at, v] : c.bytes) s.row(0)[at] = v;
    // The bytes must survive whichever form was chosen; the form itself is checked afterwards.
    std::string dis = ExpectRoundTrip(s.bytes);
    std::string line = LineStarting(dis, "LoadTextureFile");
    EXPECT_EQ(line, c.expected_line);
  }
}

// ---------------------------------------------------------------------------
// Round trips

TEST(TextForm, RandomBytesRoundTrip) {
  // The standard fixes the output of mt19937 for a given seed, so these sheets are the same on
  // every platform.
  std::mt19937 random(20240611);
  for (int sheet = 0; sheet < 20; ++sheet) {
    SCOPED_TRACE(sheet);
    int rows = 1 + int(random() % 400);
    std::vector<uint8_t> bytes(size_t(rows) * kRowStride);
    // Cell 0 is random too and nearly always falls outside the catalogue, so this test leans on
    // the TypeN form and on numbered cells. The next test covers the known types.
    for (uint8_t& b : bytes) b = uint8_t(random());
    ExpectRoundTrip(bytes);
  }
}

// Known types with random cells, and text areas close to a string: terminated
// or not, with garbage after the zero, with byte 222 set.
TEST(TextForm, KnownTypesWithEdgyTextAreasRoundTrip) {
  std::mt19937 random(77);
  for (int sheet = 0; sheet < 10; ++sheet) {
    SCOPED_TRACE(sheet);
    SheetBytes s(300);
    for (int r = 0; r < s.rows(); ++r) {
      uint8_t* row = s.row(r);
      // About a quarter of the bytes get random values. Starting at byte 2 leaves the type cell
      // out; it is set next, to a number within the catalogue.
      for (int b = 2; b < kRowStride; ++b) row[b] = random() % 4 == 0 ? uint8_t(random()) : 0;
      s.Cell(r, 0, int(random() % kCommandTypeCount));
      // 0 to 33: a length of 33 fills bytes 223 to 255 and leaves no room for an ending zero,
      // while 32 is the longest text that still has one.
      int length = int(random() % 34);
      for (int i = 0; i < length && i <= kRowTextMaxChars; ++i)
        row[kRowTextOffset + i] = uint8_t(' ' + random() % 95);
      // Must follow the loop above, which writes the characters, and precede the garbage below,
      // which starts one byte behind this zero.
      if (length <= kRowTextMaxChars) row[kRowTextOffset + length] = 0;
      for (int b = kRowTextOffset + length + 1; b < kRowStride; ++b)
        row[b] = random() % 8 == 0 ? uint8_t(random()) : 0;
      // Byte 222 is the low byte of cell 111 and rules out the string form when it is set.
      // Clearing it in half of the rows lets many of them qualify.
      if (random() % 2) row[222] = 0;
    }
    ExpectRoundTrip(s.bytes);
  }
}

// Sheets as people write them: small values, sections with labels, calls,
// file names, an EndOfSheet in the middle, trailing zero rows.
TEST(TextForm, PlausibleSheetsRoundTripAndReadBack) {
  // Mostly unique labels; a few that cannot be called by label.
  const char* odd_labels[] = {"dup", "not ident", "9lives", ""};
  std::mt19937 random(5);
  // Counts label references over all the sheets, so that the check at the end sees whether labels
  // were written at all.
  int label_refs = 0;
  for (int sheet = 0; sheet < 20; ++sheet) {
    SCOPED_TRACE(sheet);
    int rows = 50 + int(random() % 300);
    SheetBytes s(rows);
    // Row 0 is a Header, so every section made below lies where calls count it.
    s.Cell(0, 0, 1);
    int sections = 0;
    for (int r = 1; r < rows; ++r) {
      // Out of 100 draws about 12 give a section and 12 a call; an EndOfSheet comes about once in
      // 800 rows. The rest are other commands.
      int pick = int(random() % 100);
      if (pick < 12) {
        // The counter makes scene_N unique within a sheet, so such a section can be called by its
        // label unless an EndOfSheet cuts it off.
        std::string label = random() % 4 == 0 ? odd_labels[random() % 4]
                                              : "scene_" + std::to_string(sections);
        s.Cell(r, 0, 2).Cell(r, 1, int(random() % 3)).Text(r, label);
        ++sections;
      } else if (pick < 24) {
        // Ranges from 1 to three past the sections made so far. Some calls thus point forward, and
        // some may point at a section that never comes and must keep their number.
        s.Cell(r, 0, 31).Cell(r, 1, 1 + int(random() % (sections + 3)));
        if (random() % 2) s.Cell(r, 2, 1).Cell(r, 3, int(random() % 5000)).Cell(r, 5, 600);
      } else if (pick == 24 && random() % 8 == 0) {
        s.Cell(r, 0, 0);  // sections below it are out of reach
      } else {
        // Starts at 3 so that this branch adds no EndOfSheet, Header or Section row, which would
        // upset the mix chosen above.
        s.Cell(r, 0, 3 + int(random() % (kCommandTypeCount - 3)));
        for (int n = int(random() % 5); n > 0; --n)
          s.Cell(r, 1 + int(random() % 12), int(random() % 2001) - 1000);
        // Cells 100 to 127 reach into the text area, which starts in cell 111, so some of these
        // rows cannot be shown with a string.
        if (random() % 10 == 0) s.Cell(r, 100 + int(random() % 28), 65535);
        // Written after the cell above. The zero behind the 17 characters falls in byte 240, so a
        // 65535 in cell 120 (bytes 240 and 241) leaves 0xFF beside it and forces the row into
        // cells.
        if (random() % 10 == 0) s.Text(r, "pictures/tile.png");
      }
    }
    // Clears the last 0 to 5 rows. A row of zeros has type 0, which is EndOfSheet.
    for (int r = rows - int(random() % 6); r < rows; ++r)
      std::fill(s.row(r), s.row(r) + kRowStride, 0);
    std::string text = ExpectRoundTrip(s.bytes);
    // The disassembler's own output disassembles to itself.
    AssembleResult again = AssembleSheet(text);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(DisassembleSheet(again.bytes).text, text);
    // Label references follow '=' directly, as in section=@scene_3.
    for (size_t at = text.find("=@"); at != std::string::npos; at = text.find("=@", at + 1))
      ++label_refs;
  }
  // Without this floor, a disassembler that wrote plain numbers for all calls would still pass the
  // round trips.
  EXPECT_GT(label_refs, 200);  // the readable form was really chosen
}

// ---------------------------------------------------------------------------
// Labels

TEST(TextForm, LabelsResolveAsCallsCountSections) {
  // A label turns into the position of its section among the Section rows from row 1 on, not into
  // a row number: "second" is on row 8 and becomes 2. The two rows named "dup" are accepted
  // because no call uses that label.
  AssembleResult r = AssembleSheet(
      "Section \"zero\"\n"              // row 0: calls start counting at row 1
      "ResetState\n"                    // not a section
      "CallSection section=@second\n"   // row 2, forward reference
      "CallSection @1=@first windowed=1\n"
      "EndFrame\n"
      "Section \"first\"\n"             // section 1
      "ResetState\n"
      "CallSection section=@first\n"    // row 7, backward reference
      "Section \"second\"\n"            // section 2
      "Section \"dup\"\n"               // duplicates harm only when called
      "Section \"dup\"\n");
  ASSERT_TRUE(r.ok()) << FormatTextFormError("t", *r.error);
  EXPECT_EQ(CellOf(r.bytes, 2, 1), 2);
  // This call gave its target as @1=@first, so a label works by cell number as well as by cell
  // name.
  EXPECT_EQ(CellOf(r.bytes, 3, 1), 1);
  EXPECT_EQ(CellOf(r.bytes, 3, 2), 1);
  EXPECT_EQ(CellOf(r.bytes, 7, 1), 1);
}

TEST(TextForm, LabelErrorsNameTheReference) {
  struct Case {
    const char* text;
    int line, column;
    const char* message;
  };
  const Case cases[] = {
      {"Header\nCallSection section=@nowhere\n", 2, 21, "unknown section label 'nowhere'"},
      {"Header\nSection \"a\"\nSection \"a\"\nCallSection section=@a\n", 4, 21,
       "section label 'a' is on more than one row (rows 1 and 2)"},
      {"Section \"top\"\nCallSection section=@top\n", 2, 21,
       "section label 'top' is on row 0, which calls do not count as a section"},
      {"Header\nCallSection  @1 = @late\nEndOfSheet\nSection \"late\"\n", 2, 19,
       "section 'late' on row 3 lies below the EndOfSheet row 2, where calls stop looking"},
      {"Section \"a\"\nCallSection windowed=@a\n", 2, 22,
       "a section label is only a value of CallSection's cell 1"},
      {"Section \"a\"\nScale x=@a\n", 2, 9, "a section label is only a value of CallSection's cell 1"},
      {"CallSection section=@\n", 1, 21, "expected a section label after '@'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AssembleResult r = AssembleSheet(c.text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->line, c.line);
    EXPECT_EQ(r.error->column, c.column);
    EXPECT_EQ(r.error->message, c.message);
    // A failed assembly hands back no bytes, so a caller cannot mistake the rows read before the
    // error for a sheet.
    EXPECT_TRUE(r.bytes.empty());
  }
}

// A label is written if it leads back to the same number. A duplicate, or the same label on row 0,
// would be refused on the way back, so the call keeps its number.
TEST(TextForm, DisassemblerWritesALabelOnlyWhereItReadsBack) {
  struct Case {
    const char* what;
    // Calls are given here by number, so the bytes do not depend on label lookup and the
    // disassembler alone decides whether to write a label.
    const char* sheet;
    const char* call;  // the first CallSection row as disassembled
  };
  const Case cases[] = {
      {"unique label", "Header\nCallSection section=2\nSection \"a\"\nSection \"b\"\n",
       "CallSection section=@b"},
      {"duplicate label", "Header\nCallSection section=2\nSection \"a\"\nSection \"a\"\n",
       "CallSection section=2"},
      {"label shared with row 0", "Section \"a\"\nCallSection section=1\nSection \"a\"\n",
       "CallSection section=1"},
      {"no such section", "Header\nCallSection section=3\nSection \"a\"\nSection \"b\"\n",
       "CallSection section=3"},
      {"section below EndOfSheet", "Header\nCallSection section=1\nEndOfSheet\nSection \"a\"\n",
       "CallSection section=1"},
      {"zero and negative", "Header\nCallSection section=-1\nSection \"a\"\n",
       "CallSection section=-1"},
      // The label is in the bytes but cannot be shown as a string (byte 225 set).
      {"label not shown", "Header\nCallSection section=1\nSection @111=0x6100 @112=0x100\n",
       "CallSection section=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AssembleResult r = AssembleSheet(c.sheet);
    ASSERT_TRUE(r.ok()) << FormatTextFormError("t", *r.error);
    // A wrongly chosen label would fail here, either as an assembly error or as a changed cell.
    std::string text = ExpectRoundTrip(r.bytes);
    EXPECT_EQ(LineStarting(text, "CallSection"), c.call);
  }
}

// ---------------------------------------------------------------------------
// Errors

TEST(TextForm, ErrorsNameLineAndColumn) {
  // Each text has one mistake, and its message is compared word for word.
  struct Case {
    const char* text;
    int line, column;
    const char* message;
  };
  // The column marks the token at fault: the opening quote of an unterminated string, but the
  // backslash of a bad escape, as in column 19 of "a\qb". For a cell that overlaps the text it is
  // the cell, whether it stands before or behind the string. Even an empty text conflicts with
  // cell 111, whose high byte is byte 223.
  const Case cases[] = {
      {"Header\n  Bogus x=1\n", 2, 3, "unknown command 'Bogus'"},
      {"header\n", 1, 1, "unknown command 'header'"},  // names are case-sensitive
      {"Type\n", 1, 1, "unknown command 'Type'"},
      {"Type70000\n", 1, 1, "unknown command 'Type70000'"},
      {"Scale x=1 colour=3\n", 1, 11, "'Scale' has no cell named 'colour'"},
      {"Type187 x=1\n", 1, 9, "'Type187' has no cell named 'x'"},
      {"Scale x 1\n", 1, 9, "expected '='"},
      {"Scale x=\n", 1, 9, "expected a value"},
      {"Scale x=65536\n", 1, 9,
       "bad value '65536': expected a number in -32768..65535 (decimal or 0x hex)"},
      {"Scale y=-32769\n", 1, 9,
       "bad value '-32769': expected a number in -32768..65535 (decimal or 0x hex)"},
      {"Scale z=0x10000\n", 1, 9,
       "bad value '0x10000': expected a number in -32768..65535 (decimal or 0x hex)"},
      {"Scale x=12ab\n", 1, 9,
       "bad value '12ab': expected a number in -32768..65535 (decimal or 0x hex)"},
      {"Scale x=1 @1=2\n", 1, 11, "cell 1 is set twice on this row"},
      {"Scale @0=2\n", 1, 7, "cell 0 is the command type; write it as the command"},
      {"Scale @128=2\n", 1, 7, "cell number out of range 1..127"},
      {"Scale @=2\n", 1, 7, "expected a cell number after '@'"},
      {"Scale 5\n", 1, 7, "unexpected '5': expected name=value, @N=value or a \"text\""},
      {"LoadTextureFile \"abc\n", 1, 17, "unterminated string"},
      {"LoadTextureFile \"abc\\\n", 1, 17, "unterminated string"},
      {"LoadTextureFile \"123456789012345678901234567890123\"\n", 1, 17,
       "row text longer than 32 characters"},
      {"LoadTextureFile \"a\\qb\"\n", 1, 19, "unknown escape '\\q'"},
      {"LoadTextureFile \"a\\x4\"\n", 1, 19, "'\\x' takes exactly two hex digits"},
      {"LoadTextureFile \"a\\x00\"\n", 1, 19,
       "a zero byte would end the text; write the cells instead"},
      {"LoadTextureFile \"a\" \"b\"\n", 1, 21, "a row has only one text"},
      // "abc" and its zero fill bytes 223..226: cells 111..113.
      {"LoadTextureFile \"abc\" @113=1\n", 1, 23,
       "cell 113 overlaps the row text (3 characters from byte 223)"},
      {"LoadTextureFile @111=1 \"\"\n", 1, 17,
       "cell 111 overlaps the row text (0 characters from byte 223)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AssembleResult r = AssembleSheet(c.text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->line, c.line);
    EXPECT_EQ(r.error->column, c.column);
    EXPECT_EQ(r.error->message, c.message);
  }
  // The form is file:line:column: message, which many editors and terminals can jump to.
  EXPECT_EQ(FormatTextFormError("show.mgs", {3, 7, "unknown command 'X'"}),
            "show.mgs:3:7: unknown command 'X'");
}

TEST(TextForm, SheetsOfMoreThan10000RowsAreRefused) {
  std::string text = "# full\n";
  // Exactly the limit of 10000 rows; the comment line at the top does not count as one.
  for (int r = 0; r < kSheetRows; ++r) text += "Header\n";
  AssembleResult full = AssembleSheet(text);
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full.bytes.size(), kSheetBytes);

  text += "\n  Header\n";
  AssembleResult over = AssembleSheet(text);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error->line, kSheetRows + 3);
  EXPECT_EQ(over.error->column, 3);
  EXPECT_EQ(over.error->message, "too many rows: a sheet holds at most 10000");

  EXPECT_TRUE(DisassembleSheet(full.bytes).ok());
  // One row above the limit. The bytes are all zero, so it is the size that is refused and not the
  // content.
  std::vector<uint8_t> big(kSheetBytes + kRowStride);
  DisassembleResult refused = DisassembleSheet(big);
  EXPECT_EQ(refused.error, "10001 rows; a sheet holds at most 10000");
  EXPECT_TRUE(refused.text.empty());

  // 3 * 256 + 1 = 769 bytes.
  std::vector<uint8_t> odd(3 * kRowStride + 1);
  EXPECT_EQ(DisassembleSheet(odd).error,
            "size 769 bytes is not a whole number of 256-byte rows");
  // An empty file is a sheet of no rows.
  EXPECT_EQ(DisassembleSheet({}).text, "# 0 rows\n");
  EXPECT_TRUE(AssembleSheet("").ok());
}

// ---------------------------------------------------------------------------
// Files and the kit command

class SheetCommandTest : public testing::Test {
 protected:
  // The random suffix keeps test runs that happen at the same time out of each other's directory.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("mg_text_form_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const char* name) const { return (dir_ / name).string(); }
  // The stream is a temporary, destroyed at the end of the statement, so the data is flushed and
  // the file closed before a command reads it. An existing file is replaced.
  void Write(const char* name, std::string_view data) const {
    std::ofstream(Path(name), std::ios::binary) << data;
  }
  // A file that cannot be opened reads as an empty string.
  std::string Read(const char* name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Counts the entries directly in dir_. Tests use it to notice temporary or partial output that a
  // command left behind.
  int Files() const {
    return int(std::distance(std::filesystem::directory_iterator(dir_),
                             std::filesystem::directory_iterator()));
  }

  // Runs `mossglade-kit sheet ...`; stderr goes to `err`.
  int Run(std::vector<std::string> args, std::string* err = nullptr, std::string* out = nullptr) {
    // The arguments are taken by value because the command name goes in front of them. This must
    // come before the pointers are collected: inserting moves the strings and would leave earlier
    // pointers invalid.
    args.insert(args.begin(), "sheet");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // Both streams are captured on every run, and both captures are ended below even when the
    // caller asked for neither, because gtest allows one capture of a stream at a time.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    int status = RunSheetCommand(int(argv.size()), argv.data());
    std::string o = testing::internal::GetCapturedStdout();
    std::string e = testing::internal::GetCapturedStderr();
    // The caller's strings are replaced, not appended to, so one variable can serve several runs.
    if (err) *err = e;
    if (out) *out = o;
    return status;
  }

  std::filesystem::path dir_;
};

TEST_F(SheetCommandTest, AssemblesAndDisassemblesFiles) {
  const char* text = "Header\nSection \"a\"\nCallSection section=@a\n";
  Write("show.mgs", text);
  ASSERT_EQ(Run({"asm", Path("show.mgs"), "-o", Path("show.sheet")}), 0);
  std::string binary = Read("show.sheet");
  AssembleResult expected = AssembleSheet(text);
  // The file holds the rows and nothing else, without a header of its own.
  EXPECT_EQ(binary, std::string(expected.bytes.begin(), expected.bytes.end()));

  std::string out;
  ASSERT_EQ(Run({"dis", Path("show.sheet")}, nullptr, &out), 0);
  // Without -o the text goes to standard output.
  EXPECT_EQ(out, DisassembleSheet(expected.bytes).text);
  ASSERT_EQ(Run({"dis", Path("show.sheet"), "-o", Path("back.mgs")}), 0);
  EXPECT_EQ(Read("back.mgs"), out);
  // A .mgs input to dis is read as text and rewritten in the disassembler's form.
  ASSERT_EQ(Run({"dis", "-o", Path("again.mgs"), Path("show.mgs")}), 0);
  EXPECT_EQ(Read("again.mgs"), out);

  // A .mgs path is assembled while it is read, so text and binary files give the same bytes.
  SheetFileResult read = ReadSheetFile(Path("back.mgs"));
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_TRUE(read.bytes == expected.bytes);
  EXPECT_EQ(Files(), 4);  // no temporary files left behind
}

TEST_F(SheetCommandTest, BadInputExitsWith2AndWritesNothing) {
  Write("bad.mgs", "Header\n\nScale x=1 w=2\n");
  // Old content in the output file shows that a failed assembly leaves an existing file alone.
  Write("out.sheet", "old");
  std::string err;
  EXPECT_EQ(Run({"asm", Path("bad.mgs"), "-o", Path("out.sheet")}, &err), 2);
  EXPECT_EQ(err, Path("bad.mgs") + ":3:11: 'Scale' has no cell named 'w'\n");
  EXPECT_EQ(Read("out.sheet"), "old");

  // 300 is one row of 256 bytes and 44 more.
  Write("odd.sheet", std::string(300, '\1'));
  EXPECT_EQ(Run({"dis", Path("odd.sheet"), "-o", Path("out.mgs")}, &err), 2);
  EXPECT_EQ(err, Path("odd.sheet") + ": size 300 bytes is not a whole number of 256-byte rows\n");
  Write("big.sheet", std::string(kSheetBytes + kRowStride, '\0'));
  EXPECT_EQ(Run({"dis", Path("big.sheet"), "-o", Path("out.mgs")}, &err), 2);
  EXPECT_EQ(err, Path("big.sheet") + ": 10001 rows; a sheet holds at most 10000\n");
  EXPECT_EQ(ReadSheetFile(Path("big.sheet")).status, SheetFileStatus::BadInput);
  EXPECT_EQ(Files(), 4);  // bad.mgs, out.sheet, odd.sheet, big.sheet: no out.mgs

  // Usage errors.
  EXPECT_EQ(Run({"asm", Path("bad.mgs")}, &err), 2);
  EXPECT_NE(err.find("no output file"), std::string::npos);
  EXPECT_EQ(Run({"dis"}, &err), 2);
  EXPECT_EQ(Run({"dis", "a", "b"}, &err), 2);
  EXPECT_EQ(Run({"dis", "--frobnicate", "a"}, &err), 2);
  EXPECT_EQ(Run({"asm", "x.mgs", "-o"}, &err), 2);
  EXPECT_EQ(Run({"fold"}, &err), 2);
  // With no arguments, argv holds just "sheet".
  EXPECT_EQ(Run({}, &err), 2);
}

TEST_F(SheetCommandTest, IoFailuresExitWith1) {
  std::string err;
  EXPECT_EQ(Run({"asm", Path("missing.mgs"), "-o", Path("out.sheet")}, &err), 1);
  EXPECT_EQ(err, Path("missing.mgs") + ": cannot read (no such file)\n");
  EXPECT_EQ(Run({"dis", Path("missing.sheet")}, &err), 1);
  EXPECT_EQ(ReadSheetFile(Path("missing.sheet")).status, SheetFileStatus::IoError);
  // A directory or a device is refused by what it is, never read: /dev/zero
  // once grew until memory ran out, a directory reported an absurd size.
  EXPECT_EQ(Run({"dis", dir_.string()}, &err), 1);
  EXPECT_EQ(err, dir_.string() + ": cannot read (a directory)\n");
  EXPECT_EQ(Run({"dis", "/dev/zero"}, &err), 1);
  EXPECT_EQ(err, "/dev/zero: cannot read (not a regular file)\n");

  Write("ok.mgs", "Header\n");
  EXPECT_EQ(Run({"asm", Path("ok.mgs"), "-o", Path("no/such/dir/out.sheet")}, &err), 1);
  EXPECT_NE(err.find("cannot write"), std::string::npos);
  // Just ok.mgs: the failed write made neither the missing directories nor a temporary file.
  EXPECT_EQ(Files(), 1);
}

// A device named by -o is written to and stays a device (it was once
// replaced by a regular file); a write error there is an I/O failure.
TEST_F(SheetCommandTest, OutputToADeviceIsWrittenThrough) {
  Write("ok.mgs", "Header\n");
  // An ASSERT, since the dis runs below need ok.sheet as their input.
  ASSERT_EQ(Run({"asm", Path("ok.mgs"), "-o", Path("ok.sheet")}), 0);
  EXPECT_EQ(Run({"asm", Path("ok.mgs"), "-o", "/dev/null"}), 0);
  EXPECT_EQ(Run({"dis", Path("ok.sheet"), "-o", "/dev/null"}), 0);
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  std::string err;
  // /dev/full opens normally and fails each write with "no space left", so this tests that errors
  // after opening are noticed.
  EXPECT_EQ(Run({"asm", Path("ok.mgs"), "-o", "/dev/full"}, &err), 1);
  // A find result of 0 means that the message begins with this text.
  EXPECT_EQ(err.find("/dev/full: cannot write"), 0u) << err;
  EXPECT_EQ(Run({"dis", Path("ok.sheet"), "-o", "/dev/full"}, &err), 1);
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
  EXPECT_EQ(Files(), 2);  // no temporaries beside the inputs
}

TEST_F(SheetCommandTest, MessagesShowNoRawBytesAndExtraArgumentsAreRefused) {
  // A picture given as text: its bytes are shown escaped, not sent to the terminal.
  Write("picture.mgs", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  std::string err;
  EXPECT_EQ(Run({"asm", Path("picture.mgs"), "-o", Path("out.sheet")}, &err), 2);
  // The carriage return ends the word, so the command name is the first four bytes. Byte 0x89
  // appears as a backslash, x and two digits.
  EXPECT_EQ(err, Path("picture.mgs") + ":1:1: unknown command '\\x89PNG'\n");
  // Printable ASCII and the newline are all that may reach the terminal.
  for (char c : err) EXPECT_TRUE((c >= 0x20 && c < 0x7F) || c == '\n') << int(c);

  std::string out;
  EXPECT_EQ(Run({"commands", "Scale"}, &err, &out), 0);
  EXPECT_EQ(out.find('\n'), out.size() - 1) << out;  // one line
  EXPECT_EQ(Run({"commands", "Scale", "extra"}, &err, &out), 2);
  EXPECT_EQ(err.find("mossglade-kit sheet commands: more than one name ('extra' too)"), 0u) << err;
  // The command stops before it prints the entry for the first name.
  EXPECT_EQ(out, "");
  EXPECT_EQ(Run({"commands", "No\x1bSuch"}, &err), 2);
  // An escape character in an argument is shown in the same escaped form as one from a file.
  EXPECT_EQ(err, "mossglade-kit sheet commands: no command named 'No\\x1BSuch'\n");
}

TEST_F(SheetCommandTest, HelpPrintsUsage) {
  // The first element names its type so that the type of the braced list can be deduced; the other
  // two then convert to it.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--help"}, {"asm", "--help"}, {"dis", "--help"}}) {
    std::string out;
    // Help that was asked for is a success: status 0, with the text on standard output rather than
    // standard error.
    EXPECT_EQ(Run(args, nullptr, &out), 0);
    EXPECT_EQ(out.find("usage: mossglade-kit sheet "), 0u) << out;
  }
  std::string out;
  Run({"dis", "--help"}, nullptr, &out);
  // The usage for dis names its own kind of output file.
  EXPECT_NE(out.find("-o OUT.mgs"), std::string::npos);
}

}  // namespace
}  // namespace mg
