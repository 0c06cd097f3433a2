/*
 * Turns sheet text into 256-byte rows and back, so that both directions agree on every byte.
 * Assembly runs line by line: a define line adds a name, and any other non-blank line becomes one
 * zeroed row filled by a parser. Section labels are resolved only after the last line, because a
 * call may name a section further down. Disassembly walks the image row by row and writes a name,
 * label or quoted text only where the assembler's own lookups would read it back to the same
 * bytes; otherwise it falls back to numbers. Both share the section table and the per-type cell
 * names, which are built lazily for a single call.
 */
#include "commands/text_form.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "commands/catalogue.h"
#include "commands/named_values.h"
#include "commands/text_tokens.h"
#include "sheet/command_info.h"
#include "sheet/sheet.h"

namespace mg {
namespace {

constexpr int kSectionCell = 1;          // CallSection's section number
constexpr int kFirstTextCell = kRowTextOffset / 2;  // 111: its high byte starts the text
// The range is the union of signed and unsigned 16-bit values, so a cell may be written either
// way: -1 and 65535 both store FF FF. The disassembler writes the signed form.
constexpr int kMinValue = -32768;
constexpr int kMaxValue = 65535;
// A row-number comment this often keeps long disassemblies navigable.
constexpr int kRowCommentEvery = 50;

bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsIdentifier(std::string_view s) {
  if (s.empty() || !IsIdentStart(s[0])) return false;
  return std::all_of(s.begin(), s.end(), IsIdentChar);
}
// Bytes from 0x7F up do not count, so a row text holding one is disassembled as numbered cells
// instead of a string.
bool IsPrintable(uint8_t b) { return b >= 0x20 && b <= 0x7E; }

// A comment runs from '#' or "//" to the end of the line.
bool CommentStartsAt(std::string_view line, size_t pos) {
  // A lone '/' is not a comment, which leaves it usable inside an expression. A position at or
  // past the end gives false, so callers may test without a bounds check.
  return pos < line.size() &&
         (line[pos] == '#' || (line[pos] == '/' && pos + 1 < line.size() && line[pos + 1] == '/'));
}

// Stores the low byte first and keeps only the low 16 bits. The row must already exist in the
// buffer, as nothing is checked here.
void SetCell(std::vector<uint8_t>& bytes, int row, int cell, int value) {
  size_t at = size_t(row) * kRowStride + size_t(cell) * 2;
  uint16_t v = uint16_t(value);
  bytes[at] = uint8_t(v & 0xFF);
  bytes[at + 1] = uint8_t(v >> 8);
}

// The cell names of one command type, from the catalogue's "cell:name" and
// "a..b:name" list. A name is only used where it reads back to its own cell:
// a repeated or malformed name leaves the cell to be written by position.
class CellNames {
 public:
  // The order of the steps matters: all names are stored first, then views of them are collected
  // and sorted, then each name is looked up again. Changing a string in names_ after the views are
  // taken could leave by_name_ dangling.
  explicit CellNames(std::string_view cells) {
    size_t pos = 0;
    // Two spaces in a row yield an empty entry, which AddEntry drops because it has no colon.
    while (pos < cells.size()) {
      size_t end = cells.find(' ', pos);
      if (end == std::string_view::npos) end = cells.size();
      AddEntry(cells.substr(pos, end - pos));
      pos = end + 1;
    }
    for (int c = 1; c < kCellsPerRow; ++c)
      if (!names_[c].empty()) by_name_.push_back({names_[c], c});
    // Stable: of two cells with one name, the lower keeps it.
    std::stable_sort(by_name_.begin(), by_name_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // With "5:speed 9:speed" both cells hold the name, but the lookup gives 5, so cell 9 stays
    // unreadable and is written as "@9".
    for (int c = 1; c < kCellsPerRow; ++c)
      readable_[c] = !names_[c].empty() && CellOf(names_[c]) == c;
  }

  // Short strings keep their characters inside the string object, so even a move would break the
  // views. Declaring these two also suppresses the implicit move operations.
  CellNames(const CellNames&) = delete;  // by_name_ points into names_
  CellNames& operator=(const CellNames&) = delete;

  // The binary search finds the first of several equal names, which after the stable sort is the
  // lowest cell. An unknown name gives nullopt.
  std::optional<int> CellOf(std::string_view name) const {
    auto it = std::lower_bound(by_name_.begin(), by_name_.end(), name,
                               [](const auto& entry, std::string_view n) { return entry.first < n; });
    if (it == by_name_.end() || it->first != name) return std::nullopt;
    return it->second;
  }

  // The name the disassembler writes for a cell, or empty for "@N".
  std::string_view NameOf(int cell) const {
    return readable_[cell] ? std::string_view(names_[cell]) : std::string_view{};
  }

 private:
  static std::optional<int> ParseCellNumber(std::string_view s) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole token must be a number from 1 to 127. Cell 0 is excluded because it holds the
    // command type.
    if (ec != std::errc() || p != s.data() + s.size() || v < 1 || v >= kCellsPerRow)
      return std::nullopt;
    return v;
  }

