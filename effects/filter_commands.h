// The colour and alpha filter commands: one full-screen pass each, with one
// pixel program, over the current picture (or, for the fractal and the
// noise clouds, a picture made from nothing).
#pragma once

namespace mg {

void DesaturateImage();   // 63
void AlphaFromGrey();     // 64
void GreyFromAlpha();     // 92
void MaskAlpha();         // 85
void AlphaFromTexture();  // 88
void TintImage();         // 96
void LevelImage();        // 65
void InvertImage();       // 23
void InvertImageAlpha();  // 84
void FillColour();        // 78
void FillAlpha();         // 79
void AdjustHsl();         // 73
void SineColours();       // 71
void LookupColours();     // 72
void MirrorEdges();       // 97
void HalftoneImage();     // 176
void NormalMapImage();    // 161
void DrawFractal();       // 70
void DrawNoiseClouds();   // 124

}  // namespace mg
