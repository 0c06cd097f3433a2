// A check of text .x data before the importer sees it. The importer trusts
// the counts and indices a file gives: a face index equal to the vertex
// count, a normal index past the normals, a skin weight's vertex, a
// material list with indices but no materials, or a second material list
// in a mesh make it read or write outside its arrays, and any count makes it
// allocate that much. This walks the file token by token as the importer's
// parser does (the same token rules, the same objects, the same order) and
// refuses every file in which such a number is out of range, or which it
// cannot follow exactly; a file that passes gives the importer nothing out
// of range.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/mesh_file.h"

namespace mg {

// bytes: the whole file, header included (text flavour). False with a short
// reason for a file the importer must not see.
bool CheckXText(std::span<const uint8_t> bytes, const MeshFileLimits& limits, std::string* reason);

}  // namespace mg
