// The three transform accumulators the stored-mesh draws consume, and the
// Modifiers that multiply a rotation, a scaling or a translation onto one
// of them.
#pragma once

#include <array>

#include "platform/gpu/types.h"

namespace mg {

constexpr int kTransformAccumulatorCount = 3;

struct TransformState {
  // 0, 1, 2: the object matrices the stored-mesh draws call MA, MB, MC.
  std::array<gpu::Matrix, kTransformAccumulatorCount> accumulator{
      gpu::Matrix::Identity(), gpu::Matrix::Identity(), gpu::Matrix::Identity()};
  gpu::Matrix scratch = gpu::Matrix::Identity();  // the last Modifier's own matrix
};

TransformState& Transforms();
void ResetTransformState();

// Angles in tenths of a degree, converted with pi taken as 3.14.
float TenthsOfDegreeToRadians(int tenths);

void RotateTransform();     // 101
void ScaleTransform();      // 102
void TranslateTransform();  // 103

}  // namespace mg
