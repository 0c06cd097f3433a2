// Non-linear shaping of the working sample and the loop cross-fade.
#pragma once

#include <cstdint>

namespace mg {

void SlewShaper();  // 149
void LevelCurve();  // 150
void NormalizeSample();  // 151
void WaveFold();  // 193
void LoopCrossfade();  // 152

// Triangle fold of x back into [-c, c]. c = 0 folds everything to 0 (the
// fold has no width there, and fmod by 0 would give NaN).
double Fold(double x, double c);

}  // namespace mg
