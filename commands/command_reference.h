// The command reference, docs/commands.md, written from the catalogue: every
// command type with its kind and the cells it reads.
#pragma once

#include <string>

namespace mg {

std::string CommandReferenceMarkdown();

}  // namespace mg
