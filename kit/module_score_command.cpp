/*
 * Runs the two command-line conversions between a score and module bytes, doing the file reading,
 * path checks, messages and exit statuses around AssembleScore and DisassembleModule. Both
 * directions parse the arguments, refuse an output that is the input, load the input through a
 * size-capped reader, convert in memory and write last. Sample files are found or placed relative
 * to the score's directory by one shared helper, so both directions agree on where they live.
 * Writing has to stay behind the conversion and the name checks, because those can still refuse
 * the job.
 */
#include "kit/module_score_command.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/exit_status.h"
#include "kit/file_arguments.h"
#include "kit/module_score.h"
#include "kit/song_render.h"
#include "module/module_file.h"

namespace mg {

const std::string_view kModuleAsmUsage =
    "usage: mossglade-kit module asm SCORE -o OUT.xm\n"
    "\n"
    "Assembles the score SCORE (the text form of an Extended Module) into the\n"
    "module OUT. The WAV files the score names are read from SCORE's\n"
    "directory. Errors are reported as SCORE:line:column: message; on any error\n"
    "OUT is left untouched. A module the player's loader would refuse is an\n"
    "error too.\n"
    "Exit status: 0 done, 1 cannot read or write a file, 2 bad input or usage.\n"
    "docs/music-text-form.md describes the score.\n";

const std::string_view kModuleDisUsage =
    "usage: mossglade-kit module dis IN.xm [-o SCORE]\n"
    "\n"
    "Disassembles the module IN into a score, written to SCORE or to standard\n"
    "output. Each sample's data goes into a WAV file beside SCORE, named\n"
    "STEM-II-S.wav (STEM is SCORE's name without its extension, II the\n"
    "instrument, S the sample, in hex); a module with sample data needs -o.\n"
    "'module asm' turns the score back into the same bytes as IN.\n"
    "Exit status: 0 done, 1 cannot read or write a file, 2 IN is not a module\n"
    "the loader accepts, or bad usage.\n";

namespace {

// Reads a whole file of at most `limit` bytes. False with *error set.
bool ReadWholeFile(const std::string& path, size_t limit, std::vector<uint8_t>* bytes, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot read";
    return false;
  }
  // In blocks, up to one byte past the limit, so a device that never ends
  // is refused rather than read forever.
  constexpr size_t kBlock = size_t(1) << 20;
  bytes->clear();
  // Each pass asks for one block, or for what is left up to limit + 1 bytes. With a limit of 2.5
  // MiB the requests are 1 MiB, 1 MiB, then 0.5 MiB and one byte. A file of exactly the limit
  // comes up one byte short there and is accepted; a longer one fills that byte and ends the loop.
  while (bytes->size() <= limit) {
    const size_t at = bytes->size();
    bytes->resize(at + std::min(kBlock, limit + 1 - at));
    in.read(reinterpret_cast<char*>(bytes->data() + at), std::streamsize(bytes->size() - at));
    // The last read usually falls short, so the buffer is cut back to the bytes that arrived;
    // otherwise zeros from the resize would count as file data.
    bytes->resize(at + size_t(in.gcount()));
    // A short read at end of file also puts the stream in a failed state, so this is the normal
    // way out. Only bad(), tested below, marks a real read error.
    if (!in) break;
  }
  if (in.bad()) {
    *error = path + ": read error";
    return false;
  }
  if (bytes->size() > limit) {
    *error = path + ": larger than " + std::to_string(limit) + " bytes";
    return false;
  }
  return true;
}

// A score is text; four times the largest module leaves room for every byte
// written as \xHH.
constexpr size_t kMaxScoreBytes = 4 * kMaxModuleFileBytes;

// Files the score names are relative to its directory.
std::string BesideScore(const std::string& score, const std::string& name) {
  const std::filesystem::path named(name);
  if (named.is_absolute()) return name;
  // Score "songs/tune.txt" and name "kick.wav" give "songs/kick.wav". A score path without a
  // directory has an empty parent, which leaves the name as it is.
  return (std::filesystem::path(score).parent_path() / named).string();
}

}  // namespace

