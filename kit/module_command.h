// `mossglade-kit module`: what an XM module holds.
#pragma once

namespace mg {

// argv[0] is "module". Returns the exit status: 0 done, 1 the file could not
// be read, 2 a bad module or bad usage.
int RunModuleCommand(int argc, char** argv);

}  // namespace mg
