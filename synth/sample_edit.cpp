#include "synth/sample_edit.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>
#include <vector>

#include "render/math_helpers.h"
#include "sheet/animation.h"
#include "sheet/interpreter.h"
#include "sheet/row_cells.h"
#include "sheet/sheet.h"
#include "synth/combine_mode.h"
#include "synth/synthesis_buffers.h"

namespace mg {
namespace {

// The whole working buffer, header area included, so the scratch reads as
// the samples were before the command rewrites them.
const int16_t* CopyWorkingToScratch() {
  std::memcpy(SynthBufferBytes(SynthBuffer::Scratch), SynthBufferBytes(SynthBuffer::Working),
              SynthesisBuffers::kSizes[int(SynthBuffer::Working)]);
  return ScratchSample();
}

}  // namespace

float CurveEnvelopeTime(int i) { return float(float(i / 10000.0 / 5) - 0.882); }

void CurveEnvelope() {
  const int c = Cell(1);
  const int n = WorkingLength();
  if (c < 0 || c >= kCurveCount || n == 0) return;
  const CurveTables& curves = Curves();
  const float* x = curves.x[c];
  const float* y = curves.y[c];
  // A curve of fewer than two points reads its first point here.
  const float last = CurveX(c, curves.count[c] - 2);

  // The value is the first segment j with x[j] < t <= x[j + 1], over the
  // whole table. t never decreases from one sample to the next, so a
  // segment opens once (t passes x[j]) and closes once (t passes x[j + 1]);
  // the open segment of smallest j is the top of a min-heap. This gives the
  // scan's answer for any table, ordered or not, without 10239 tests a
  // sample.
  std::vector<int> by_start;
  for (int j = 0; j + 1 < kCurvePoints; ++j)
    if (x[j] < x[j + 1]) by_start.push_back(j);
  std::sort(by_start.begin(), by_start.end(), [x](int p, int q) { return x[p] < x[q]; });
  std::priority_queue<int, std::vector<int>, std::greater<int>> open;
  size_t next = 0;

  int16_t* out = WorkingSample();
  float a = 0;
  for (int i = 0; i < n; ++i) {
    const float t = CurveEnvelopeTime(i);
    while (next < by_start.size() && x[by_start[next]] < t) open.push(by_start[next++]);
    while (!open.empty() && t > x[open.top() + 1]) open.pop();
    if (last < t) {
      a = last;  // past the end: the point's time, not its value
    } else if (!open.empty()) {
      const int j = open.top();
      a = Lerp(y[j + 1], y[j], (t - x[j]) / (x[j + 1] - x[j]));
    }  // before the first point: a keeps its value
    out[i] = TruncToCell(double(out[i] * a) * 3.0);
  }
}

void ResampleCombine() {
  const int n = WorkingLength();
  if (n == 0) return;
  const int16_t* copy = CopyWorkingToScratch();
  const int rate = 10 * Cell(1) + Cell(2);
  const int mode = Cell(3);
  int16_t* out = WorkingSample();
  for (int i = 0; i < n; ++i) {
    const double e = rate * (i / 44100.0);
    // A negative rate reads before the sample: silence.
    const int v = e < n && e > -1 ? copy[int(e)] : 0;
    out[i] = CombineSample(mode, v, out[i]);
  }
}

void ShiftSample() {
  const int n = WorkingLength();
  if (n == 0) return;
  const int16_t* copy = CopyWorkingToScratch();
  const int shift = 2 * Cell(1), offset = Cell(2);
  const bool wrap = Cell(3) != 0, saturate = Cell(4) != 0;
  int16_t* out = WorkingSample();
  for (int j = 0; j < n; ++j) {
    const int k = j + shift;
    int v = 0;
    if (wrap)
      v = copy[((k % n) + n) % n];
    else if (k >= 0 && k < n)
      v = copy[k];
    const int s = v + offset;
    out[j] = saturate ? int16_t(std::clamp(s, -32767, 32767)) : int16_t(s);
  }
}

void MirrorSample() {
  const int n = WorkingLength();
  int16_t* out = WorkingSample();
  for (int i = 0; i < n / 2; ++i) out[n - 1 - i] = out[i];
}

}  // namespace mg
