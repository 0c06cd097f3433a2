/*
 * Renders kCatalogue as one Markdown text: a fixed preface, then a table row per entry in array
 * order. The kind becomes a word and the compact cell string a readable list, so a changed
 * catalogue entry shows up here without an edit. Nothing is written to disk; the caller gets the
 * string.
 */
#include "commands/command_reference.h"

#include <string_view>

#include "commands/catalogue.h"

namespace mg {
namespace {

const char* KindName(CommandKind kind) {
  switch (kind) {
    case CommandKind::Control: return "Control";
    case CommandKind::Primary: return "Primary";
    case CommandKind::Modifier: return "Modifier";
  }
  return "?";
}

// "1:x 2:y 4..6:c" as "1 `x`, 2 `y`, 4..6 `c4`..`c6`".
std::string CellList(std::string_view cells) {
  // Only an empty string reads "none"; entries without a colon are dropped below and add nothing.
  if (cells.empty()) return "none";
  std::string out;
  size_t pos = 0;
  while (pos < cells.size()) {
    size_t end = cells.find(' ', pos);
    if (end == std::string_view::npos) end = cells.size();
    std::string_view entry = cells.substr(pos, end - pos);
    // Steps over the space. After the last entry end is the size, so pos lands one past it and the
    // loop ends. A doubled space gives an empty entry, which the colon test skips.
    pos = end + 1;
    const size_t colon = entry.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view where = entry.substr(0, colon), name = entry.substr(colon + 1);
    if (!out.empty()) out += ", ";
    const size_t dots = where.find("..");
    if (dots == std::string_view::npos) {
      out += std::string(where) + " `" + std::string(name) + "`";
    } else {
      std::string_view first = where.substr(0, dots), last = where.substr(dots + 2);
      out += std::string(where) + " `" + std::string(name) + std::string(first) + "`..`" +
             std::string(name) + std::string(last) + "`";
    }
  }
  return out;
}

}  // namespace

std::string CommandReferenceMarkdown() {
  std::string out =
      "# Command reference\n"
      "\n"
      "Every command type of a sheet, with its kind and the cells it reads, as\n"
      "the text form names them (`mossglade-kit sheet commands` prints the same\n"
      "table as text). Control rows shape the frame (sections, calls, the loop\n"
      "start); a Primary row does its work and runs the Modifier rows that follow\n"
      "it; Modifier rows change what the Primary before them made, or set up the\n"
      "animation of the rows after them. Cells not listed are not read. Types\n"
      "187 to 192 have no name and do nothing; write them as `Type187` and so on.\n"
      "\n"
      "This file is generated: `mossglade-kit sheet commands --markdown >\n"
      "docs/commands.md`; a test keeps it current.\n"
      "\n"
      "| Type | Name | Kind | Cells |\n"
      "|---:|---|---|---|\n";
  for (const CommandInfo& info : kCatalogue) {
    // A nameless type is shown by its number, as Type187, the spelling the preface gives.
    const std::string name =
        info.name.empty() ? "Type" + std::to_string(info.type) : std::string(info.name);
    out += "| " + std::to_string(info.type) + " | `" + name + "` | " + KindName(info.kind) + " | " +
           CellList(info.cells) + " |\n";
  }
  return out;
}

}  // namespace mg
