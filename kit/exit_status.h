// Exit statuses shared by the kit's commands.
#pragma once

namespace mg {

constexpr int kExitOk = 0;
constexpr int kExitIo = 1;        // a file could not be read or written
constexpr int kExitBadInput = 2;  // bad arguments or input

}  // namespace mg