  void AddEntry(std::string_view entry) {
    size_t colon = entry.find(':');
    if (colon == std::string_view::npos) return;
    std::string_view where = entry.substr(0, colon);
    std::string_view name = entry.substr(colon + 1);
    if (!IsIdentifier(name)) return;
    size_t dots = where.find("..");
    if (dots == std::string_view::npos) {
      std::optional<int> c = ParseCellNumber(where);
      // The first entry for a cell wins; later ones are ignored, here and in the range form.
      if (c && names_[*c].empty()) names_[*c] = std::string(name);
      return;
    }
    std::optional<int> first = ParseCellNumber(where.substr(0, dots));
    std::optional<int> last = ParseCellNumber(where.substr(dots + 2));
    if (!first || !last || *first > *last) return;
    // Each cell of a range gets its own number as a suffix: "10..12:key" gives key10, key11 and
    // key12, so the names stay distinct.
    for (int c = *first; c <= *last; ++c)
      if (names_[c].empty()) names_[c] = std::string(name) + std::to_string(c);
  }

  std::array<std::string, kCellsPerRow> names_;
  std::vector<std::pair<std::string_view, int>> by_name_;  // sorted by name
  std::array<bool, kCellsPerRow> readable_{};
};

// Cell names per type, built on first use; lives for one assemble or
// disassemble call.
class CatalogueView {
 public:
  // Gives null for a type outside the catalogue, and callers then work with "@N" cells alone. The
  // pointer stays valid while this view lives, since an entry is not replaced once built.
  const CellNames* Cells(int type) {
    if (type < 0 || type >= kCommandTypeCount) return nullptr;
    if (!cells_[type]) cells_[type] = std::make_unique<CellNames>(kCatalogue[type].cells);
    return cells_[type].get();
  }

