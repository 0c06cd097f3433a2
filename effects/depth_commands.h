// The depth texture turned into pictures: a grey depth view, a position
// image, and a shadow mask from a captured light view.
#pragma once

#include "platform/gpu/types.h"

namespace mg {

struct DepthCommandState {
  // Written by CaptureLightView, read by ApplyShadow.
  gpu::Matrix light_view = gpu::Matrix::Identity();
};

DepthCommandState& DepthCommands();
void ResetDepthCommands();

// The part of the 2048-square depth texture that the current render target
// covers, as texture-coordinate scales: the back buffer covers
// 1024 / 2048 by 768 / 2048, a slot its edge / 2048 both ways.
struct DepthScale {
  float rx = 0;
  float ry = 0;
};
DepthScale CurrentDepthScale();

void DepthToPositionImage();  // 177
void CaptureLightView();      // 178
void ApplyShadow();           // 179
void ShowDepth();             // 185

}  // namespace mg
