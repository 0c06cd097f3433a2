// Screen-filling backdrops drawn under an identity view: a plasma, a
// vertical gradient, a checkerboard and layers of noise.
#pragma once

namespace mg {

void NoiseLayers();       // 9
void PlasmaBackdrop();    // 10
void VerticalGradient();  // 11
void Checkerboard();      // 12

}  // namespace mg