int RunModuleAsm(int argc, char** argv) {
  FileArguments a = ParseFileArguments(argc, argv);
  if (a.help) {
    std::cout << kModuleAsmUsage;
    return kExitOk;
  }
  // A parse error takes precedence over the missing -o. Past the next line a.output is known to be
  // set, so it can be dereferenced.
  if (a.error.empty() && !a.output) a.error = "no output file (-o OUT.xm)";
  if (!a.error.empty()) return UsageError("module asm", a.error, kModuleAsmUsage);
  if (SameFile(*a.output, a.input)) return UsageError("module asm", "-o " + *a.output + " is the input", kModuleAsmUsage);

  std::vector<uint8_t> text;
  std::string error;
  if (!ReadWholeFile(a.input, kMaxScoreBytes, &text, &error)) {
    std::cerr << error << "\n";
    return kExitIo;
  }
  const std::string score = a.input;
  // The view borrows from `text`, which must stay unchanged during the call.
  ScoreAssembly assembled = AssembleScore(
      std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
      [&score](const std::string& name, std::vector<uint8_t>* bytes, std::string* why) {
        if (ReadWholeFile(BesideScore(score, name), kMaxModuleFileBytes, bytes, why)) return true;
        *why = "cannot read " + name + " (" + BesideScore(score, name) + ")";
        return false;
      });
  if (!assembled.ok()) {
    std::cerr << FormatScoreError(a.input, *assembled.error) << "\n";
    // The io flag separates an unreadable sample file (1) from a fault in the score (2).
    return assembled.error->io ? kExitIo : kExitBadInput;
  }
  // The sample names are known only once the score is assembled, so this check can't join the
  // earlier one. It must precede WriteOutput, or a sample could be replaced by the module.
  for (const std::string& name : assembled.files_read)
    if (SameFile(*a.output, BesideScore(score, name)))
      return UsageError("module asm", "-o " + *a.output + " is the sample file " + name, kModuleAsmUsage);
  if (!WriteOutput(*a.output,
                   std::string_view(reinterpret_cast<const char*>(assembled.bytes.data()), assembled.bytes.size()),
                   &error)) {
    std::cerr << error << "\n";
    return kExitIo;
  }
  return kExitOk;
}

int RunModuleDis(int argc, char** argv) {
  FileArguments a = ParseFileArguments(argc, argv);
  if (a.help) {
    std::cout << kModuleDisUsage;
    return kExitOk;
  }
  if (!a.error.empty()) return UsageError("module dis", a.error, kModuleDisUsage);
  if (a.output && SameFile(*a.output, a.input))
    return UsageError("module dis", "-o " + *a.output + " is the input", kModuleDisUsage);

  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadWholeFile(a.input, kMaxModuleFileBytes, &bytes, &error)) {
    std::cerr << error << "\n";
    return kExitIo;
  }
  const std::string stem = a.output ? std::filesystem::path(*a.output).stem().string() : "sample";
  // "out/tune.txt" gives WAV names starting with "tune". The fallback covers an output path with
  // no file name, such as "out/".
  ScoreDisassembly score = DisassembleModule(bytes, stem.empty() ? "sample" : stem);
  if (!score.ok()) {
    std::cerr << "module: " << a.input << ": " << score.error << "\n";
    return kExitBadInput;
  }
  if (!a.output) {
    if (!score.samples.empty())
      return UsageError("module dis", "the module holds sample data, which goes into WAV files beside the score: give -o SCORE",
                        kModuleDisUsage);
    return WriteStandardOutput(score.text);
  }

  // Every file is written under a temporary name before any replaces an
  // old one: a failure leaves none of them behind.
  std::vector<std::pair<std::string, std::string_view>> files = {{*a.output, score.text}};
  // The entries only view the bytes held in `score`, which must outlive the writing below.
  for (const ScoreFile& wav : score.samples)
    files.emplace_back(BesideScore(*a.output, wav.name),
                       std::string_view(reinterpret_cast<const char*>(wav.bytes.data()), wav.bytes.size()));
  // Starts at 1 because entry 0 is the score itself, already compared with the input above.
  for (size_t k = 1; k < files.size(); ++k) {
    if (SameFile(files[k].first, a.input))
      return UsageError("module dis", files[k].first + " would be written over the input", kModuleDisUsage);
    if (SameFile(files[k].first, *a.output))
      return UsageError("module dis", "-o " + *a.output + " is the name of a sample file", kModuleDisUsage);
  }
  std::vector<std::unique_ptr<OutputFile>> outputs;
  for (const auto& [path, data] : files) {
    outputs.push_back(std::make_unique<OutputFile>(path));
    if (!WriteFileBytes(outputs.back()->write_path(), data, &error)) {
      std::cerr << path << ": cannot write\n";
      return kExitIo;
    }
  }
  // Reached only when every write has succeeded.
  for (const std::unique_ptr<OutputFile>& output : outputs)
    if (!output->commit(&error)) {
      std::cerr << error << "\n";
      return kExitIo;
    }
  return kExitOk;
}

}  // namespace mg
