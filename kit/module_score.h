// The score: a text form of an Extended Module, one line per pattern row,
// with each sample's data in a WAV file beside it. AssembleScore turns a
// score into module bytes; DisassembleModule turns any module the loader
// accepts into a score that assembles back to the same bytes.
// docs/music-text-form.md describes the form.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mg {

// A file named in a score: its name as written there, and its bytes.
struct ScoreFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

struct ScoreDisassembly {
  std::string text;
  std::vector<ScoreFile> samples;  // one WAV per sample that has data
  std::string error;               // why the module was refused; empty on success
  bool ok() const { return error.empty(); }
};

// `sample_prefix` starts the name of every WAV: PREFIX-II-S.wav, with the
// instrument in two hex digits and the sample in one.
ScoreDisassembly DisassembleModule(std::span<const uint8_t> module, std::string_view sample_prefix);

struct ScoreError {
  int line = 0;    // 1-based; 0 for the score as a whole
  int column = 0;  // 1-based, in bytes; 0 when the line is meant
  std::string message;
  bool io = false;  // a sample file could not be read (not a fault of the text)
};

// Reads a sample file the score names. False with *error set when it cannot.
using ScoreFileReader =
    std::function<bool(const std::string& name, std::vector<uint8_t>* bytes, std::string* error)>;

struct ScoreAssembly {
  std::vector<uint8_t> bytes;  // empty on error
  std::vector<std::string> files_read;  // the sample files, as named in the score
  std::optional<ScoreError> error;
  bool ok() const { return !error.has_value(); }
};

ScoreAssembly AssembleScore(std::string_view text, const ScoreFileReader& read_file);

// "file:line:column: message" (the column or the line left out when 0).
std::string FormatScoreError(std::string_view file, const ScoreError& error);

// A mono PCM WAV of 8-bit (unsigned) or 16-bit (signed little-endian) data.
std::vector<uint8_t> EncodeMonoWav(int bits, uint32_t rate, std::span<const uint8_t> data);

struct MonoWav {
  int bits = 0;
  std::vector<uint8_t> data;  // as stored in the file
  std::string error;          // empty when the file is mono 8- or 16-bit PCM
  bool ok() const { return error.empty(); }
};
MonoWav DecodeMonoWav(std::span<const uint8_t> file);

}  // namespace mg