 private:
  std::array<std::unique_ptr<CellNames>, kCommandTypeCount> cells_;
};

// The word the disassembler writes for a type: the catalogue name when it
// reads back as that type, otherwise "Type<N>" with N signed.
std::string CommandWord(int type) {
  // The lookup back by name guards against two types sharing a name, where the text would assemble
  // to the other type. The fallback can be negative: type -1 becomes "Type-1", which
  // ResolveCommand reads back.
  if (type >= 0 && type < kCommandTypeCount) {
    std::string_view name = kCatalogue[type].name;
    if (IsIdentifier(name) && CommandTypeByName(name) == type) return std::string(name);
  }
  return "Type" + std::to_string(type);
}

// Parses a whole token as a cell value: decimal or 0x hex, optional sign,
// within -32768..65535.
std::optional<int> ParseValue(std::string_view s) {
  // The limit of 8 counts digits without sign or prefix. It still allows leading zeros, as in
  // 0x0000FFFF, while keeping the value far inside a long long before the range test.
  std::optional<long long> v = ParseSignedNumber(s, 8);
  if (!v || *v < kMinValue || *v > kMaxValue) return std::nullopt;
  return int(*v);
}

// ---------------------------------------------------------------------------
// Row text and the cells it overlaps.

// The label a section row carries: its row text when terminated in the row.
std::optional<std::string_view> RowTextAt(std::span<const uint8_t> bytes, int row) {
  // The scan covers 33 bytes, 223 to 255, so it ends on the row's last byte. The result is a view
  // into the image without the terminator; it may be empty and is not checked for printable
  // characters.
  const uint8_t* area = bytes.data() + size_t(row) * kRowStride + kRowTextOffset;
  for (int i = 0; i <= kRowTextMaxChars; ++i)
    if (area[i] == 0) return std::string_view(reinterpret_cast<const char*>(area), size_t(i));
  return std::nullopt;
}

// Whether a cell shares a byte with a text of `length` characters and its
// terminator.
bool CellOverlapsText(int cell, int length) {
  // Bytes are compared inclusively, with the terminator counted. A text of 3 characters takes
  // bytes 223 to 226, so cells 111, 112 and 113 overlap it and cell 114, starting at byte 228,
  // does not.
  int first = cell * 2, last = cell * 2 + 1;
  return last >= kRowTextOffset && first <= kRowTextOffset + length;
}

// The text the disassembler writes as a string: printable, terminated, and
// every byte the text overlaps that is not the text itself zero, so that the
// cells left over describe the rest of the row exactly.
std::optional<std::string_view> ShownRowText(std::span<const uint8_t> bytes, int row) {
  std::optional<std::string_view> text = RowTextAt(bytes, row);
  if (!text || text->empty()) return std::nullopt;
  if (!std::all_of(text->begin(), text->end(), [](char c) { return IsPrintable(uint8_t(c)); }))
    return std::nullopt;
  const uint8_t* base = bytes.data() + size_t(row) * kRowStride;
  int length = int(text->size());
  // The cells the text touches are left out of the output, so any other data in them would be
  // lost. For 3 characters that means byte 222, the low half of cell 111, and byte 227, the high
  // half of cell 113. If one is nonzero, the text is not shown and the cells are written by value.
  for (int cell = kFirstTextCell; cell < kCellsPerRow && CellOverlapsText(cell, length); ++cell) {
    for (int b = cell * 2; b <= cell * 2 + 1; ++b) {
      bool in_text = b >= kRowTextOffset && b < kRowTextOffset + length;
      if (!in_text && base[b] != 0) return std::nullopt;
    }
  }
  return text;
}

// Escaping the quote and the backslash is enough, because ShownRowText lets through printable
// characters only.
std::string QuoteText(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// ---------------------------------------------------------------------------
// Sections, counted as CallSection counts them: type-2 rows from row 1 down
// to the first type-0 row.

struct SectionTable {
  std::vector<int> section_row;       // [n - 1] = row of section n
  int end_row = -1;                   // first type-0 row at or below row 1, or -1
  // The transparent comparison allows lookup by string_view without building a string.
  std::map<std::string, std::vector<int>, std::less<>> rows_by_label;  // every type-2 row
};

// Row 0 and rows below the end row are left out of section_row but still enter rows_by_label, so
// that LookUpLabel can say why such a label cannot be called. Rows are visited in order, so each
// list is ascending.
SectionTable BuildSections(std::span<const uint8_t> bytes) {
  SectionTable t;
  int rows = int(bytes.size() / kRowStride);
  for (int row = 0; row < rows; ++row) {
    int type = ImageCell(bytes, row, 0);
    if (row >= 1 && t.end_row < 0) {
      if (type == kEndOfSheetType) t.end_row = row;
      else if (type == kSectionType) t.section_row.push_back(row);
    }
    if (type == kSectionType) {
      std::optional<std::string_view> label = RowTextAt(bytes, row);
      if (label && IsIdentifier(*label)) t.rows_by_label[std::string(*label)].push_back(row);
    }
  }
  return t;
}

// Section numbers start at 1, which leaves 0 free to mean failure.
struct LabelLookup {
  int section = 0;      // > 0 when found
  std::string problem;  // why not, otherwise
};

LabelLookup LookUpLabel(const SectionTable& t, std::string_view label) {
  auto it = t.rows_by_label.find(label);
  if (it == t.rows_by_label.end())
    return {0, "unknown section label '" + std::string(label) + "'"};
  const std::vector<int>& rows = it->second;
  // A repeated label is refused even when only one of its rows is a callable section, so a call
  // cannot silently pick one of them.
  if (rows.size() > 1)
    return {0, "section label '" + std::string(label) + "' is on more than one row (rows " +
                   std::to_string(rows[0]) + " and " + std::to_string(rows[1]) + ")"};
  int row = rows[0];
  if (row == 0)
    return {0, "section label '" + std::string(label) +
                   "' is on row 0, which calls do not count as a section"};
  auto found = std::find(t.section_row.begin(), t.section_row.end(), row);
  // Getting here means the end row is known: a section row from row 1 on is missing from
  // section_row only when an end row came before it.
  if (found == t.section_row.end())
    return {0, "section '" + std::string(label) + "' on row " + std::to_string(row) +
                   " lies below the EndOfSheet row " + std::to_string(t.end_row) +
                   ", where calls stop looking"};
  // Turns the index into a 1-based number: with sections on rows 3 and 8, a label on row 8 has
  // index 1 and gives section 2.
  return {int(found - t.section_row.begin()) + 1, {}};
}

// ---------------------------------------------------------------------------
// Assembler.

struct PendingLabel {
  int row;
  int line, column;
  std::string label;
};

// Parses a single line and is then discarded. It keeps a view of the line and references to the
// catalogue view and the names, all of which must outlive it. After the first failure it stops,
// with the problem in error_.
class LineParser {
 public:
  LineParser(std::string_view line, int line_number, CatalogueView& catalogue,
             const NamedValues& names)
      : s_(line), line_(line_number), catalogue_(catalogue), names_(names) {}

  // Parses the line into `row` (256 zero bytes on entry). Returns false with
  // error() set on bad input; `blank` tells a line without a row.
  bool Parse(uint8_t* row, bool& blank, std::optional<PendingLabel>& label) {
    blank = false;
    SkipSpace();
    if (AtEndOrComment()) {
      blank = true;
      return true;
    }
    command_column_ = Column();
    // The word also ends at a quote or a comment, so a text may follow the command without a
    // space.
    size_t start = pos_;
    while (pos_ < s_.size() && !IsSpace(s_[pos_]) && s_[pos_] != '"' && !AtComment()) ++pos_;
    std::string_view word = s_.substr(start, pos_ - start);
    if (word.empty()) return Fail(command_column_, "expected a command name");
    if (!ResolveCommand(word)) return false;
    SetByte(row, 0, type_);
    std::string_view command = word;

    const CellNames* names = catalogue_.Cells(type_);
    // Columns start at 1, so 0 can mean unset. Tracking columns rather than values also catches a
    // second write to a cell that was explicitly set to 0, and gives the overlap error its
    // position.
    std::array<int, kCellsPerRow> set_at{};  // column where each cell was set, 0 if not
    std::string text;
    bool has_text = false;

    for (;;) {
      SkipSpace();
      if (AtEndOrComment()) break;
      int item_column = Column();
      char c = s_[pos_];
      if (c == '"') {
        if (has_text) return Fail(item_column, "a row has only one text");
        has_text = true;
        if (!ParseString(text)) return false;
        continue;
      }
      int cell = 0;
      if (c == '@') {
        ++pos_;
        size_t digits = pos_;
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
        std::string_view number = s_.substr(digits, pos_ - digits);
        if (number.empty()) return Fail(item_column, "expected a cell number after '@'");
        // Clamping at 1000 keeps a long run of digits from overflowing, and 1000 is still refused
        // by the range test below.
        for (char d : number) cell = std::min(cell * 10 + (d - '0'), 1000);
        if (cell >= kCellsPerRow) return Fail(item_column, "cell number out of range 1..127");
        if (cell == 0)
          return Fail(item_column, "cell 0 is the command type; write it as the command");
      } else if (IsIdentStart(c)) {
        size_t start_name = pos_;
        while (pos_ < s_.size() && IsIdentChar(s_[pos_])) ++pos_;
        std::string_view name = s_.substr(start_name, pos_ - start_name);
        // A type outside the catalogue has no names, so every name fails here and its cells can be
        // set only as "@N".
        std::optional<int> found = names ? names->CellOf(name) : std::nullopt;
        if (!found)
          return Fail(item_column, "'" + std::string(command) + "' has no cell named '" +
                                       std::string(name) + "'");
        cell = *found;
      } else {
        return Fail(item_column, std::string("unexpected '") + c +
                                     "': expected name=value, @N=value or a \"text\"");
      }
      // The check works on the cell number, so a name and "@N" for the same cell collide as well.
      if (set_at[cell] != 0)
        return Fail(item_column, "cell " + std::to_string(cell) + " is set twice on this row");
      set_at[cell] = item_column;

      SkipSpace();
      if (pos_ >= s_.size() || s_[pos_] != '=') return Fail(Column(), "expected '='");
      ++pos_;
      SkipSpace();
      int value_column = Column();
      if (pos_ < s_.size() && s_[pos_] == '@') {
        ++pos_;
        size_t start_label = pos_;
        while (pos_ < s_.size() && IsIdentChar(s_[pos_])) ++pos_;
        std::string_view name = s_.substr(start_label, pos_ - start_label);
        if (!IsIdentifier(name)) return Fail(value_column, "expected a section label after '@'");
        if (type_ != kCallSectionType || cell != kSectionCell)
          return Fail(value_column, "a section label is only a value of CallSection's cell 1");
        // The row is a placeholder that AssembleSheet fills in, as the parser does not know it.
        // The cell stays 0 in the row until then. One label per row is enough, because only cell 1
        // can take one and a cell cannot be set twice.
        label = PendingLabel{0, line_, value_column, std::string(name)};
        continue;
      }
      std::optional<int> value = ParseCellValue(value_column);
      if (!value) return false;
      SetByte(row, cell, *value);
    }

    // The check waits for the end of the line because text and cells may come in either order. It
    // refuses an overlapping cell even when its value is 0. An empty text still claims its
    // terminator at byte 223, and with it cell 111.
    if (has_text) {
      int length = int(text.size());
      for (int cell = kFirstTextCell; cell < kCellsPerRow; ++cell)
        if (set_at[cell] != 0 && CellOverlapsText(cell, length))
          return Fail(set_at[cell], "cell " + std::to_string(cell) + " overlaps the row text (" +
                                        std::to_string(length) + " characters from byte 223)");
      // ParseString has limited the length to 32, so the terminator lands on byte 255 at the
      // latest.
      for (int i = 0; i < length; ++i) row[kRowTextOffset + i] = uint8_t(text[i]);
      row[kRowTextOffset + length] = 0;
    }
    return true;
  }

  const TextFormError& error() const { return error_; }
  int command_column() const { return command_column_; }

 private:
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
  int Column() const { return int(pos_) + 1; }
  void SkipSpace() {
    while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
  }
  bool AtComment() const { return CommentStartsAt(s_, pos_); }
  bool AtEndOrComment() const { return pos_ >= s_.size() || AtComment(); }

  bool Fail(int column, std::string message) {
    error_ = {line_, column, std::move(message)};
    return false;
  }

  // A value runs to the next space outside parentheses: a number, or an
  // expression over numbers and defined names, rounded to a whole number.
  std::optional<int> ParseCellValue(int value_column) {
    // Spaces belong to the value only inside parentheses: "(a + 2)*3" is one token, but in "(a +
    // 2) * 3" the token ends after the closing parenthesis. A quote or a comment ends it at any
    // depth.
    size_t start = pos_;
    int depth = 0;
    while (pos_ < s_.size() && s_[pos_] != '"' && !AtComment() &&
           (depth > 0 || !IsSpace(s_[pos_]))) {
      if (s_[pos_] == '(') ++depth;
      if (s_[pos_] == ')') --depth;
      ++pos_;
    }
    std::string_view token = s_.substr(start, pos_ - start);
    if (token.empty()) {
      Fail(value_column, "expected a value");
      return std::nullopt;
    }
    // Plain numbers are tried first, so they do not pass through the expression evaluator or its
    // rounding.
    if (std::optional<int> plain = ParseValue(token)) return plain;
    // Catches tokens such as 70000 or 12abc. A token like 0.5 contains a character outside the
    // identifier set and goes on to the evaluator.
    if (LooksLikeANumber(token)) {
      Fail(value_column, "bad value '" + std::string(token) +
                             "': expected a number in -32768..65535 (decimal or 0x hex)");
      return std::nullopt;
    }
    ExpressionError problem;
    std::optional<double> v = names_.Evaluate(token, &problem);
    if (!v) {
      // The evaluator's offset counts from the start of the token, so adding it to the value's
      // column points at the exact place in the line.
      Fail(value_column + int(problem.offset), problem.message);
      return std::nullopt;
    }
    std::optional<int> cell = CellValueOf(*v);
    if (!cell) {
      char shown[32];
      std::snprintf(shown, sizeof shown, "%g", *v);
      Fail(value_column, "value '" + std::string(token) + "' is " + shown + ", outside -32768..65535");
    }
    return cell;
  }

  // A signed run of letters and digits that starts with a digit: meant as a
  // number, so it gets the number's message rather than an expression's.
  static bool LooksLikeANumber(std::string_view token) {
    if (!token.empty() && (token[0] == '-' || token[0] == '+')) token.remove_prefix(1);
    return !token.empty() && token[0] >= '0' && token[0] <= '9' &&
           std::all_of(token.begin(), token.end(), IsIdentChar);
  }

  static void SetByte(uint8_t* row, int cell, int value) {
    uint16_t v = uint16_t(value);
    row[cell * 2] = uint8_t(v & 0xFF);
    row[cell * 2 + 1] = uint8_t(v >> 8);
  }

  // Catalogue names take precedence over the "Type" form. The number is folded to a signed cell,
  // so Type40000 becomes type -25536, the same as Type-25536.
  bool ResolveCommand(std::string_view word) {
    if (std::optional<int> t = CommandTypeByName(word)) {
      type_ = *t;
      return true;
    }
    if (word.size() > 4 && word.substr(0, 4) == "Type") {
      if (std::optional<int> v = ParseValue(word.substr(4))) {
        type_ = int(int16_t(uint16_t(*v)));
        return true;
      }
    }
    return Fail(command_column_, "unknown command '" + std::string(word) + "'");
  }

  // Starts on the opening quote and leaves the position just after the closing one. Comment marks
  // are not looked for here, so '#' and "//" are ordinary characters inside a text.
  bool ParseString(std::string& out) {
    int open_column = Column();
    ++pos_;  // opening quote
    for (;;) {
      if (pos_ >= s_.size()) return Fail(open_column, "unterminated string");
      char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        break;
      }
      if (c == '\\') {
        int escape_column = Column();
        // DecodeStringEscape reads the character after the backslash without checking, so at least
        // one must remain.
        if (pos_ + 1 >= s_.size()) return Fail(open_column, "unterminated string");
        const StringEscape escape = DecodeStringEscape(s_.substr(pos_ + 1));
        if (!escape.error.empty()) return Fail(escape_column, escape.error);
        // Only \x00 decodes to zero.
        if (escape.c == 0)
          return Fail(escape_column, "a zero byte would end the text; write the cells instead");
        c = escape.c;
        // The added 1 is the backslash itself: \x41 has an escape length of 3 and moves the
        // position by 4.
        pos_ += 1 + escape.length;
      } else {
        ++pos_;
      }
      // Tested before appending, so 32 characters fit and the 33rd fails. Escapes count as the one
      // byte they produce.
      if (int(out.size()) == kRowTextMaxChars)
        return Fail(open_column, "row text longer than 32 characters");
      out += c;
    }
    return true;
  }

  std::string_view s_;
  size_t pos_ = 0;
  int line_;
  CatalogueView& catalogue_;
  const NamedValues& names_;
  int type_ = 0;
  int command_column_ = 1;
  TextFormError error_;
};

}  // namespace

// A size of 0 passes both tests, so an empty image counts as a sheet with no rows.
std::optional<std::string> SheetSizeProblem(size_t byte_count) {
  if (byte_count % kRowStride != 0)
    return "size " + std::to_string(byte_count) + " bytes is not a whole number of 256-byte rows";
  if (byte_count > kSheetBytes)
    return std::to_string(byte_count / kRowStride) + " rows; a sheet holds at most " +
           std::to_string(kSheetRows);
  return std::nullopt;
}

namespace {

constexpr std::string_view kDefineWord = "define";

// The blank after the word is required, so a line starting with "defined" goes to the row parser
// instead.
bool IsDefineLine(std::string_view line) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos || line.substr(at, kDefineWord.size()) != kDefineWord) return false;
  size_t after = at + kDefineWord.size();
  return after < line.size() && (line[after] == ' ' || line[after] == '\t');
}

