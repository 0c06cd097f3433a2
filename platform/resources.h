// The program's own resources: the sound sheet, the module, the show sheet,
// the font and the window icons, generated into the build from show/. The
// kit can put files in their place.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mg {

enum ResourceId : int {
  kSoundSheetResource = 0x87,
  kModuleResource = 0x88,
  kShowSheetResource = 0x89,
  kFontResource = 0x8a,
  kLargeIconResource = 107,  // PNG, the window's icon
  kSmallIconResource = 108,  // PNG, the same at 16 x 16
};

struct EmbeddedResource {
  int id;
  std::span<const uint8_t> bytes;
};

// The resources built into this binary (generated; empty in tools that are
// built before the show).
std::span<const EmbeddedResource> EmbeddedResources();

// The bytes of resource `id`: an override if one is set, else the embedded
// one; empty when there is none.
std::span<const uint8_t> FindResource(int id);

void OverrideResource(int id, std::vector<uint8_t> bytes);
void ClearResourceOverrides();

}  // namespace mg
