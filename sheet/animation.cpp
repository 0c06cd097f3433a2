#include "sheet/animation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/crt.h"
#include "render/math_helpers.h"
#include "sheet/interpreter.h"
#include "sheet/sheet.h"
#include "shell/show_clock.h"

namespace mg {

namespace {

constexpr double kPi = 3.141592653589793;

AnimationState g_animation;

// Bumped by every writer of the animation state, so that the list of moving
// cells below knows when to look again.
uint64_t g_settings_version = 0;

void SettingsChanged() { ++g_settings_version; }

// The cells AnimateRow computes for the current settings: those with an
// amplitude in the sine modes (the others keep their base there), those with
// a rate in the other modes. Found again when the settings change and at
// every frame start (a reference kept from Animation() may have written the
// tables between frames).
struct MovingCells {
  uint64_t version = ~uint64_t(0);
  uint32_t frame = 0;
  int mode = 0;
  int count = 0;
  std::array<uint8_t, kAnimatedCells> cells{};
};

MovingCells g_moving;

// 31 MB of static zeros: untouched pages cost no memory.
CurveTables g_curves;

CurveTables& CurveStorage() { return g_curves; }

bool IsSettingRow(int type) {
  switch (type) {
    case 34: case 35: case 36: case 111: case 112: case 113: case 126: return true;
    default: return false;
  }
}

int16_t ClampCell(int16_t v, int i) {
  const AnimationState& a = g_animation;
  if (a.clamp != 1) return v;
  if (a.max[i] < v) return int16_t(TruncToInt32(a.max[i]));
  if (v < a.min[i]) return int16_t(TruncToInt32(a.min[i]));
  return v;
}

// The fractional part of a ramp, a sawtooth of period 10000 / rate ticks:
// the remainder a - q B and its share u of the amplitude.
struct Ramp {
  double remainder;
  double u;
};

Ramp RampAt(int i, double t) {
  const AnimationState& a = g_animation;
  const double amp = a.amplitude[i];
  const double phase_a = a.rate[i] * t * amp / 1000 / 10 + a.phase[i];
  const int32_t q = TruncToInt32(phase_a / amp);
  const double remainder = phase_a - double(q) * amp;
  return {remainder, remainder / amp};
}

double AnimatedValue(int i, double base, double t) {
  const AnimationState& a = g_animation;
  const double amp = a.amplitude[i];
  switch (AnimationMode(a.mode)) {
    case AnimationMode::Sine:
    case AnimationMode::AbsSine: {
      // sin(x) x 0 + base is exactly base: skip the sine for the cells a
      // sheet does not animate (nearly all of them, on every row).
      if (amp == 0) return base;
      const double x = a.rate[i] * t * amp / 1000 / 10 / 100 + a.phase[i] * kPi / 180;
      const double s = a.mode == int(AnimationMode::Sine) ? std::sin(x) : std::fabs(std::sin(x));
      return s * amp + base;
    }
    case AnimationMode::Saw: return double(float(RampAt(i, t).remainder)) + base;
    case AnimationMode::SquareRamp: {
      const double u = RampAt(i, t).u;
      return base + u * u * amp;
    }
    case AnimationMode::CubeRamp: {
      const double u = RampAt(i, t).u;
      return base + u * u * u * amp;
    }
    case AnimationMode::FourthRootRamp: return std::sqrt(std::sqrt(RampAt(i, t).u)) * amp + base;
    case AnimationMode::SquareRootRamp: return std::sqrt(RampAt(i, t).u) * amp + base;
    case AnimationMode::Random:
      // Noise around 0: the stored value is replaced, not offset.
      return (2.0 * Rand() - 32767) * amp * 0.000030517578125;
    case AnimationMode::Curve: {
      const float f = EvaluateCurve(a.curve[i], float(t / 1000));
      return double(f) * 1000 + base;
    }
  }
  return base;
}

bool ModeAnimatesAllCells(int mode) {
  return mode == int(AnimationMode::Sine) || mode == int(AnimationMode::AbsSine);
}

int ClampCurveIndex(int index) { return std::clamp(index, 0, kCurvePoints - 1); }

void FillFromRow(std::array<float, kAnimatedCells>& target) {
  for (int i = 1; i < kAnimatedCells; ++i) target[i] = ReadCell(CurrentRow(), i);
  SettingsChanged();
}

void SetMode(AnimationMode mode) {
  g_animation.mode = int(mode);
  SettingsChanged();
}

const MovingCells& CurrentMovingCells() {
  MovingCells& m = g_moving;
  const AnimationState& a = g_animation;
  const uint32_t frame = Sheets().frame;
  if (m.version == g_settings_version && m.frame == frame && m.mode == a.mode) return m;
  const auto& key = ModeAnimatesAllCells(a.mode) ? a.amplitude : a.rate;
  m.count = 0;
  for (int i = 1; i < kAnimatedCells; ++i)
    if (key[i] != 0) m.cells[m.count++] = uint8_t(i);
  m.version = g_settings_version;
  m.frame = frame;
  m.mode = a.mode;
  return m;
}

int16_t LoadCell(const uint8_t* bytes, int i) {
  return int16_t(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
}

void StoreCell(uint8_t* bytes, int i, int16_t value) {
  bytes[2 * i] = uint8_t(value & 0xFF);
  bytes[2 * i + 1] = uint8_t((uint16_t(value) >> 8) & 0xFF);
}

void AnimateCell(uint8_t* working, const uint8_t* master, int i, double t) {
  StoreCell(working, i, ClampCell(TruncToCell(AnimatedValue(i, LoadCell(master, i), t)), i));
}

}  // namespace

AnimationState& Animation() {
  SettingsChanged();  // the caller may write through it
  return g_animation;
}
CurveTables& Curves() { return CurveStorage(); }

void ResetAnimation() {
  g_animation = AnimationState{};
  SettingsChanged();
}

void ResetCurves() {
  CurveTables& c = CurveStorage();
  std::fill(&c.x[0][0], &c.x[0][0] + kCurveCount * kCurvePoints, 0.0f);
  std::fill(&c.y[0][0], &c.y[0][0] + kCurveCount * kCurvePoints, 0.0f);
  std::fill(&c.z[0][0], &c.z[0][0] + kCurveCount * kCurvePoints, 0.0f);
  std::fill(std::begin(c.count), std::end(c.count), 0);
}

void ResetAnimationSettings() {
  AnimationState& a = g_animation;
  a.rate.fill(0);
  a.amplitude.fill(0);
  a.phase.fill(0);
  a.min.fill(-32767.0f);
  a.max.fill(32767.0f);
  a.clamp = 0;
  SettingsChanged();
}

void AnimateRow() {
  const int row = CurrentRow();
  const AnimationState& a = g_animation;
  if (a.mode < 0 || a.mode > 8) return;
  const MovingCells& moving = CurrentMovingCells();
  // In the sine modes every cell is rewritten, the still ones with their
  // base value. A row the frame has not written holds its base values
  // already, unless the clamp may change them: then nothing moves.
  const bool all_cells = ModeAnimatesAllCells(a.mode);
  if (moving.count == 0 && !(all_cells && (a.clamp == 1 || WorkingRowCopied(row)))) return;

  const uint8_t* master = MasterRowBytes(row);
  if (!master) return;
  if (IsSettingRow(ReadCell(row, 0))) return;
  const double t = ShowClock();
  if (all_cells) {
    if (a.clamp == 1) {
      uint8_t* working = CurrentRowBytes(row);
      for (int i = 1; i < kAnimatedCells; ++i) AnimateCell(working, master, i, t);
      return;
    }
    if (WorkingRowCopied(row))
      std::memcpy(CurrentRowBytes(row) + 2, master + 2, 2 * (kAnimatedCells - 1));
  }
  if (moving.count == 0) return;
  uint8_t* working = CurrentRowBytes(row);
  for (int k = 0; k < moving.count; ++k) AnimateCell(working, master, moving.cells[k], t);
}

float CurveX(int curve, int index) { return CurveStorage().x[curve & 0xFF][ClampCurveIndex(index)]; }
float CurveY(int curve, int index) { return CurveStorage().y[curve & 0xFF][ClampCurveIndex(index)]; }
float CurveZ(int curve, int index) { return CurveStorage().z[curve & 0xFF][ClampCurveIndex(index)]; }

float EvaluateCurve(int c, float t) {
  if (c < 0 || c >= kCurveCount) return 0;
  const CurveTables& tables = CurveStorage();
  const int n = tables.count[c];
  if (n < 2) return 0;
  const float* x = tables.x[c];
  const float* y = tables.y[c];
  // Past the end or before the start the curve yields an x value, not a y.
  const float last = CurveX(c, n - 2);
  if (last < t) return last;
  if (t < 0) return x[0];
  for (int j = 0; j < kCurvePoints - 1; ++j) {
    if (x[j] < t && t <= x[j + 1]) {
      const float u = (t - x[j]) / (x[j + 1] - x[j]);
      return Lerp(y[j + 1], y[j], u);
    }
  }
  return 0;
}

void SetAnimationRate() { FillFromRow(g_animation.rate); }
void SetAnimationPhase() { FillFromRow(g_animation.phase); }
void SetAnimationAmplitude() { FillFromRow(g_animation.amplitude); }
void SetAnimationMax() { FillFromRow(g_animation.max); }
void SetAnimationMin() { FillFromRow(g_animation.min); }
void SetAnimationClamp() { g_animation.clamp = ReadCell(CurrentRow(), 1); }
void AnimateSine() { SetMode(AnimationMode::Sine); }
void AnimateSaw() { SetMode(AnimationMode::Saw); }
void AnimateAbsSine() { SetMode(AnimationMode::AbsSine); }
void AnimateCubeRamp() { SetMode(AnimationMode::CubeRamp); }
void AnimateSquareRamp() { SetMode(AnimationMode::SquareRamp); }
void AnimateFourthRootRamp() { SetMode(AnimationMode::FourthRootRamp); }
void AnimateRandom() { SetMode(AnimationMode::Random); }
void AnimateSquareRootRamp() { SetMode(AnimationMode::SquareRootRamp); }

void AnimateCurve() {
  SetMode(AnimationMode::Curve);
  for (int i = 1; i < kAnimatedCells; ++i) g_animation.curve[i] = ReadCell(CurrentRow(), i);
}

void CurveToCells() {
  const int row = CurrentRow();
  // In a run of these rows only the last one acts.
  if (ReadCell(row + 1, 0) == 128) return;
  const int c = ReadCell(row, 1);
  if (c < 0 || c >= kCurveCount) return;
  const int n = CurveStorage().count[c];

  float p = float(ReadCell(row, 5) * ShowClock() / 1000);
  if (p < 0) p = 0;
  const int end_mode = ReadCell(row, 6);
  if (end_mode == 0) p = std::min(p, float(n));
  else if (end_mode == 1 && n > 0) p = Frac(p / float(n)) * float(n);

  // Bounded so that k + 1 cannot overflow; CurveX clamps it into the table.
  const int k = std::clamp(TruncToInt32(p), -1, kCurvePoints);
  const float u = Frac(p);
  const float x = Lerp(CurveX(c, k + 1), CurveX(c, k), u) * 1000;
  const float y = Lerp(CurveY(c, k + 1), CurveY(c, k), u) * 1000;
  const float z = Lerp(CurveZ(c, k + 1), CurveZ(c, k), u) * 1000;

  // Into the MasterSheet, so the writes last and animation sees them at once.
  const float values[3] = {x, y, z};
  for (int axis = 0; axis < 3; ++axis) {
    const int target = ReadCell(row, 2 + axis);
    if (target > 0 && target <= 127) WriteMasterCell(row + 1, target, TruncToCell(values[axis]));
  }
}

}  // namespace mg
