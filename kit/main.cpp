// mossglade-kit: tools for the people who watch, record and write shows.
#include <cstdio>
#include <cstring>

#include "kit/capture.h"
#include "kit/module_command.h"
#include "kit/play_command.h"
#include "kit/sheet_command.h"
#include "kit/synth_command.h"

namespace {

constexpr const char* kHelp =
    "usage: mossglade-kit COMMAND [options]\n"
    "\n"
    "Commands:\n"
    "  capture   render a show offline to PNG frames, a contact sheet or a video\n"
    "  module    print what an XM module holds (info), play one into a WAV (render),\n"
    "            turn it into a score and back (dis, asm)\n"
    "  play      play a show in a window, reloading its sheet as it is edited\n"
    "  sheet     assemble (asm) and disassemble (dis) the text form of sheets\n"
    "  synth     run a sound sheet and write its instruments (and the music) as WAVs\n"
    "\n"
    "Run 'mossglade-kit COMMAND --help' for the options of a command.\n"
    "Messages the player shows in boxes are written to stderr as \"caption: text\".\n";

}  // namespace

int main(int argc, char** argv) {
  // The argc test comes first so that strcmp is not handed a missing argument.
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    // Help that was asked for goes to stdout with status 0; a bare call gets the same text on
    // stderr with status 2, as for bad input.
    std::fputs(kHelp, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const char* command = argv[1];
  // Shifting by one makes the command word the callee's argv[0]: `mossglade-kit sheet asm FILE`
  // has argc 4 here and 3 in the command, with FILE at argv[2], where ParseFileArguments starts
  // reading. The command's return value becomes the exit status.
  if (std::strcmp(command, "capture") == 0) return mg::RunCaptureCommand(argc - 1, argv + 1);
  if (std::strcmp(command, "module") == 0) return mg::RunModuleCommand(argc - 1, argv + 1);
  if (std::strcmp(command, "play") == 0) return mg::RunPlayCommand(argc - 1, argv + 1);
  if (std::strcmp(command, "sheet") == 0) return mg::RunSheetCommand(argc - 1, argv + 1);
  if (std::strcmp(command, "synth") == 0) return mg::RunSynthCommand(argc - 1, argv + 1);
  // Names are matched exactly, so "Play" or a leading option other than the help ones ends here.
  std::fprintf(stderr, "mossglade-kit: unknown command '%s' (see mossglade-kit --help)\n", command);
  return 2;
}
