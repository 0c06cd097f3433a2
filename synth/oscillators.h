// Additive oscillators: one wave shape, or a fundamental with weighted odd
// and even partials, optionally detuned.
#pragma once

namespace mg {

inline constexpr int kWaveShapeCount = 6;  // sine, rectified sine, saw, triangle, square, noise

// The value of `shape` (0..5) at phase x; shapes 2..5 see x in single
// precision. Shape 1 here is abs(sin(x)), the form the harmonic oscillators
// use; the plain oscillator folds its own. Other shapes give 0.
double WaveShape(int shape, double x);

// Deterministic noise in [0, 1], changing once per radian of phase.
double HashNoise(double x);

void Oscillator();  // 138
void HarmonicOscillator();  // 143
void DetunedHarmonicOscillator();  // 144

}  // namespace mg
