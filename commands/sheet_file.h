// Reading a sheet from a file for the kit: a .mgs file is assembled from its
// text form, any other file is taken as the binary image, row for row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mg {

enum class SheetFileStatus {
  Ok,
  IoError,   // the file could not be opened or read
  BadInput,  // it was read but is not a sheet
};

struct SheetFileResult {
  SheetFileStatus status = SheetFileStatus::Ok;
  std::vector<uint8_t> bytes;  // the sheet image, whole rows
  std::string error;           // "path: ..." or "path:line:col: ..."; empty when Ok
  bool ok() const { return status == SheetFileStatus::Ok; }
};

// True for names ending in ".mgs" (any letter case).
bool IsTextSheetPath(std::string_view path);

// By the name: text form for .mgs, binary otherwise.
SheetFileResult ReadSheetFile(const std::string& path);
// Always the text form, whatever the name.
SheetFileResult AssembleSheetFile(const std::string& path);
// Always the binary image: refused unless whole rows, at most 10000.
SheetFileResult ReadBinarySheetFile(const std::string& path);

}  // namespace mg
