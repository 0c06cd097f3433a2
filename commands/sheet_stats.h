// What a sheet uses: each command type with its row count, and whether the
// catalogue has a handler for it, so an author sees what would be skipped.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sheet/command_info.h"

namespace mg {

struct CommandUse {
  int type = 0;   // cell 0 of the rows, as a signed cell
  int rows = 0;
  // A Primary or Modifier type with no handler yet: its rows do nothing.
  bool missing_handler = false;
  // A number outside the catalogue: the interpreter stops the frame there.
  bool unknown = false;
};

// One entry per type the image's rows use, in type order, judged against a
// table of command types indexed by type (the catalogue unless given). The
// image is whole 256-byte rows (a trailing part row is not counted).
std::vector<CommandUse> SheetCommandUse(std::span<const uint8_t> image,
                                        std::span<const CommandInfo> commands = {});

// The report `sheet dis --stats` prints: a line per type, then a summary
// line naming every type without a handler and every unknown number.
std::string SheetStatsReport(std::span<const uint8_t> image,
                             std::span<const CommandInfo> commands = {});

}  // namespace mg
