// Two screen-space effects that draw the grabbed picture back through a
// small grid or one quad: a fold with a mirrored copy fading in, and the
// compositing of two textures through the blend unit or the texture stages.
//
// Both build their geometry for the frame of the viewport aspect factor f:
// y spans 1.5 f .. -1.5 f, which fills the picture under projection mode 0
// when f = 1 (viewport mode 0 and its like) and under projection mode 1 when
// f = 1024 / 768 (viewport mode 1, where y spans 2 .. -2).
#pragma once

namespace mg {

void FoldPicture();      // 30
void CompositeLayers();  // 87

// The combining mode that samples a du/dv texture; 15 and modes outside
// 0..16 draw nothing.
constexpr int kCompositeBumpMode = 16;

}  // namespace mg