// `define name = expression`: the expression runs to the end of the line or
// a comment and may use the names defined above it.
std::optional<TextFormError> ParseDefine(std::string_view line, int line_number, NamedValues& names) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  // Relies on IsDefineLine having accepted the line: only blanks come before the word, so the
  // first match is the right one.
  size_t pos = line.find(kDefineWord) + kDefineWord.size();
  while (pos < line.size() && is_space(line[pos])) ++pos;
  size_t name_start = pos;
  while (pos < line.size() && IsIdentChar(line[pos])) ++pos;
  std::string_view name = line.substr(name_start, pos - name_start);
  if (!IsIdentifier(name))
    return TextFormError{line_number, int(name_start) + 1, "expected a name after 'define'"};
  while (pos < line.size() && is_space(line[pos])) ++pos;
  if (pos >= line.size() || line[pos] != '=')
    return TextFormError{line_number, int(pos) + 1, "expected '=' after the name"};
  ++pos;
  // Trimming the end also removes the '\r' of a line with Windows line endings. Offsets are kept
  // relative to the untrimmed start, so error columns need no correction.
  size_t end = pos;
  while (end < line.size() && !CommentStartsAt(line, end)) ++end;
  while (end > pos && is_space(line[end - 1])) --end;
  ExpressionError problem;
  std::optional<double> value = names.Evaluate(line.substr(pos, end - pos), &problem);
  if (!value) return TextFormError{line_number, int(pos + problem.offset) + 1, problem.message};
  if (!std::isfinite(*value))
    return TextFormError{line_number, int(pos) + 1, "the value is not a finite number"};
  if (!names.Define(name, *value))
    return TextFormError{line_number, int(name_start) + 1,
                         "'" + std::string(name) + "' is already defined"};
  return std::nullopt;
}

}  // namespace

