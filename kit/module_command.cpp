/*
 * Runs the module subcommands: info and render are handled here, asm and dis are passed on to
 * their own functions. Both handlers parse their arguments first, then give the input path to
 * LoadInput, which reads the file into memory under a size cap and loads the song from there. Info
 * prints a summary of the song; render plays it into a sample buffer and, when asked, collects row
 * start times through a callback. The int handed back along this chain is the exit status: kExitIo
 * for failed file access, kExitBadInput for bad usage or a refused module.
 */
#include "kit/module_command.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/exit_status.h"
#include "kit/module_score_command.h"
#include "kit/song_render.h"
#include "module/effects.h"
#include "module/mixer.h"
#include "module/module_file.h"
#include "module/module_info.h"
#include "module/xm_load.h"
#include "platform/audio.h"
#include "platform/resources.h"

namespace mg {
namespace {

constexpr std::string_view kModuleUsage =
    "usage: mossglade-kit module info IN.xm\n"
    "       mossglade-kit module render IN.xm -o OUT.wav [--positions FILE.csv] [--seconds N]\n"
    "       mossglade-kit module asm SCORE -o OUT.xm\n"
    "       mossglade-kit module dis IN.xm [-o SCORE]\n"
    "\n"
    "Commands:\n"
    "  info     print what an Extended Module (XM) holds, one 'Name: value' line each\n"
    "  render   play an XM through the player into a WAV file\n"
    "  asm      assemble a score (the text form of an XM, samples in WAV files) into an XM\n"
    "  dis      disassemble an XM into a score that assembles back to the same bytes\n"
    "\n"
    "Run 'mossglade-kit module COMMAND --help' for details.\n";

constexpr std::string_view kInfoUsage =
    "usage: mossglade-kit module info IN.xm\n"
    "\n"
    "Loads IN through the player's module loader and prints its title, channels,\n"
    "orders, patterns, instruments, samples, restart position, speed, tempo,\n"
    "frequency table and the effects its patterns use, with the number of cells\n"
    "using each. Values the loader had to clamp are reported on stderr.\n"
    "Exit status: 0 done, 1 cannot read IN, 2 not a module the loader accepts\n"
    "(the reason is written to stderr as 'module: ...').\n";

constexpr std::string_view kRenderUsage =
    "usage: mossglade-kit module render IN.xm -o OUT.wav [--positions FILE.csv] [--seconds N]\n"
    "\n"
    "Plays IN, with the sample data the file holds, through the module player\n"
    "into a 44100 Hz 16-bit stereo WAV: one pass of the order table, up to where\n"
    "the song first wraps from its last order (at most 60 minutes), or exactly N\n"
    "seconds with --seconds.\n"
    "\n"
    "Options:\n"
    "  -o OUT.wav          the WAV to write (required)\n"
    "  --positions FILE    also write FILE: a 'seconds,order,row' header, then one\n"
    "                      line per row played, at the time it starts\n"
    "  --seconds N         render N seconds (0 < N <= 3600) instead of one pass\n"
    "\n"
    "Effects the player does not play are read and ignored; those IN uses are\n"
    "named once on stderr. Progress goes to stderr every minute of audio.\n"
    "Exit status: 0 done, 1 cannot read IN or write an output, 2 bad arguments or\n"
    "not a module the loader accepts (the reason is written as 'module: ...').\n";

// Reads IN and loads it through the player's own path: the memory file over
// the module resource. Prints the loader's notes; returns the exit status.
int LoadInput(const std::string& input, LoadSongResult* loaded) {
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::cerr << input << ": cannot read\n";
    return kExitIo;
  }
  // Read in blocks up to one byte more than the loader takes, which tells a
  // too-large file (or a device that never ends) from one that fits without
  // reserving the whole cap for a small file.
  constexpr size_t kBlock = size_t(1) << 20;
  std::vector<uint8_t> bytes;
  // Ends at a short or failed read, or once the cap is passed. The last block is trimmed so that
  // the buffer tops out at kMaxModuleFileBytes + 1; reaching that extra byte is what the size test
  // after the loop looks for.
  while (bytes.size() <= kMaxModuleFileBytes) {
    const size_t at = bytes.size();
    bytes.resize(at + std::min(kBlock, kMaxModuleFileBytes + 1 - at));
    in.read(reinterpret_cast<char*>(bytes.data() + at), std::streamsize(bytes.size() - at));
    // The buffer is cut back to what the read delivered before the stream is tested, because a
    // short read at the end of the file also sets the fail state. A file that ends exactly on a
    // block boundary takes one more pass, which delivers 0 bytes.
    bytes.resize(at + size_t(in.gcount()));
    if (!in) break;
  }
  // bad() tells a read error from the ordinary end of the file, which also makes the stream test
  // false.
  if (in.bad()) {
    std::cerr << input << ": read error\n";
    return kExitIo;
  }
  if (bytes.size() > kMaxModuleFileBytes) {
    std::cerr << "module: " << input << ": larger than " << kMaxModuleFileBytes
              << " bytes, the most the loader reads\n";
    return kExitBadInput;
  }
  bytes.shrink_to_fit();
  // The bytes become the module resource before the memory file is installed over it and LoadSong
  // runs. The move gives the buffer up, so nothing below may use it.
  OverrideResource(kModuleResource, std::move(bytes));
  InstallMemoryModuleFile();
  *loaded = LoadSong(input.c_str());
  // Notes are printed before the ok() test, so they appear for a refused module as well.
  for (const std::string& note : loaded->notes) std::cerr << "module: " << input << ": " << note << "\n";
  if (!loaded->ok()) {
    std::cerr << "module: " << input << ": " << loaded->error << "\n";
    return kExitBadInput;
  }
  return kExitOk;
}

int RunInfo(int argc, char** argv) {
  std::string input;
  // argv[0] is "module" and argv[1] the subcommand, so operands start at 2.
  for (int i = 2; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kInfoUsage;
      return kExitOk;
    }
    // A lone '-' is one character long and therefore counts as a file name, not as an option.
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
  LoadSongResult loaded;
  // The song is dereferenced only after kExitOk, which LoadInput returns only when the load
  // succeeded.
  if (int status = LoadInput(input, &loaded); status != kExitOk) return status;
  std::cout << FormatModuleInfo(SummariseSong(*loaded.song));
  return kExitOk;
}

// The effects (and volume-column commands) of the song that the player reads
// and ignores, as one line; empty when it uses none.
std::string IgnoredEffects(const Song& song) {
  std::string list;
  // Builds the list as it goes: two calls give "first (12 cells), second (3 cells)".
  auto add = [&list](const std::string& what, int cells) {
    list += (list.empty() ? "" : ", ") + what + " (" + std::to_string(cells) + " cells)";
  };
  for (const auto& [effect, cells] : SummariseSong(song).effects)
    if (!IsSupportedEffect(effect)) add(EffectName(effect), cells);
  // Volume-column commands are counted by hand: 0xA0..0xBF are the two vibrato groups, which a
  // score writes with the letters s and v.
  int vibrato = 0;
  for (const Pattern& p : song.patterns)
    for (const PatternCell& c : p.cells)
      if (c.volume >= 0xA0 && c.volume <= 0xBF) ++vibrato;
  if (vibrato) add("volume-column vibrato", vibrato);
  return list;
}

// One played row: the output frame at which it starts, and where it stands in the order table and
// its pattern.
struct RowLine {
  int64_t sample;
  int order, row;
};

int RunRender(int argc, char** argv) {
  std::string input, output, positions;
  double seconds = 0;
  // Returns the status so that a check can report and leave in one statement, 'return bad(...)'.
  auto bad = [](const std::string& why) {
    std::cerr << "mossglade-kit module render: " << why << "\n" << kRenderUsage;
    return kExitBadInput;
  };
  for (int i = 2; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kRenderUsage;
      return kExitOk;
    }
    if (arg == "-o" || arg == "--positions" || arg == "--seconds") {
      if (i + 1 >= argc) return bad(std::string(arg) + " needs a value");
      // The next argument is taken whatever it looks like, so a value may begin with '-'.
      const std::string value = argv[++i];
      if (arg == "-o") output = value;
      if (arg == "--positions") positions = value;
      if (arg == "--seconds") {
        char* end = nullptr;
        // The end pointer must reach the terminator, which refuses trailing text such as "10s".
        // The range is tested in the negated form so that NaN, for which both comparisons are
        // false, is refused too.
        seconds = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || !(seconds > 0 && seconds <= 3600))
          return bad("--seconds takes a number above 0 and at most 3600, not '" + value + "'");
      }
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') return bad("unknown option '" + std::string(arg) + "'");
    if (!input.empty()) return bad("more than one input file");
    input = arg;
  }
  if (input.empty()) return bad("no input file");
  if (output.empty()) return bad("no output file (-o OUT.wav)");
  // Writing over an input, or both outputs to one file, would lose a file.
  if (SameFile(output, input)) return bad("-o " + output + " is the input");
  if (!positions.empty() && SameFile(positions, input)) return bad("--positions " + positions + " is the input");
  if (!positions.empty() && SameFile(positions, output))
    return bad("--positions " + positions + " is the -o file as well");

