#pragma once

namespace mg {}  // namespace mg
