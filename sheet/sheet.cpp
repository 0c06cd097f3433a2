#include "sheet/sheet.h"

#include <algorithm>
#include <cstring>

#include "platform/message.h"
#include "platform/resources.h"
#include "sheet/interpreter.h"

namespace mg {

namespace {

SheetState g_sheets;

// Rows are tested as unsigned so that negative rows fail too.
bool InBounds(int row, int cell) {
  return unsigned(row) < unsigned(kSheetRows) && cell >= 0 && 2 * cell < kRowStride;
}

int16_t LoadCell(const uint8_t* sheet, int row, int cell) {
  const uint8_t* p = sheet + size_t(row) * kRowStride + 2 * cell;
  return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

void StoreCell(uint8_t* sheet, int row, int cell, int value) {
  uint8_t* p = sheet + size_t(row) * kRowStride + 2 * cell;
  p[0] = uint8_t(value & 0xFF);
  p[1] = uint8_t((value >> 8) & 0xFF);
}

}  // namespace

SheetState& Sheets() { return g_sheets; }

void AllocateSheets() {
  if (!g_sheets.allocated()) {
    g_sheets.buffer[0] = std::make_unique<uint8_t[]>(kSheetBytes);
    g_sheets.buffer[1] = std::make_unique<uint8_t[]>(kSheetBytes);
  }
  g_sheets.master = 0;
  g_sheets.exchanged = false;
  std::memset(g_sheets.master_bytes(), 0, kSheetBytes);
  std::memset(g_sheets.working_bytes(), 0, kSheetBytes);
}

void ResetSheets() { g_sheets = SheetState{}; }

int16_t ReadCell(int row, int cell) {
  if (!InBounds(row, cell) || !g_sheets.allocated()) {
    ShowMessage("bounds", "read error");
    return 0;
  }
  return LoadCell(g_sheets.current_bytes(), row, cell);
}

void WriteCell(int row, int cell, int value) {
  if (!InBounds(row, cell) || !g_sheets.allocated()) {
    ShowMessage("bounds", "write error");
    return;
  }
  StoreCell(g_sheets.current_bytes(), row, cell, value);
}

uint32_t ReadCellPair(int row, int k) {
  // Callers are meant to stay in range; out of range reads 0 rather than
  // another row's (or another buffer's) bytes.
  if (unsigned(row) >= unsigned(kSheetRows) || unsigned(k) >= unsigned(kRowStride / 4) ||
      !g_sheets.allocated())
    return 0;
  const uint8_t* p = g_sheets.current_bytes() + size_t(row) * kRowStride + 4 * size_t(k);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int16_t ReadMasterCell(int row, int cell) {
  if (!InBounds(row, cell) || !g_sheets.allocated()) return 0;
  return LoadCell(g_sheets.master_bytes(), row, cell);
}

void WriteMasterCell(int row, int cell, int value) {
  if (!InBounds(row, cell) || !g_sheets.allocated()) return;
  StoreCell(g_sheets.master_bytes(), row, cell, value);
}

uint8_t* CurrentRowBytes(int row) {
  if (unsigned(row) >= unsigned(kSheetRows) || !g_sheets.allocated()) return nullptr;
  return g_sheets.current_bytes() + size_t(row) * kRowStride;
}

const uint8_t* MasterRowBytes(int row) {
  if (unsigned(row) >= unsigned(kSheetRows) || !g_sheets.allocated()) return nullptr;
  return g_sheets.master_bytes() + size_t(row) * kRowStride;
}

std::string_view RowText(int row) {
  if (unsigned(row) >= unsigned(kSheetRows) || !g_sheets.allocated()) return {};
  const char* text = reinterpret_cast<const char*>(g_sheets.current_bytes()) +
                     size_t(row) * kRowStride + kRowTextOffset;
  return std::string_view(text, strnlen(text, kRowStride - kRowTextOffset));
}

void LoadSheetBytes(std::span<const uint8_t> bytes) {
  if (!g_sheets.allocated()) AllocateSheets();
  const size_t count = std::min(bytes.size(), kSheetBytes);
  std::memcpy(g_sheets.master_bytes(), bytes.data(), count);
  ClearLoopStart();
}

void LoadSheet(int resource_id) { LoadSheetBytes(FindResource(resource_id)); }

void BeginSheetFrame() {
  std::memcpy(g_sheets.working_bytes(), g_sheets.master_bytes(), kSheetBytes);
  g_sheets.exchanged = true;
}

void EndSheetFrame() { g_sheets.exchanged = false; }

}  // namespace mg
