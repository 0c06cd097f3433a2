// For binaries built before the show exists (the embedding tool, tests):
// no resources are built in.
#include "platform/resources.h"

namespace mg {
std::span<const EmbeddedResource> EmbeddedResources() { return {}; }
}  // namespace mg
