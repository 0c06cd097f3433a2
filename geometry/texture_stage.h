// The Modifier row that sets up one more texture stage for the draw of the
// Primary whose chain it is in.
#pragma once

namespace mg {

void TextureStage();  // 51

}  // namespace mg
