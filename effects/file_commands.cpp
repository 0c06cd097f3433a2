#include "effects/file_commands.h"

#include <algorithm>
#include <vector>

#include "platform/file_bytes.h"
#include "platform/picture_file.h"
#include "render/render_context.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"

namespace mg {

namespace {

DataBufferState g_data;

}  // namespace

DataBufferState& DataBuffer() { return g_data; }
void ResetDataBuffer() { g_data = DataBufferState{}; }

std::string RowFileName(int row) {
  // RowText may reach the row's last byte, one more than a name may have.
  return std::string(RowText(row).substr(0, kRowTextMaxChars));
}

void LoadTextureFile() {
  const int slot = ReadCell(CurrentRow(), 1);
  if (slot < 0 || slot >= kTextureSlotCount) return;
  gpu::Texture* texture = Render().texture_slots[slot];
  if (!texture) return;
  const std::string name = RowFileName(CurrentRow());
  Picture picture;
  std::string reason;
  if (!ReadPictureFile(name, &picture, &reason)) {
    ReportFileNotLoaded(name, reason);
    return;
  }
  // Only the top level changes; the slot's other levels keep what they had.
  const uint32_t width = texture->level_width(0), height = texture->level_height(0);
  const Picture fitted = ResamplePicture(picture, width, height);
  RenderDevice().WriteTextureLevel(texture, 0, fitted.argb.data(), width);
}

void LoadDataFile() {
  const std::string name = RowFileName(CurrentRow());
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!ReadFileBytes(name, kDataBufferBytes, OverCap::Cut, &bytes, &reason)) {
    ReportFileNotLoaded(name, reason);
    return;
  }
  // A shorter file leaves the rest of the buffer as it was.
  std::copy_n(bytes.begin(), std::min(bytes.size(), g_data.bytes.size()), g_data.bytes.begin());
}

}  // namespace mg
