// The text form of sheets (.mgs): one row per line, commands and cells by
// their catalogue names, sections called by label. AssembleSheet turns text
// into the binary sheet image; DisassembleSheet turns any image back into text
// that assembles to the same bytes. docs/sheet-text-form.md has the syntax.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mg {

struct TextFormError {
  int line = 0;    // 1-based
  int column = 0;  // 1-based, in bytes
  std::string message;
};

struct AssembleResult {
  std::vector<uint8_t> bytes;  // rows * 256 bytes; empty on error
  std::optional<TextFormError> error;
  bool ok() const { return !error.has_value(); }
};

struct DisassembleResult {
  std::string text;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Why a binary image of this size is not a sheet (not whole rows, or more
// than 10000 of them); nullopt when it is one.
std::optional<std::string> SheetSizeProblem(size_t byte_count);

AssembleResult AssembleSheet(std::string_view text);
DisassembleResult DisassembleSheet(std::span<const uint8_t> bytes);

// "file:line:col: message".
std::string FormatTextFormError(std::string_view file, const TextFormError& error);

}  // namespace mg
