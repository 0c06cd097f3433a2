// The command sheet: 10000 rows of 128 signed 16-bit cells, held twice (the
// MasterSheet as loaded, and the WorkingSheet a frame scribbles on), and the
// bounded accessors every command reads its parameters through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace mg {

constexpr int kSheetRows = 10000;
constexpr int kRowStride = 256;  // bytes per row; all row arithmetic uses it
constexpr int kCellsPerRow = kRowStride / 2;
constexpr size_t kSheetBytes = size_t(kSheetRows) * kRowStride;
// The optional zero-terminated row text starts in the high byte of cell 111
// and ends at the latest at the row's last byte.
constexpr int kRowTextOffset = 223;
constexpr int kRowTextMaxChars = kRowStride - kRowTextOffset - 1;  // 32

struct SheetState {
  std::unique_ptr<uint8_t[]> buffer[2];
  // The working copy is made row by row, when a row is first written or
  // handed out during a frame: a row of the working buffer holds the frame's
  // values only while its stamp equals `frame`; every other row reads as the
  // MasterSheet did at frame start. Writers of the MasterSheet during a frame
  // copy the row first, so that holds.
  std::unique_ptr<uint32_t[]> copied_in;
  uint32_t frame = 0;      // frames begun; 0 is never a valid stamp
  int master = 0;          // which buffer is the MasterSheet
  bool exchanged = false;  // true from frame start to frame end

  uint8_t* master_bytes() { return buffer[master].get(); }
  // Only rows copied this frame are current; see copied_in.
  uint8_t* working_bytes() { return buffer[1 - master].get(); }
  bool allocated() const { return buffer[0] != nullptr; }
};

SheetState& Sheets();

// Allocates both buffers (once) and zero-fills the MasterSheet.
void AllocateSheets();
// Frees the buffers (tests).
void ResetSheets();

int16_t ReadCell(int row, int cell);
void WriteCell(int row, int cell, int value);
// The 32 bits at byte 4k of the row (cell 2k low, cell 2k + 1 high); no
// message box, and 0 outside the sheet.
uint32_t ReadCellPair(int row, int k);

// Direct access to the MasterSheet during a frame, for the few readers and
// writers that need the stored values (parameter animation, CurveToCells,
// the start-row test). Out-of-range rows or cells read 0 and write nothing.
int16_t ReadMasterCell(int row, int cell);
void WriteMasterCell(int row, int cell, int value);

// The bytes of one row of the current sheet or of the MasterSheet, for
// loops over many cells of a row; nullptr for a row out of range. During a
// frame CurrentRowBytes makes the row's working copy (it may be written).
uint8_t* CurrentRowBytes(int row);
const uint8_t* MasterRowBytes(int row);
// True during a frame once the row has its own working copy, that is once
// it was written (or handed out for writing) in this frame; before that it
// reads the same as the MasterSheet row.
bool WorkingRowCopied(int row);

// The row text of the current sheet (empty when the row has none).
std::string_view RowText(int row);

// Cell `cell` of row `row` of a sheet image (a sheet's bytes outside the
// sheets, as a file or a resource holds them); 0 outside the image.
int16_t ImageCell(std::span<const uint8_t> image, int row, int cell);

// Copies a sheet image to the start of the MasterSheet (rows past its end
// keep what they hold) and clears the loop-start mark. Images longer than a
// sheet are cut to 10000 rows.
void LoadSheetBytes(std::span<const uint8_t> bytes);
// Loads the embedded (or overridden) resource of type "RAW" with that id.
void LoadSheet(int resource_id);

// The frame's exchange: from here on the accessors address the working copy
// (as if the MasterSheet had been copied over it); then back.
void BeginSheetFrame();
void EndSheetFrame();

}  // namespace mg
