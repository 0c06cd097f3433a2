// The text form both ways. Text that assembles must disassemble to text that
// assembles to the same bytes; and any image of whole rows (the input padded
// with zeros) must disassemble and assemble back to itself. The kit's .mgs
// reader must agree with the assembler.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "commands/sheet_file.h"
#include "commands/text_form.h"
#include "fuzz/fuzz_support.h"
#include "sheet/sheet.h"

namespace {

using mg::fuzz::Check;

void CheckImage(const std::vector<uint8_t>& bytes) {
  Check(bytes.size() % mg::kRowStride == 0 && bytes.size() <= mg::kSheetBytes);
}

// Disassembles an image and assembles the text again: the same bytes.
void CheckRoundTrip(std::span<const uint8_t> image) {
  const mg::DisassembleResult text = mg::DisassembleSheet(image);
  Check(text.ok());
  const mg::AssembleResult again = mg::AssembleSheet(text.text);
  Check(again.ok());
  Check(again.bytes.size() == image.size() &&
        std::equal(image.begin(), image.end(), again.bytes.begin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const mg::AssembleResult assembled = mg::AssembleSheet(text);
  if (assembled.ok()) {
    CheckImage(assembled.bytes);
    CheckRoundTrip(assembled.bytes);
  } else {
    Check(assembled.bytes.empty());
    Check(assembled.error->line >= 1 && assembled.error->column >= 1);
    Check(!mg::FormatTextFormError("f.mgs", *assembled.error).empty());
  }

  static const mg::fuzz::ScratchFile file("sheet.mgs");
  file.write({data, size});
  const mg::SheetFileResult read = mg::ReadSheetFile(file.path());
  Check(read.ok() == assembled.ok());
  if (read.ok()) Check(read.bytes == assembled.bytes);

  // The input as a binary image, cut to a sheet and padded to whole rows.
  std::vector<uint8_t> image(data, data + std::min(size, mg::kSheetBytes));
  image.resize((image.size() + mg::kRowStride - 1) / mg::kRowStride * mg::kRowStride, 0);
  CheckRoundTrip(image);
  return 0;
}
