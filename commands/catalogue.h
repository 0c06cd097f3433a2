// The one list of all 198 command types, with the handler of each. It sits
// above every command family it registers. The command table, the text form
// of sheets and the command documentation all read it; nothing else lists
// them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "sheet/command_info.h"

namespace mg {

extern const std::array<CommandInfo, kCommandTypeCount> kCatalogue;

// Lookup by name (case-sensitive); nullopt for an unknown name.
std::optional<int> CommandTypeByName(std::string_view name);

// Fills the interpreter's command table from the catalogue: every type gets
// its kind and its handler.
void RegisterCommands();

}  // namespace mg