// Stops at the first error and returns no bytes, since the image is moved into the result only at
// the very end. Names and cell lists are local, so nothing carries over between calls.
AssembleResult AssembleSheet(std::string_view text) {
  AssembleResult result;
  CatalogueView catalogue;
  std::vector<uint8_t> bytes;
  std::vector<PendingLabel> labels;
  NamedValues names;
  int rows = 0;
  int line_number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Stepping past the newline means a final newline does not produce an extra line.
    pos = end + 1;
    ++line_number;

    // Defines are handled as they are met and take no row, so a name can be used only on lines
    // below its definition.
    if (IsDefineLine(line)) {
      if (std::optional<TextFormError> problem = ParseDefine(line, line_number, names)) {
        result.error = std::move(problem);
        return result;
      }
      continue;
    }
    std::array<uint8_t, kRowStride> row{};
    bool blank = false;
    std::optional<PendingLabel> label;
    LineParser parser(line, line_number, catalogue, names);
    if (!parser.Parse(row.data(), blank, label)) {
      result.error = parser.error();
      return result;
    }
    // Blank lines leave before the row limit is tested, so comments may still follow a full sheet.
    if (blank) continue;
    if (rows == kSheetRows) {
      result.error = TextFormError{line_number, parser.command_column(),
                                   "too many rows: a sheet holds at most " +
                                       std::to_string(kSheetRows)};
      return result;
    }
    if (label) {
      // Read before the count goes up, so this is the index of the row about to be appended.
      label->row = rows;
      labels.push_back(std::move(*label));
    }
    bytes.insert(bytes.end(), row.begin(), row.end());
    ++rows;
  }

  // The table needs the complete image. It stays valid while labels are filled in, because these
  // writes touch cell 1 of call rows and neither a row's type nor its text.
  if (!labels.empty()) {
    SectionTable sections = BuildSections(bytes);
    for (const PendingLabel& p : labels) {
      LabelLookup found = LookUpLabel(sections, p.label);
      if (found.section == 0) {
        result.error = TextFormError{p.line, p.column, found.problem};
        return result;
      }
      SetCell(bytes, p.row, kSectionCell, found.section);
    }
  }
  result.bytes = std::move(bytes);
  return result;
}

