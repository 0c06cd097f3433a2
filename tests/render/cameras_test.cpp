// Transform accumulators and the view commands: look-at and curve cameras,
// the default camera, the clock view and the mirror.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/gpu/matrix_math.h"
#include "render/camera_commands.h"
#include "render/transform_commands.h"
#include "sheet/animation.h"
#include "support/engine_fixture.h"

namespace mg::test {
namespace {

using namespace gpu;

void ExpectMatrixNear(const Matrix& got, const Matrix& want, float tolerance = 1e-5f) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(got.m[i][j], want.m[i][j], tolerance) << "m[" << i << "][" << j << "]";
}

void ExpectPointNear(Vec3 got, Vec3 want, float tolerance = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

class CameraTest : public EngineTest {
 protected:
  void Running(bool running) { ShowClockStateRef().show_running = running; }
  void Clock(double ticks) { ShowClockStateRef().show_clock = ticks; }
  // Curve c through the points (k^2, 0, z) for k = 0..20, with n usable points.
  void SquareCurve(int c, int n, float z = 0) {
    for (int k = 0; k <= 20; ++k) {
      Curves().x[c][k] = float(k * k);
      Curves().y[c][k] = 0;
      Curves().z[c][k] = z;
    }
    Curves().count[c] = n;
  }
  const Matrix& View() { return device_state().view; }
};

TEST_F(CameraTest, AccumulatorModifiersMultiplyAfterWhatTheAccumulatorHolds) {
  // A yaw of 900 tenths is 1.57 radians (pi taken as 3.14), not a quarter turn.
  RunRow(101, {{1, 900}, {4, 2}});
  const Matrix& yaw = Transforms().accumulator[2];
  EXPECT_NEAR(yaw.m[0][0], std::cos(1.57), 1e-6);
  EXPECT_NEAR(yaw.m[0][2], -std::sin(1.57), 1e-6);
  EXPECT_NEAR(yaw.m[2][0], std::sin(1.57), 1e-6);
  EXPECT_GT(yaw.m[0][0], 7e-4f);  // cos(1.57) = 0.000796; a true quarter turn gives 0

  // Translate by (1, 0, 0), then scale by 2: the origin lands on (2, 0, 0).
  SheetBuilder sheet;
  sheet.row(103, {{1, 1000}, {4, 1}});
  sheet.row(102, {{1, 2000}, {2, 2000}, {3, 2000}, {4, 1}});
  sheet.row(0);
  Load(sheet);
  RunFrame();
  ExpectPointNear(TransformPoint({0, 0, 0}, Transforms().accumulator[1]), {2, 0, 0});
  ExpectPointNear(TransformPoint({0, 1, 0}, Transforms().accumulator[1]), {2, 2, 0});
  EXPECT_EQ(Transforms().accumulator[0], Matrix::Identity());

  // An accumulator number outside 0..2 changes none of them.
  const auto before = Transforms().accumulator;
  for (int target : {3, -1}) {
    RunRow(103, {{1, 5000}, {2, 5000}, {4, target}});
    EXPECT_EQ(Transforms().accumulator, before) << target;
  }
}

TEST_F(CameraTest, LookAtCameraLooksFromTheEyeAndSitsOneUnitBack) {
  Running(true);
  RenderDevice().SetTransform(D3DTS_WORLD, MatrixTranslation(5, 5, 5));
  // From (1, 0, 0) toward the origin: view z is -x, view x is +z.
  RunRow(129, {{1, 1000}, {4, 0}});
  const Matrix want{{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 2, 1}}};
  ExpectMatrixNear(Render().camera_view, want);
  EXPECT_EQ(View(), Render().camera_view);
  EXPECT_EQ(device_state().world, Matrix::Identity());
  ExpectPointNear(TransformPoint({1, 0, 0}, View()), {0, 0, 1});  // the eye, one unit ahead
}

TEST_F(CameraTest, CamerasWaitForTheShowWhileTheDefaultCameraActsAlways) {
  SquareCurve(5, 10);
  const Matrix set_view = MatrixTranslation(0, 0, 7);
  RenderDevice().SetTransform(D3DTS_VIEW, set_view);
  RunRow(129, {{1, 1000}});
  RunRow(130, {{1, 5}, {2, 5}, {4, 1000}});
  RunRow(131, {{1, 5}, {3, 1000}});
  EXPECT_EQ(Render().camera_view, Matrix::Identity());
  EXPECT_EQ(View(), set_view);

  Render().camera_view = MatrixTranslation(1, 2, 3);
  Render().world_base = MatrixTranslation(0, 4, 0);
  RunRow(133, {});
  EXPECT_EQ(Render().camera_view, Matrix::Identity());
  EXPECT_EQ(View(), Matrix::Identity());
  EXPECT_EQ(device_state().world, Render().world_base);
}

// Along the square curve (k^2, 0, 0) a curve camera looks down +x, so its
// view is fixed but for the eye's x: m[3][2] = 1 - eye x.
TEST_F(CameraTest, CurveCameraFliesAlongItsCurveAndLooksOnePointAhead) {
  Running(true);
  SquareCurve(5, 4);
  struct Case {
    const char* what;
    int speed, end_mode;
    double clock;
    float eye_x;
  };
  const Case cases[] = {
      {"speed 0 sits on the first point", 0, 0, 500, 0},
      {"p = 1.5 between points 1 and 4", 1000, 0, 1.5, 2.5},
      {"end mode 0 stops at point n = 4", 1000, 0, 10, 16},
      {"end mode 1 starts again: p = 5.5 wraps to 1.5", 1000, 1, 5.5, 2.5},
      {"other end modes fly on: p = 5.5", 1000, 2, 5.5, 30.5},
      {"a negative speed stays at the start", -1000, 2, 5, 0},
  };
  for (const Case& c : cases) {
    Clock(c.clock);
    RunRow(131, {{1, 5}, {3, c.speed}, {4, c.end_mode}});
    EXPECT_NEAR(View().m[3][2], 1 - c.eye_x, 1e-4f) << c.what;
    EXPECT_EQ(View(), Render().camera_view) << c.what;
  }
  // At speed 0 the eye is point 0 and the target point 1, both on the x axis.
  Clock(0);
  RunRow(131, {{1, 5}, {3, 0}});
  const Matrix want{{{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 1}}};
  ExpectMatrixNear(View(), want);
}

TEST_F(CameraTest, EndModeOneOnACurveWithoutPointsStaysAtTheStart) {
  Running(true);
  SquareCurve(5, 0);
  Clock(1234);
  RunRow(131, {{1, 5}, {3, 1000}, {4, 1}});
  EXPECT_FALSE(std::isnan(View().m[3][2]));
  EXPECT_NEAR(View().m[3][2], 1, 1e-5f);  // eye at point 0
}

TEST_F(CameraTest, TwoCurveCameraTakesTheEndModeFromTheEyeCurve) {
  Running(true);
  SquareCurve(5, 4);
  SquareCurve(6, 100, 10);  // the same path 10 further along z
  // Looking along +z from (e, 0, 0): the view is a translation (-e, 0, 1).
  Clock(1.5);
  RunRow(130, {{1, 5}, {2, 6}, {4, 1000}, {5, 0}});
  ExpectMatrixNear(View(), MatrixTranslation(-2.5f, 0, 1));
  Clock(10);
  RunRow(130, {{1, 5}, {2, 6}, {4, 1000}, {5, 0}});
  ExpectMatrixNear(View(), MatrixTranslation(-16, 0, 1));  // stopped at the eye curve's 4
}

TEST_F(CameraTest, CurveIndicesAndPointsStayInsideTheTables) {
  Running(true);
  SquareCurve(5, 4);
  SquareCurve(6, 4, 10);
  const Matrix before = MatrixTranslation(0, 0, 9);
  Render().camera_view = before;
  RunRow(131, {{1, 256}, {3, 1000}});
  RunRow(131, {{1, -1}, {3, 1000}});
  RunRow(130, {{1, 5}, {2, 256}, {4, 1000}});
  RunRow(130, {{1, -3}, {2, 6}, {4, 1000}});
  EXPECT_EQ(Render().camera_view, before);

  // Far past the table's 10240 points both ends read its last point.
  Curves().x[5][kCurvePoints - 1] = 7;
  Curves().x[6][kCurvePoints - 1] = 7;
  Curves().z[6][kCurvePoints - 1] = 10;
  Clock(1e6);
  RunRow(130, {{1, 5}, {2, 6}, {4, 32767}, {5, 2}});
  ExpectMatrixNear(View(), MatrixTranslation(-7, 0, 1));
}

TEST_F(CameraTest, ResetTransformsSetsTheClockViewAndForgetClockViewDropsIt) {
  Clock(1500);
  Render().world_base = MatrixTranslation(0, 2, 0);
  RunRow(132, {});
  const Matrix want = MatrixTranslation(-1.5f, 0, 0);
  EXPECT_EQ(Render().clock_view, want);
  EXPECT_EQ(View(), want);
  EXPECT_EQ(device_state().world, Render().world_base);
  EXPECT_TRUE(Interpreter().clock_view_valid);

  SheetBuilder sheet;
  sheet.row(132);
  sheet.row(157);
  sheet.row(0);
  Load(sheet);
  RunFrame();
  EXPECT_FALSE(Interpreter().clock_view_valid);
  EXPECT_EQ(Render().clock_view, want);
}

TEST_F(CameraTest, MirrorViewReflectsTheWorldInTheGroundPlane) {
  Render().camera_view = MatrixTranslation(0, 0, 9);
  // A camera five units back: (1, 3, 2) is seen where (1, -3, 2) was.
  RenderDevice().SetTransform(D3DTS_VIEW, MatrixTranslation(0, 0, 5));
  RunRow(183, {});
  ExpectPointNear(TransformPoint({1, 3, 2}, View()), {1, -3, 7});

  // Under a tilted, shifted view the same holds for any point.
  const Matrix tilted = MatrixMultiply(MatrixRotationYawPitchRoll(0.4f, 0.5f, 0.1f),
                                       MatrixTranslation(0.5f, 1, 4));
  RenderDevice().SetTransform(D3DTS_VIEW, tilted);
  RunRow(183, {});
  for (Vec3 p : {Vec3{1, 3, 2}, Vec3{-2, 0.5f, 1}, Vec3{0, 0, 0}})
    ExpectPointNear(TransformPoint(p, View()), TransformPoint({p.x, -p.y, p.z}, tilted));
  EXPECT_EQ(Render().camera_view, MatrixTranslation(0, 0, 9));

  // A view without an inverse is left alone.
  RenderDevice().SetTransform(D3DTS_VIEW, MatrixScaling(1, 0, 1));
  RunRow(183, {});
  EXPECT_EQ(View(), MatrixScaling(1, 0, 1));
}

}  // namespace
}  // namespace mg::test
