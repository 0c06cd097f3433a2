// Files a sheet names (pictures, meshes, data), read whole with a cap. Only
// regular files are read: a FIFO or a device could block or never end. A
// file that does not load is the show's quiet case: one notice, no box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mg {

enum class OverCap { Refuse, Cut };

// Reads the file `name` (relative to the current directory) into *out: the
// whole file, or with OverCap::Cut its first max_bytes. False, with a short
// reason ("no such file", "empty file", "too large", ...) in *reason, when
// nothing was read; *out is then empty.
bool ReadFileBytes(const std::string& name, size_t max_bytes, OverCap over_cap,
                   std::vector<uint8_t>* out, std::string* reason);

// The notice "file: cannot load NAME (reason)". Bytes of the name that are
// not printable are shown as '?'.
void ReportFileNotLoaded(std::string_view name, std::string_view reason);

}  // namespace mg
