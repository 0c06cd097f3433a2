#include "commands/sheet_file.h"

#include <cstdint>
#include <vector>

#include "commands/text_form.h"
#include "platform/file_bytes.h"
#include "sheet/sheet.h"

namespace mg {
namespace {

SheetFileResult Failure(SheetFileStatus status, std::string message) {
  SheetFileResult r;
  r.status = status;
  r.error = std::move(message);
  return r;
}

// Reads the whole file through the capped reader: a sheet is at most 2.5 MB,
// so a far larger file is refused, and only regular files are read (a
// directory, FIFO or device is refused by name, never read).
bool ReadWholeFile(const std::string& path, std::string& out, SheetFileResult& failure) {
  constexpr size_t kLargestRead = size_t(kSheetBytes) * 64;
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!ReadFileBytes(path, kLargestRead, OverCap::Refuse, &bytes, &reason)) {
    if (reason == "empty file") {  // an empty sheet is the text form's and the size check's to judge
      out.clear();
      return true;
    }
    const SheetFileStatus status =
        reason == "too large" ? SheetFileStatus::BadInput : SheetFileStatus::IoError;
    failure = Failure(status, path + ": " + (reason == "too large" ? "far too large for a sheet"
                                                                   : "cannot read (" + reason + ")"));
    return false;
  }
  out.assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace

bool IsTextSheetPath(std::string_view path) {
  if (path.size() < 4) return false;
  std::string_view ext = path.substr(path.size() - 4);
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  return ext[0] == '.' && lower(ext[1]) == 'm' && lower(ext[2]) == 'g' && lower(ext[3]) == 's';
}

SheetFileResult ReadSheetFile(const std::string& path) {
  return IsTextSheetPath(path) ? AssembleSheetFile(path) : ReadBinarySheetFile(path);
}

SheetFileResult AssembleSheetFile(const std::string& path) {
  std::string text;
  SheetFileResult failure;
  if (!ReadWholeFile(path, text, failure)) return failure;
  AssembleResult assembled = AssembleSheet(text);
  if (!assembled.ok())
    return Failure(SheetFileStatus::BadInput, FormatTextFormError(path, *assembled.error));
  SheetFileResult r;
  r.bytes = std::move(assembled.bytes);
  return r;
}

SheetFileResult ReadBinarySheetFile(const std::string& path) {
  std::string data;
  SheetFileResult failure;
  if (!ReadWholeFile(path, data, failure)) return failure;
  if (std::optional<std::string> problem = SheetSizeProblem(data.size()))
    return Failure(SheetFileStatus::BadInput, path + ": " + *problem);
  SheetFileResult r;
  r.bytes.assign(data.begin(), data.end());
  return r;
}

}  // namespace mg
