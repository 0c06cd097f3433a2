/*
 * Routes the sheet sub-commands and turns what the sheet code returns into files, messages and
 * exit statuses. RunSheetCommand picks a handler by argv[1] and hands argc and argv on unshifted,
 * so in RunCommands a name sits at argv[2]. RunAsm and RunDis share one order: parse, answer a
 * help request, report the first argument error, load the input whole, convert it in memory, and
 * only then write. A bad input therefore never gets as far as the output file. Results go to
 * standard output or the -o file, complaints to stderr.
 */
#include "kit/sheet_command.h"

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/exit_status.h"
#include "kit/file_arguments.h"
#include "kit/song_render.h"
#include "commands/catalogue.h"
#include "commands/command_reference.h"
#include "commands/sheet_file.h"
#include "commands/sheet_stats.h"
#include "commands/text_form.h"

namespace mg {
namespace {

// Goes to standard output when help is asked for, and to stderr after a complaint about the
// arguments.
constexpr std::string_view kSheetUsage =
    "usage: mossglade-kit sheet asm IN.mgs -o OUT.sheet\n"
    "       mossglade-kit sheet dis IN.sheet [-o OUT.mgs]\n"
    "       mossglade-kit sheet dis --stats IN.sheet\n"
    "       mossglade-kit sheet commands [NAME | --markdown]\n"
    "\n"
    "'commands' lists every command type with its kind and cell names (or one\n"
    "command by name; --markdown writes the table as docs/commands.md holds\n"
    "it). 'dis --stats' lists the command types a sheet uses.\n"
    "\n"
    "Converts between the text form of a command sheet (.mgs) and the binary\n"
    "sheet image (rows of 256 bytes, at most 10000 rows).\n"
    "Run 'mossglade-kit sheet asm --help' or '... dis --help' for details;\n"
    "docs/sheet-text-form.md describes the text form.\n";

constexpr std::string_view kAsmUsage =
    "usage: mossglade-kit sheet asm IN.mgs -o OUT.sheet\n"
    "\n"
    "Assembles the text form IN into the binary sheet OUT. Errors are reported\n"
    "as IN:line:column: message; on any error OUT is left untouched.\n"
    "Exit status: 0 done, 1 cannot read or write a file, 2 bad input.\n";

constexpr std::string_view kDisUsage =
    "usage: mossglade-kit sheet dis IN.sheet [-o OUT.mgs]\n"
    "       mossglade-kit sheet dis --stats IN.sheet\n"
    "\n"
    "Disassembles the binary sheet IN into its text form, written to OUT or to\n"
    "standard output. The text assembles back to the same bytes. IN must hold\n"
    "whole 256-byte rows, at most 10000; a .mgs IN is read as text and\n"
    "rewritten in the form the disassembler writes.\n"
    "\n"
    "--stats prints instead each command type IN uses with its row count, and\n"
    "names every type whose rows would do nothing (no handler) and every\n"
    "number that is no command type (the frame stops at such a row).\n"
    "Exit status: 0 done, 1 cannot read or write a file, 2 bad input.\n";

// Bytes that are not printable ASCII shown as \xNN: an error quoting a
// picture's bytes would otherwise write them to the terminal.
std::string Printable(std::string_view text) {
  // Unsigned char matters here: as a negative char, byte 0xE9 would be widened to FFFFFFE9 by the
  // format below instead of giving two digits. Newline passes through so that multi-line errors
  // keep their shape; a tab comes out as \x09.
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 0x20 && c < 0x7F) || c == '\n') {
      out += char(c);
    } else {
      // Four characters and the terminator: byte 0x1B becomes \x1B.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// Call only after ok() was false: whatever status is not IoError, success included, would come
// back as bad input.
int ReportFailure(const SheetFileResult& r) {
  std::cerr << Printable(r.error) << "\n";
  return r.status == SheetFileStatus::IoError ? kExitIo : kExitBadInput;
}

// A regular file is replaced whole (a reader never sees half a file and a
// failed run leaves the old one); a device such as /dev/null is written to.
bool WriteOutputFile(const std::string& path, std::string_view data) {
  // The message from WriteOutput already begins with the path, so it is printed as it stands.
  std::string error;
  if (WriteOutput(path, data, &error)) return true;
  std::cerr << error << "\n";
  return false;
}

int RunAsm(int argc, char** argv) {
  // --stats is passed to the parser here too, so that the check below can say which sub-command it
  // belongs to.
  FileArguments a = ParseFileArguments(argc, argv, {"--stats"});
  if (a.help) {
    std::cout << kAsmUsage;
    return kExitOk;
  }
  // Each check runs only while no error is set, so the first complaint wins. The second one also
  // guarantees that a.output holds a value where it is dereferenced for the write.
  if (a.error.empty() && a.has("--stats")) a.error = "--stats belongs to 'sheet dis'";
  if (a.error.empty() && !a.output) a.error = "no output file (-o OUT.sheet)";
  if (!a.error.empty()) return UsageError("sheet asm", a.error, kAsmUsage);

  SheetFileResult sheet = AssembleSheetFile(a.input);
  if (!sheet.ok()) return ReportFailure(sheet);
  // Only a view of sheet.bytes, so sheet has to stay alive and unchanged until the write is done.
  std::string_view data(reinterpret_cast<const char*>(sheet.bytes.data()), sheet.bytes.size());
  return WriteOutputFile(*a.output, data) ? kExitOk : kExitIo;
}

int RunDis(int argc, char** argv) {
  FileArguments a = ParseFileArguments(argc, argv, {"--stats"});
  if (a.help) {
    std::cout << kDisUsage;
    return kExitOk;
  }
  const bool stats = a.has("--stats");
  // Unlike asm, a missing -o is no error here: the text then goes to standard output.
  if (a.error.empty() && stats && a.output) a.error = "--stats writes to standard output, not -o";
  if (!a.error.empty()) return UsageError("sheet dis", a.error, kDisUsage);

  SheetFileResult sheet = ReadSheetFile(a.input);
  if (!sheet.ok()) return ReportFailure(sheet);
  // Comes before the disassembly, so the report needs only a sheet that could be read, not one
  // that DisassembleSheet accepts.
  if (stats) return WriteStandardOutput(SheetStatsReport(sheet.bytes));
  DisassembleResult text = DisassembleSheet(sheet.bytes);
  if (!text.ok()) {
    // The input name is put in front here and goes through Printable with the message, since a
    // file name can hold control bytes as well.
    std::cerr << Printable(a.input + ": " + text.error) << "\n";
    return kExitBadInput;
  }
  if (a.output) return WriteOutputFile(*a.output, text.text) ? kExitOk : kExitIo;
  return WriteStandardOutput(text.text);
}

// The catalogue as a table: type, kind, name, cells.
int RunCommands(int argc, char** argv) {
  // argv holds "sheet", "commands" and at most one name, so an argc of 4 means a second name,
  // which is argv[3].
  if (argc > 3) {
    std::cerr << "mossglade-kit sheet commands: more than one name ('" << Printable(argv[3])
              << "' too)\n" << kSheetUsage;
    return kExitBadInput;
  }
  // Empty stands for the whole catalogue. The options below share this one place with the command
  // name, so they cannot be combined with a name.
  const std::string_view only = argc > 2 ? std::string_view(argv[2]) : std::string_view();
  if (only == "--help" || only == "-h") {
    std::cout << kSheetUsage;
    return kExitOk;
  }
  if (only == "--markdown") {
    std::cout << CommandReferenceMarkdown();
    // The stream is tested after the write, so that a failure it has recorded becomes status 1.
    return std::cout ? kExitOk : kExitIo;
  }
  // True from the start when no name was given, so a full listing can't end in the "no command
  // named" error.
  bool found = only.empty();
  for (const CommandInfo& info : kCatalogue) {
    // The name has to match exactly, case included.
    if (!only.empty() && info.name != only) continue;
    found = true;
    const char* kind = info.kind == CommandKind::Control   ? "Control"
                       : info.kind == CommandKind::Primary ? "Primary"
                                                           : "Modifier";
    // An entry without a name is shown by its number, for example Type12 for type 12, and one
    // without cells gets a dash, so that no column is left blank.
    std::cout << info.type << "\t" << kind << "\t"
              << (info.name.empty() ? "Type" + std::to_string(info.type) : std::string(info.name))
              << "\t" << (info.cells.empty() ? "-" : info.cells) << "\n";
  }
  if (!found) {
    std::cerr << "mossglade-kit sheet commands: no command named '" << Printable(only) << "'\n";
    return kExitBadInput;
  }
  return kExitOk;
}

}  // namespace

int RunSheetCommand(int argc, char** argv) {
  // No sub-command counts as bad usage: the text goes to stderr with status 2, where an explicit
  // --help gives status 0.
  if (argc < 2) {
    std::cerr << kSheetUsage;
    return kExitBadInput;
  }
  std::string_view sub = argv[1];
  if (sub == "--help" || sub == "-h" || sub == "help") {
    std::cout << kSheetUsage;
    return kExitOk;
  }
  if (sub == "asm") return RunAsm(argc, argv);
  if (sub == "dis") return RunDis(argc, argv);
  if (sub == "commands") return RunCommands(argc, argv);
  std::cerr << "mossglade-kit sheet: unknown sub-command '" << sub << "'\n" << kSheetUsage;
  return kExitBadInput;
}

}  // namespace mg
