// Modifier rows that change the work mesh's texture coordinates in place.
#pragma once

namespace mg {

void SwirlTexture();   // 18
void ZoomTexture();    // 19
void WaveTexture();    // 20
void ScrollTexture();  // 21
void MirrorTexture();  // 22
void RepeatTexture();  // 28

}  // namespace mg
