/*
 * Looks an id up among the overrides first and then in the embedded table; an override with no
 * bytes still hides the embedded resource, and changing an override invalidates spans already
 * handed out for it.
 */
#include "platform/resources.h"

#include <map>

namespace mg {

namespace {
std::map<int, std::vector<uint8_t>>& Overrides() {
  static std::map<int, std::vector<uint8_t>> overrides;
  return overrides;
}
}  // namespace

std::span<const uint8_t> FindResource(int id) {
  if (auto it = Overrides().find(id); it != Overrides().end()) return it->second;
  for (const EmbeddedResource& resource : EmbeddedResources())
    if (resource.id == id) return resource.bytes;
  return {};
}

void OverrideResource(int id, std::vector<uint8_t> bytes) { Overrides()[id] = std::move(bytes); }

void ClearResourceOverrides() { Overrides().clear(); }

}  // namespace mg
