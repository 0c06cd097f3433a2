#include "kit/module_command.h"

#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "module/module_file.h"
#include "module/module_info.h"
#include "module/xm_load.h"
#include "platform/resources.h"

namespace mg {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitIo = 1;
constexpr int kExitBadInput = 2;

constexpr std::string_view kModuleUsage =
    "usage: mossglade-kit module info IN.xm\n"
    "\n"
    "Commands:\n"
    "  info   print what an Extended Module (XM) holds, one 'Name: value' line each\n"
    "\n"
    "Run 'mossglade-kit module info --help' for details.\n";

constexpr std::string_view kInfoUsage =
    "usage: mossglade-kit module info IN.xm\n"
    "\n"
    "Loads IN through the player's module loader and prints its title, channels,\n"
    "orders, patterns, instruments, samples, restart position, speed, tempo,\n"
    "frequency table and the effects its patterns use, with the number of cells\n"
    "using each. Values the loader had to clamp are reported on stderr.\n"
    "Exit status: 0 done, 1 cannot read IN, 2 not a module the loader accepts\n"
    "(the reason is written to stderr as 'module: ...').\n";

int RunInfo(int argc, char** argv) {
  std::string input;
  for (int i = 2; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kInfoUsage;
      return kExitOk;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      std::cerr << "mossglade-kit module info: unknown option '" << arg << "'\n" << kInfoUsage;
      return kExitBadInput;
    }
    if (!input.empty()) {
      std::cerr << "mossglade-kit module info: more than one input file\n" << kInfoUsage;
      return kExitBadInput;
    }
    input = arg;
  }
  if (input.empty()) {
    std::cerr << "mossglade-kit module info: no input file\n" << kInfoUsage;
    return kExitBadInput;
  }
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::cerr << input << ": cannot read\n";
    return kExitIo;
  }
  // One byte more than the loader takes tells a too-large file (or a device
  // that never ends) from one that fits.
  std::vector<uint8_t> bytes(kMaxModuleFileBytes + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  if (in.bad()) {
    std::cerr << input << ": read error\n";
    return kExitIo;
  }
  bytes.resize(size_t(in.gcount()));
  if (bytes.size() > kMaxModuleFileBytes) {
    std::cerr << "module: " << input << ": larger than " << kMaxModuleFileBytes
              << " bytes, the most the loader reads\n";
    return kExitBadInput;
  }
  // Through the player's own path: the memory file over the module resource.
  OverrideResource(kModuleResource, std::move(bytes));
  InstallMemoryModuleFile();
  LoadSongResult loaded = LoadSong(input.c_str());
  for (const std::string& note : loaded.notes) std::cerr << "module: " << input << ": " << note << "\n";
  if (!loaded.ok()) {
    std::cerr << "module: " << input << ": " << loaded.error << "\n";
    return kExitBadInput;
  }
  std::cout << FormatModuleInfo(SummariseSong(*loaded.song));
  return kExitOk;
}

}  // namespace

int RunModuleCommand(int argc, char** argv) {
  std::string_view sub = argc > 1 ? argv[1] : "";
  if (sub == "--help" || sub == "-h" || sub == "help") {
    std::cout << kModuleUsage;
    return kExitOk;
  }
  if (sub == "info") return RunInfo(argc, argv);
  if (sub.empty())
    std::cerr << "mossglade-kit module: no command\n" << kModuleUsage;
  else
    std::cerr << "mossglade-kit module: unknown command '" << sub << "'\n" << kModuleUsage;
  return kExitBadInput;
}

}  // namespace mg
