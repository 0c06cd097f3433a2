#include "commands/sheet_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "sheet/sheet.h"
#include "commands/text_form.h"

namespace mg {
namespace {

SheetFileResult Failure(SheetFileStatus status, std::string message) {
  SheetFileResult r;
  r.status = status;
  r.error = std::move(message);
  return r;
}

// Reads the whole file; a sheet is at most 2.5 MB, and a far larger file is
// refused before it is read so a wrong path cannot eat the memory.
bool ReadWholeFile(const std::string& path, std::string& out, SheetFileResult& failure) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    failure = Failure(SheetFileStatus::IoError, path + ": cannot open: " + std::strerror(errno));
    return false;
  }
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  constexpr std::streamoff kLargestRead = std::streamoff(kSheetBytes) * 64;
  if (size > kLargestRead) {
    failure = Failure(SheetFileStatus::BadInput,
                      path + ": " + std::to_string(size) + " bytes is far too large for a sheet");
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    failure = Failure(SheetFileStatus::IoError, path + ": read error");
    return false;
  }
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
