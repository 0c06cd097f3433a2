// A single textured quad facing the camera, drawn lit through mesh slot 0.
#pragma once

namespace mg {

void Billboard();  // 46

}  // namespace mg
