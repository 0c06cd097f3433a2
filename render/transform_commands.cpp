#include "render/transform_commands.h"

#include "platform/gpu/matrix_math.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"

namespace mg {

namespace {

TransformState g_transforms;

// The scratch matrix goes onto the accumulator cell 4 names, after what it
// already holds; other values of cell 4 leave every accumulator alone.
void Accumulate(const gpu::Matrix& m) {
  g_transforms.scratch = m;
  const int target = Cell(4);
  if (target < 0 || target >= kTransformAccumulatorCount) return;
  gpu::Matrix& acc = g_transforms.accumulator[size_t(target)];
  acc = gpu::MatrixMultiply(acc, g_transforms.scratch);
}

}  // namespace

TransformState& Transforms() { return g_transforms; }
void ResetTransformState() { g_transforms = TransformState{}; }

float TenthsOfDegreeToRadians(int tenths) { return float(tenths * 3.14 / 180.0 / 10.0); }

void RotateTransform() {
  Accumulate(gpu::MatrixRotationYawPitchRoll(TenthsOfDegreeToRadians(Cell(1)),
                                             TenthsOfDegreeToRadians(Cell(2)),
                                             TenthsOfDegreeToRadians(Cell(3))));
}

void ScaleTransform() {
  Accumulate(gpu::MatrixScaling(Thousandths(1), Thousandths(2), Thousandths(3)));
}

void TranslateTransform() {
  Accumulate(gpu::MatrixTranslation(Thousandths(1), Thousandths(2), Thousandths(3)));
}

}  // namespace mg
