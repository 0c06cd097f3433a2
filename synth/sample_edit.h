// Commands that rearrange or scale the samples already in the working
// sample: a curve envelope, resampling, shifting and mirroring.
#pragma once

namespace mg {

// The curve time of sample i of the envelope: 0 at sample 44100.
float CurveEnvelopeTime(int i);

void CurveEnvelope();  // 140
void ResampleCombine();  // 172
void ShiftSample();  // 171
void MirrorSample();  // 174

}  // namespace mg