DisassembleResult DisassembleSheet(std::span<const uint8_t> bytes) {
  DisassembleResult result;
  if (std::optional<std::string> problem = SheetSizeProblem(bytes.size())) {
    result.error = *problem;
    return result;
  }
  CatalogueView catalogue;
  SectionTable sections = BuildSections(bytes);
  int rows = int(bytes.size() / kRowStride);
  std::string& out = result.text;
  out += "# " + std::to_string(rows) + (rows == 1 ? " row\n" : " rows\n");

  size_t next_section = 0;
  for (int row = 0; row < rows; ++row) {
    int type = ImageCell(bytes, row, 0);
    const CellNames* names = catalogue.Cells(type);
    // The section rows are ascending, so one cursor moving along with the loop is enough. After
    // the increment it equals the 1-based number of the current section.
    bool counted_section =
        next_section < sections.section_row.size() && sections.section_row[next_section] == row;
    if (counted_section) ++next_section;
    if (type == kSectionType && row > 0) out += '\n';

    std::string line = CommandWord(type);
    std::optional<std::string_view> shown = ShownRowText(bytes, row);
    if (shown) line += ' ' + QuoteText(*shown);
    for (int cell = 1; cell < kCellsPerRow; ++cell) {
      if (shown && cell >= kFirstTextCell && CellOverlapsText(cell, int(shown->size()))) continue;
      int value = ImageCell(bytes, row, cell);
      // Zero cells can be left out because the assembler starts each row from zero bytes.
      if (value == 0) continue;
      std::string_view name = names ? names->NameOf(cell) : std::string_view{};
      line += ' ';
      line += name.empty() ? "@" + std::to_string(cell) : std::string(name);
      line += '=';
      std::string label;
      // A label replaces the number only if looking it up gives that same number. A repeated
      // label, a label that is not an identifier, or a number beyond the last section keeps the
      // plain value. Requiring ShownRowText ensures that the label also appears as a string on its
      // own row.
      if (type == kCallSectionType && cell == kSectionCell && value >= 1 &&
          size_t(value) <= sections.section_row.size()) {
        int target = sections.section_row[size_t(value) - 1];
        std::optional<std::string_view> target_text = ShownRowText(bytes, target);
        if (target_text && IsIdentifier(*target_text) &&
            LookUpLabel(sections, *target_text).section == value)
          label = "@" + std::string(*target_text);
      }
      line += label.empty() ? std::to_string(value) : label;
    }

    // These notes are comments to the assembler, so they do not affect the bytes. Other rows get
    // one at 50, 100 and so on.
    if (type == kSectionType) {
      line += "  # row " + std::to_string(row);
      if (counted_section) line += ", section " + std::to_string(next_section);
    } else if (row > 0 && row % kRowCommentEvery == 0) {
      line += "  # row " + std::to_string(row);
    }
    out += line;
    out += '\n';
  }
  return result;
}

std::string FormatTextFormError(std::string_view file, const TextFormError& error) {
  return std::string(file) + ":" + std::to_string(error.line) + ":" +
         std::to_string(error.column) + ": " + error.message;
}

}  // namespace mg
