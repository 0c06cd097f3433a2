// The arguments of the kit's converters (sheet asm/dis, module asm/dis):
// one input file, an optional -o OUT, --help, and the flags a command names;
// and how their usage errors and standard-output writes are reported.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/exit_status.h"

namespace mg {

struct FileArguments {
  bool help = false;
  std::string input;
  std::optional<std::string> output;
  std::vector<std::string_view> flags;  // those of the command's flags given (in argv)
  std::string error;                    // usage error

  bool has(std::string_view flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
  }
};

// Reads argv[2..]: `flags` are the options without a value the command
// knows besides --help and -o; anything else that starts with '-' is an
// error, as is a second input or no input at all (unless --help).
inline FileArguments ParseFileArguments(int argc, char** argv,
                                        std::initializer_list<std::string_view> flags = {}) {
  FileArguments a;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      a.help = true;
    } else if (std::find(flags.begin(), flags.end(), arg) != flags.end()) {
      a.flags.push_back(arg);
    } else if (arg == "-o") {
      if (i + 1 >= argc) {
        a.error = "-o needs a file name";
        return a;
      }
      if (a.output) {
        a.error = "-o given twice";
        return a;
      }
      a.output = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      a.error = "unknown option '" + std::string(arg) + "'";
      return a;
    } else if (a.input.empty()) {
      a.input = arg;
    } else {
      a.error = "more than one input file";
      return a;
    }
  }
  if (!a.help && a.input.empty()) a.error = "no input file";
  return a;
}

// "mossglade-kit COMMAND: MESSAGE" and the usage on stderr; the bad-input
// status.
inline int UsageError(std::string_view command, std::string_view message, std::string_view usage) {
  std::cerr << "mossglade-kit " << command << ": " << message << "\n" << usage;
  return kExitBadInput;
}

// Writes `text` to standard output; the I/O status when that fails.
inline int WriteStandardOutput(std::string_view text) {
  std::cout << text;
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "standard output: write error\n";
    return kExitIo;
  }
  return kExitOk;
}

}  // namespace mg
