#include "kit/show_inputs.h"

#include <cstdio>
#include <string>
#include <vector>

#include "commands/sheet_file.h"
#include "kit/exit_status.h"
#include "platform/file_bytes.h"
#include "platform/resources.h"

namespace mg {
namespace {

// Far above any module or font a show embeds; a read never grows past it,
// whatever the file is.
constexpr size_t kMaxRawInputBytes = size_t(64) << 20;

}  // namespace

int InstallShowInputs(const ShowInputs& inputs) {
  struct SheetInput { const std::string& path; int id; };
  for (const SheetInput& s : {SheetInput{inputs.sound, kSoundSheetResource},
                              SheetInput{inputs.show, kShowSheetResource}}) {
    if (s.path.empty()) continue;
    SheetFileResult sheet = ReadSheetFile(s.path);
    if (!sheet.ok()) {
      std::fprintf(stderr, "mossglade-kit: %s\n", sheet.error.c_str());
      return sheet.status == SheetFileStatus::IoError ? kExitIo : kExitBadInput;
    }
    OverrideResource(s.id, std::move(sheet.bytes));
  }
  struct RawInput { const std::string& path; int id; };
  for (const RawInput& r : {RawInput{inputs.module, kModuleResource}, RawInput{inputs.font, kFontResource}}) {
    if (r.path.empty()) continue;
    std::vector<uint8_t> bytes;
    std::string reason;
    // Only regular files are read (a directory, FIFO or device is refused).
    if (!ReadFileBytes(r.path, kMaxRawInputBytes, OverCap::Refuse, &bytes, &reason)) {
      std::fprintf(stderr, "mossglade-kit: %s: cannot read (%s)\n", r.path.c_str(), reason.c_str());
      return kExitIo;
    }
    OverrideResource(r.id, std::move(bytes));
  }
  return kExitOk;
}

}  // namespace mg
