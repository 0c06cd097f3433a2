// `mossglade-kit module asm` and `module dis`: modules to scores and back
// (kit/module_score.h has the form).
#pragma once

#include <string_view>

namespace mg {

extern const std::string_view kModuleAsmUsage;
extern const std::string_view kModuleDisUsage;

// argv[0] is "module", argv[1] "asm" or "dis". Returns the exit status: 0
// done, 1 a file could not be read or written, 2 bad input or usage.
int RunModuleAsm(int argc, char** argv);
int RunModuleDis(int argc, char** argv);

}  // namespace mg
