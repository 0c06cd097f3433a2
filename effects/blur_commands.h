// The blur commands and the effects built on them: one-sided blurs in up to
// four passes that each grab the one before, sharpen, glow and emboss
// against the sharp picture, and the mip-chain blurs with per-pixel jitter.
#pragma once

namespace mg {

// The most taps a blur pass takes: the loop count the blur programs allow.
constexpr int kMaxBlurTaps = 255;

void BlurImage();           // 69
void SharpenImage();        // 74
void GlowImage();           // 75
void EmbossImage();         // 76
void GlowImageScaled();     // 90
void MipBlurImage();        // 120
void MappedMipBlurImage();  // 121

// The blur of BlurImage with a given tap count and direction (0 both,
// 1 horizontal, 2 vertical): vertical passes first, then horizontal. A tap
// count of 0 or less only refreshes GrabTexture 0; above kMaxBlurTaps it
// takes kMaxBlurTaps.
void BlurPicture(int taps, int direction);

}  // namespace mg
