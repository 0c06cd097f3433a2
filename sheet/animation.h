// Parameter animation: before a row's handler runs, cells 1..99 of the row
// are rewritten as a function of the show clock, each cell with its own rate,
// amplitude and phase, from base values read in the MasterSheet (so the
// modulation never builds up from frame to frame). Also the curve tables that
// animation, the cameras and the synthesiser share.
#pragma once

#include <array>
#include <cstdint>

namespace mg {

constexpr int kAnimatedCells = 100;  // index 0 unused
constexpr int kCurveCount = 256;
constexpr int kCurvePoints = 10240;

enum class AnimationMode : int {
  Sine = 0,
  Saw = 1,
  SquareRamp = 2,
  CubeRamp = 3,
  FourthRootRamp = 4,
  Random = 5,
  SquareRootRamp = 6,
  Curve = 7,
  AbsSine = 8,
};

struct AnimationState {
  std::array<float, kAnimatedCells> rate{};
  std::array<float, kAnimatedCells> amplitude{};
  std::array<float, kAnimatedCells> phase{};
  std::array<float, kAnimatedCells> max{};
  std::array<float, kAnimatedCells> min{};
  std::array<int, kAnimatedCells> curve{};
  int clamp = 0;
  int mode = 0;
};

// Points kept in three separate tables, as the commands address them.
struct CurveTables {
  float x[kCurveCount][kCurvePoints];
  float y[kCurveCount][kCurvePoints];
  float z[kCurveCount][kCurvePoints];
  int count[kCurveCount];
};

AnimationState& Animation();
CurveTables& Curves();
void ResetAnimation();  // everything 0, as at process start
void ResetCurves();

// The reset that Section and ResetState perform: rates, amplitudes and
// phases 0, clamps wide open and off; the mode and curve indices stay.
void ResetAnimationSettings();

void AnimateRow();
float EvaluateCurve(int curve, float t);
// A point of a curve table; indices outside the table read its nearest end.
float CurveX(int curve, int index);
float CurveY(int curve, int index);
float CurveZ(int curve, int index);

// Commands.
void SetAnimationRate();       // 34
void SetAnimationPhase();      // 35
void SetAnimationAmplitude();  // 36
void SetAnimationMax();        // 111
void SetAnimationMin();        // 112
void SetAnimationClamp();      // 113
void AnimateSine();            // 37
void AnimateSaw();             // 38
void AnimateAbsSine();         // 39
void AnimateCubeRamp();        // 93
void AnimateSquareRamp();      // 94
void AnimateFourthRootRamp();  // 95
void AnimateRandom();          // 105
void AnimateSquareRootRamp();  // 114
void AnimateCurve();           // 126
void CurveToCells();           // 128

}  // namespace mg
