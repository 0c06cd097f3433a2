// `mossglade-kit sheet`: assemble the text form of a sheet into the binary
// image and disassemble an image back into text.
#pragma once

namespace mg {

// argv[0] is "sheet". Returns the exit status: 0 done, 1 a file could not be
// read or written, 2 bad input or usage.
int RunSheetCommand(int argc, char** argv);

}  // namespace mg
