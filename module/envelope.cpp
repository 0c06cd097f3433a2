#include "module/envelope.h"

#include <algorithm>

namespace mg {

EnvelopeState ResetEnvelope(int value) {
  EnvelopeState s;
  s.value = value;
  s.fixed = value << 16;
  return s;
}

bool StepEnvelope(const Envelope& e, EnvelopeState& s, bool key_off) {
  const int count = e.count;
  if (s.index < count && e.points[size_t(s.index)].x == s.tick) {
    if ((e.type & kEnvelopeLoop) && s.index == e.loop_end) {
      s.index = e.loop_start;
      s.tick = e.points[size_t(s.index)].x;
    }
    const EnvelopePoint& p = e.points[size_t(s.index)];
    if (s.index + 1 == count) {
      s.value = std::min<int>(p.y, 64);
      s.stopped = true;
      return true;
    }
    if ((e.type & kEnvelopeSustain) && s.index == e.sustain && !key_off) {
      s.value = std::min<int>(p.y, 64);  // the tick stays, so the value holds
      return true;
    }
    const EnvelopePoint& next = e.points[size_t(s.index) + 1];
    s.step = next.x == p.x ? 0 : (int32_t(next.y) - int32_t(p.y)) * 65536 / (int32_t(next.x) - int32_t(p.x));
    s.fixed = int32_t(std::min<int>(p.y, 64)) << 16;
    ++s.index;
  } else if (s.index < count) {
    // Points whose x does not grow are never reached; the clamp keeps the
    // runaway slide in range.
    s.fixed = std::clamp(s.fixed + s.step, 0, 64 << 16);
  }
  s.value = s.fixed >> 16;
  ++s.tick;
  return true;
}

}  // namespace mg
