// The cells of the row a command handler runs for, after animation.
#pragma once

#include "sheet/interpreter.h"
#include "sheet/sheet.h"

namespace mg {

inline int Cell(int n) { return ReadCell(CurrentRow(), n); }
// Lengths and positions are written in thousandths of a unit.
inline float Thousandths(int n) { return float(Cell(n)) / 1000.0f; }

}  // namespace mg