  LoadSongResult loaded;
  if (int status = LoadInput(input, &loaded); status != kExitOk) return status;
  const Song& song = *loaded.song;
  if (const std::string ignored = IgnoredEffects(song); !ignored.empty())
    std::cerr << "module: " << input << ": effects read and ignored: " << ignored << "\n";

  SongState state(song);
  std::vector<RowLine> rows;
  if (!positions.empty()) {
    // The callback captures nothing and finds the vector through the user pointer. The vector
    // object must therefore stay at this address until RenderSong returns; its elements may move
    // as it grows.
    state.on_row_user = &rows;
    state.on_row = [](void* user, int64_t sample, int order, int row) {
      static_cast<std::vector<RowLine>*>(user)->push_back({sample, order, row});
    };
  }
  // seconds is still 0 when --seconds was not given, which selects a single pass. The option
  // itself refuses 0, so the two cases cannot be confused.
  const RenderedSong rendered = RenderSong(state, seconds, "module render");
  const int64_t done = rendered.frames;
  if (!rendered.complete)
    std::cerr << "module: " << input << ": the song did not wrap within 60 minutes; stopped there\n";

  // Both outputs are written in full under temporary names before either
  // replaces anything: a failure leaves neither behind.
  OutputFile wav(output);
  if (!WriteWav(wav.write_path(), rendered.audio)) {
    std::cerr << output << ": cannot write\n";
    return kExitIo;
  }
  // Stays empty without --positions, and the commit step below uses that to skip it.
  std::optional<OutputFile> csv;
  if (!positions.empty()) {
    std::string text = "seconds,order,row\n";
    char line[64];
    // Rows that start at or after the number of rendered frames are left out, since the WAV holds
    // no audio for them. The frame number divided by the mix rate gives seconds, to six decimals.
    for (const RowLine& r : rows)
      if (r.sample < done) {
        std::snprintf(line, sizeof line, "%.6f,%d,%d\n", double(r.sample) / kMixRate, r.order, r.row);
        text += line;
      }
    csv.emplace(positions);
    std::string error;
    if (!WriteFileBytes(csv->write_path(), text, &error)) {
      std::cerr << positions << ": cannot write\n";
      return kExitIo;
    }
  }
  std::string error;
  if (!wav.commit(&error) || (csv && !csv->commit(&error))) {
    std::cerr << error << "\n";
    return kExitIo;
  }
  std::cerr << "module render: " << output << ": " << done << " frames (" << double(done) / kMixRate
            << " s)\n";
  return kExitOk;
}

}  // namespace

int RunModuleCommand(int argc, char** argv) {
  // A missing subcommand becomes the empty string, which falls through the comparisons below and
  // gets its own message at the end.
  std::string_view sub = argc > 1 ? argv[1] : "";
  if (sub == "--help" || sub == "-h" || sub == "help") {
    std::cout << kModuleUsage;
    return kExitOk;
  }
  // The whole argv is passed on, subcommand included, which is why the handlers start reading at
  // index 2.
  if (sub == "info") return RunInfo(argc, argv);
  if (sub == "render") return RunRender(argc, argv);
  if (sub == "asm") return RunModuleAsm(argc, argv);
  if (sub == "dis") return RunModuleDis(argc, argv);
  if (sub.empty())
    std::cerr << "mossglade-kit module: no command\n" << kModuleUsage;
  else
    std::cerr << "mossglade-kit module: unknown command '" << sub << "'\n" << kModuleUsage;
  return kExitBadInput;
}

}  // namespace mg
