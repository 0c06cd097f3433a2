// Files a kit command puts in place of the embedded show: the sheets (text
// or binary), the module and the font.
#pragma once

#include <string>

namespace mg {

struct ShowInputs {
  std::string show, sound, module, font;  // empty: the embedded one
};

// Installs the given files as resource overrides. Returns 0, or the exit
// status after a message on stderr: 1 a file could not be read, 2 a sheet
// that does not assemble.
int InstallShowInputs(const ShowInputs& inputs);

}  // namespace mg
