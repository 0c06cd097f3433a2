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

size_t RowOffset(int row) { return size_t(row) * kRowStride; }

bool Copied(int row) { return g_sheets.copied_in[size_t(row)] == g_sheets.frame; }

void CopyRow(int row) {
  std::memcpy(g_sheets.working_bytes() + RowOffset(row), g_sheets.master_bytes() + RowOffset(row),
              kRowStride);
  g_sheets.copied_in[size_t(row)] = g_sheets.frame;
}

// The row as the accessors read it. Rows without a working copy read the
// MasterSheet, which holds what the copy would.
const uint8_t* ReadableRow(int row) {
  if (g_sheets.exchanged && Copied(row)) return g_sheets.working_bytes() + RowOffset(row);
  return g_sheets.master_bytes() + RowOffset(row);
}

uint8_t* WritableRow(int row) {
  if (!g_sheets.exchanged) return g_sheets.master_bytes() + RowOffset(row);
  if (!Copied(row)) CopyRow(row);
  return g_sheets.working_bytes() + RowOffset(row);
}

// Before the MasterSheet row changes during a frame, the frame's copy keeps
// the values it started with.
void KeepWorkingRow(int row) {
  if (g_sheets.exchanged && !Copied(row)) CopyRow(row);
}

int16_t LoadCell(const uint8_t* row_bytes, int cell) {
  const uint8_t* p = row_bytes + 2 * cell;
  return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

void StoreCell(uint8_t* row_bytes, int cell, int value) {
  uint8_t* p = row_bytes + 2 * cell;
  p[0] = uint8_t(value & 0xFF);
  p[1] = uint8_t((value >> 8) & 0xFF);
}

}  // namespace

SheetState& Sheets() { return g_sheets; }

void AllocateSheets() {
  if (!g_sheets.allocated()) {
    g_sheets.buffer[0] = std::make_unique<uint8_t[]>(kSheetBytes);
    g_sheets.buffer[1] = std::make_unique<uint8_t[]>(kSheetBytes);
    g_sheets.copied_in = std::make_unique<uint32_t[]>(kSheetRows);
  }
  g_sheets.master = 0;
  g_sheets.exchanged = false;
  std::memset(g_sheets.master_bytes(), 0, kSheetBytes);
  std::memset(g_sheets.working_bytes(), 0, kSheetBytes);
  std::fill_n(g_sheets.copied_in.get(), kSheetRows, 0u);
  g_sheets.frame = 0;
}

void ResetSheets() { g_sheets = SheetState{}; }

int16_t ReadCell(int row, int cell) {
  if (!InBounds(row, cell) || !g_sheets.allocated()) {
    ShowMessage("bounds", "read error");
    return 0;
  }
  return LoadCell(ReadableRow(row), cell);
}

void WriteCell(int row, int cell, int value) {
  if (!InBounds(row, cell) || !g_sheets.allocated()) {
    ShowMessage("bounds", "write error");
    return;
  }
  StoreCell(WritableRow(row), cell, value);
}

uint32_t ReadCellPair(int row, int k) {
  // Callers are meant to stay in range; out of range reads 0 rather than
  // another row's (or another buffer's) bytes.
  if (unsigned(row) >= unsigned(kSheetRows) || unsigned(k) >= unsigned(kRowStride / 4) ||
      !g_sheets.allocated())
    return 0;
  const uint8_t* p = ReadableRow(row) + 4 * size_t(k);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int16_t ReadMasterCell(int row, int cell) {
  if (!InBounds(row, cell) || !g_sheets.allocated()) return 0;
  return LoadCell(g_sheets.master_bytes() + RowOffset(row), cell);
}

void WriteMasterCell(int row, int cell, int value) {
  if (!InBounds(row, cell) || !g_sheets.allocated()) return;
  KeepWorkingRow(row);
  StoreCell(g_sheets.master_bytes() + RowOffset(row), cell, value);
}

uint8_t* CurrentRowBytes(int row) {
  if (unsigned(row) >= unsigned(kSheetRows) || !g_sheets.allocated()) return nullptr;
  return WritableRow(row);
}

const uint8_t* MasterRowBytes(int row) {
  if (unsigned(row) >= unsigned(kSheetRows) || !g_sheets.allocated()) return nullptr;
  return g_sheets.master_bytes() + RowOffset(row);
}

bool WorkingRowCopied(int row) {
  if (unsigned(row) >= unsigned(kSheetRows) || !g_sheets.allocated()) return false;
  return g_sheets.exchanged && Copied(row);
}

std::string_view RowText(int row) {
  if (unsigned(row) >= unsigned(kSheetRows) || !g_sheets.allocated()) return {};
  // The view outlives this call: it points at the frame's own copy, which no
  // later write to the MasterSheet changes.
  const char* text = reinterpret_cast<const char*>(WritableRow(row)) + kRowTextOffset;
  return std::string_view(text, strnlen(text, kRowStride - kRowTextOffset));
}

int16_t ImageCell(std::span<const uint8_t> image, int row, int cell) {
  if (!InBounds(row, cell) || RowOffset(row) + 2 * size_t(cell) + 2 > image.size()) return 0;
  return LoadCell(image.data() + RowOffset(row), cell);
}

void LoadSheetBytes(std::span<const uint8_t> bytes) {
  if (!g_sheets.allocated()) AllocateSheets();
  const size_t count = std::min(bytes.size(), kSheetBytes);
  // Loaded during a frame, the new rows reach the accessors at the next one.
  if (g_sheets.exchanged)
    for (int row = 0; row < kSheetRows; ++row) KeepWorkingRow(row);
  std::memcpy(g_sheets.master_bytes(), bytes.data(), count);
  ClearLoopStart();
}

void LoadSheet(int resource_id) { LoadSheetBytes(FindResource(resource_id)); }

void BeginSheetFrame() {
  // A new stamp stands for the whole-sheet copy: no row has its own yet.
  if (++g_sheets.frame == 0 && g_sheets.allocated()) {
    std::fill_n(g_sheets.copied_in.get(), kSheetRows, 0u);
    g_sheets.frame = 1;
  }
  g_sheets.exchanged = true;
}

void EndSheetFrame() { g_sheets.exchanged = false; }

}  // namespace mg
