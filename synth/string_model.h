// A struck string: a chain of masses and springs, read at a pick-up.
#pragma once

namespace mg {

inline constexpr int kStringMaxElements = 512;

// The chain keeps its state from one command to the next (a command
// re-initialises only the elements it uses); this clears all of it, as at
// process start.
void ResetStringModel();

void StringModel();  // 186

}  // namespace mg
