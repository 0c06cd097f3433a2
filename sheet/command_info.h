// What the interpreter knows of a command type: its kind, its handler, its
// name and the names of its cells. The catalogue (commands/) lists all 198.
#pragma once

#include <cstdint>
#include <string_view>

namespace mg {

enum class CommandKind : uint8_t { Control = 0, Primary = 1, Modifier = 2 };

// Every handler takes no arguments: it reads its cells through
// ReadCell(CurrentRow(), n) and talks to the rest only through shared state.
using CommandHandler = void (*)();

struct CommandInfo {
  int type;
  CommandKind kind;
  // UpperCamelCase name; empty for the unnamed do-nothing types 187..192.
  std::string_view name;
  // nullptr: the row does nothing (no animation, no per-command steps).
  CommandHandler handler;
  // Names of the cells the command reads, as "cell:name" pairs separated by
  // spaces, in cell order. "a..b:name" names the range a..b, cell i being
  // "name<i>" (for example "1..99:rate" gives rate1 .. rate99).
  std::string_view cells;
};

constexpr int kCommandTypeCount = 198;

// The types the interpreter, the text form and the preview recognise by
// number: the end of the sheet and the flow of sections, frames and the
// frame loop.
constexpr int kEndOfSheetType = 0;
constexpr int kSectionType = 2;
constexpr int kCallSectionType = 31;
constexpr int kReturnType = 32;
constexpr int kEndFrameType = 33;
constexpr int kLoopStartType = 82;

}  // namespace mg
