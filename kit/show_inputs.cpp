#include "kit/show_inputs.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "kit/exit_status.h"
#include "platform/resources.h"
#include "commands/sheet_file.h"

namespace mg {
namespace {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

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
    if (!ReadWholeFile(r.path, &bytes)) {
      std::fprintf(stderr, "mossglade-kit: %s: cannot read\n", r.path.c_str());
      return kExitIo;
    }
    OverrideResource(r.id, std::move(bytes));
  }
  return kExitOk;
}

}  // namespace mg
