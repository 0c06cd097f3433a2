// The command table (kind and handler per type) and the frame interpreter.
#pragma once

#include <cstdint>

#include <array>
#include <span>

#include "sheet/command_info.h"

namespace mg {

struct CommandEntry {
  CommandKind kind = CommandKind::Control;
  CommandHandler handler = nullptr;
};

// A frame runs at most this many rows. Sections that call themselves more
// than once nest to the call-depth limit and would run some 2^64 rows; a
// frame of any real sheet runs a few thousand.
constexpr int64_t kMaxRowsPerFrame = int64_t(1) << 22;

struct InterpreterState {
  std::array<CommandEntry, kCommandTypeCount> table{};
  int type_count = 0;  // the bound the interpreter checks; 198 once registered
  int current_row = 0;
  // Set when a handler names the row to go on at (a call, a return, a
  // modifier chain), even when that is the row it ran on.
  bool row_moved = false;
  int current_type = 0;
  int loop_start_row = 0;
  bool loop_start_seen = false;
  bool clock_view_valid = false;  // cleared at every frame start
  bool frame_open = false;        // a frame stopped by a bad type left its scene open
};

InterpreterState& Interpreter();
void ResetInterpreter();

inline int CurrentRow() { return Interpreter().current_row; }
inline void SetCurrentRow(int row) {
  Interpreter().current_row = row;
  Interpreter().row_moved = true;
}
inline int CurrentType() { return Interpreter().current_type; }

// Fills the table: every type listed gets its kind and handler, and the
// interpreter accepts types up to the last one listed.
void InstallCommands(std::span<const CommandInfo> commands);

void RunFrame();
void RunModifierChain();

void ClearLoopStart();

}  // namespace mg
