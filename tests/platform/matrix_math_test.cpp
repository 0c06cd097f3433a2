// The matrix helpers against values worked out by hand, in the row-vector
// convention (v' = v M).
#include <gtest/gtest.h>

#include "platform/gpu/matrix_math.h"

namespace mg::gpu {
namespace {

void ExpectPoint(Vec3 got, Vec3 want) {
  EXPECT_NEAR(got.x, want.x, 1e-5f);
  EXPECT_NEAR(got.y, want.y, 1e-5f);
  EXPECT_NEAR(got.z, want.z, 1e-5f);
}

constexpr float kQuarterTurn = 1.5707963f;

TEST(MatrixMath, RotationsTurnTheAxesTheLeftHandedWay) {
  struct Case { const char* what; Matrix m; Vec3 in, out; };
  const Case cases[] = {
      {"yaw turns +x toward -z", MatrixRotationYawPitchRoll(kQuarterTurn, 0, 0), {1, 0, 0}, {0, 0, -1}},
      {"pitch turns +y toward +z", MatrixRotationYawPitchRoll(0, kQuarterTurn, 0), {0, 1, 0}, {0, 0, 1}},
      {"roll turns +x toward +y", MatrixRotationYawPitchRoll(0, 0, kQuarterTurn), {1, 0, 0}, {0, 1, 0}},
      // Roll first, then pitch, then yaw: +x rolls to +y, pitches to +z,
      // yaws to +x.
      {"roll, pitch, yaw in that order",
       MatrixRotationYawPitchRoll(kQuarterTurn, kQuarterTurn, kQuarterTurn), {1, 0, 0}, {1, 0, 0}},
      {"scaling", MatrixScaling(2, 3, 4), {1, 1, 1}, {2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectPoint(TransformPoint(c.in, c.m), c.out);
  }
}

TEST(MatrixMath, LookAtPutsTheTargetOnThePositiveZAxis) {
  // Eye at (0, 0, -5) looking at the origin: the origin is 5 ahead.
  const Matrix view = MatrixLookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
  ExpectPoint(TransformPoint({0, 0, 0}, view), {0, 0, 5});
  ExpectPoint(TransformPoint({1, 2, 0}, view), {1, 2, 5});
  // Eye at (5, 0, 0) looking at the origin: world -x is ahead, and the
  // right hand is up x forward = (0, 1, 0) x (-1, 0, 0) = world +z.
  const Matrix side = MatrixLookAtLH({5, 0, 0}, {0, 0, 0}, {0, 1, 0});
  ExpectPoint(TransformPoint({0, 0, 0}, side), {0, 0, 5});
  ExpectPoint(TransformPoint({0, 0, 1}, side), {1, 0, 5});
}

TEST(MatrixMath, InverseUndoesAndSingularIsRefused) {
  const Matrix m = MatrixMultiply(MatrixRotationYawPitchRoll(0.3f, 0.2f, 0.1f), MatrixTranslation(1, 2, 3));
  Matrix inv;
  ASSERT_TRUE(MatrixInverse(m, &inv));
  ExpectPoint(TransformPoint(TransformPoint({4, 5, 6}, m), inv), {4, 5, 6});
  Matrix untouched = Matrix::Identity();
  EXPECT_FALSE(MatrixInverse(MatrixScaling(1, 0, 1), &untouched));
  EXPECT_EQ(untouched, Matrix::Identity());
}

TEST(MatrixMath, ReflectionInAPlaneMovedByAView) {
  // y = 0 reflects (1, 2, 3) to (1, -2, 3); the plane 2y - 2 = 0 (y = 1,
  // normalised first) reflects it to (1, 0, 3).
  ExpectPoint(TransformPoint({1, 2, 3}, MatrixReflect({0, 1, 0, 0})), {1, -2, 3});
  ExpectPoint(TransformPoint({1, 2, 3}, MatrixReflect({0, 2, 0, -2})), {1, 0, 3});
  // The plane y = 0 seen through a view that moves everything up by 1 is
  // y = 1 in view space: transform by the transpose of the inverse.
  Matrix inv;
  ASSERT_TRUE(MatrixInverse(MatrixTranslation(0, 1, 0), &inv));
  const Plane moved = PlaneTransform({0, 1, 0, 0}, MatrixTranspose(inv));
  EXPECT_FLOAT_EQ(moved.b, 1);
  EXPECT_FLOAT_EQ(moved.d, -1);
}

}  // namespace
}  // namespace mg::gpu
