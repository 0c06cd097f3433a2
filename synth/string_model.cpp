#include "synth/string_model.h"

#include <array>
#include <cmath>

#include "platform/crt.h"
#include "render/math_helpers.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"
#include "synth/synthesis_buffers.h"

namespace mg {
namespace {

constexpr int kStringArraySize = 1024;

struct StringParameters {
  int elements = 0;     // n
  float stiffness = 0;  // k
  float smoothing = 0;  // c
  float spread = 0;     // r
  float pickup = 0;     // e
};

struct StringState {
  std::array<float, kStringArraySize> d{};  // displacement
  std::array<float, kStringArraySize> v{};  // velocity
  std::array<float, kStringArraySize> k{};  // stiffness
  int n = 0;
  int pickup = 0;  // the element read is pickup + 1
  float a = 1, b = 0;
  bool stopped = false;
};

StringState g_string;

// False, changing nothing, for a count outside 0..512.
bool SetUpString(const StringParameters& p) {
  const int n = p.elements;
  if (n < 0 || n > kStringMaxElements) return false;
  StringState& s = g_string;
  s.n = n;
  for (int i = 1; i <= n; ++i) s.d[i] = s.v[i] = s.k[i] = 0;
  s.a = 1 - p.smoothing / 2;
  s.b = p.smoothing / 4;
  s.pickup = TruncToInt32(0.1 * n * (1 - double(p.pickup)) + 1);
  s.stopped = false;
  // Reseeded each time so the stiffness spread repeats from run to run.
  Srand(0);
  for (int i = 2; i <= n - 1; ++i) s.k[i] = p.stiffness / float(p.spread * (Rand() - 0.5) + 1);
  // Strings shorter than 8 elements are not struck at all.
  for (int i = 2; i <= n / 4; ++i) s.v[i] = 1.0f;
  return true;
}

float StepString() {
  StringState& s = g_string;
  if (s.stopped) return 0;
  auto& d = s.d;
  auto& v = s.v;
  const int n = s.n;
  d[1] = -d[2];
  v[1] = -v[2];
  d[n + 1] = -d[n];
  v[n + 1] = -v[n];
  for (int i = 2; i <= n - 1; ++i) v[i] += s.k[i] * ((d[i - 1] + d[i + 1]) / 2 - d[i]);
  // In place: v[i - 1] is already this step's value.
  for (int i = 2; i <= n - 1; ++i) v[i] = s.b * (v[i - 1] + v[i + 1]) + s.a * v[i];
  for (int i = 2; i <= n - 1; ++i) d[i] += v[i];
  if (std::fabs(d[2]) < 1e-18 && std::fabs(d[3]) < 1e-18 && std::fabs(d[4]) < 1e-18) s.stopped = true;
  // A pick-up cell far outside 0..255 puts the pick-up off the chain: silence.
  const int probe = s.pickup + 1;
  return probe >= 0 && probe < kStringArraySize ? d[probe] : 0.0f;
}

}  // namespace

void ResetStringModel() { g_string = StringState{}; }

void StringModel() {
  const StringParameters p{.elements = Cell(1),
                           .stiffness = float(Cell(2) / 100.0),
                           .smoothing = float(Cell(3) / 255.0),
                           .spread = float(Cell(4) / 1e7),
                           .pickup = float(Cell(5) / 255.0)};
  if (!SetUpString(p)) return;
  const float gain = Cell(6);
  int16_t* out = WorkingSample();
  const int n = WorkingLength();
  for (int i = 0; i < n; ++i) out[i] = int16_t(std::trunc(Clamp(gain * StepString(), -32767, 32767)));
}

}  // namespace mg
