// Filters over the working sample: FIR high-pass, two-pole filters, a swept
// resonator, the six-band equaliser and a band boost. Each filters samples
// 0..N-1 in place.
#pragma once

#include <array>
#include <cstdint>

namespace mg {

void HighPassFir();  // 145
void TwoPoleFilter();  // 146
void SweptTwoPoleFilter();  // 147
void SweptResonator();  // 148
void SixBandEqualizer();  // 155
void SixBandEqualizerCentred();  // 195
void BandBoost();  // 196

// 257-tap kernels; tap m meets input j - 128 + m for output j.
inline constexpr int kFirTaps = 257;
using FirKernel = std::array<double, kFirTaps>;

// Unit impulse at tap 129 minus an ideal low-pass at cutoff_hz (rectangular
// window). The impulse sits one tap past the centre, so the output leads by one.
FirKernel HighPassKernel(int cutoff_hz);

// Band gain for an equaliser level: 200 gives 0.99, 0 silences the band.
double EqualizerGain(int level);
// Centred kernel whose response steps between the six band gains (lowest
// band first) across the five fixed transition bands.
FirKernel EqualizerKernel(const std::array<double, 6>& gains);

// out[j] = sum of h[m] x in[j - 128 + m] over the taps whose input lies in
// 0..n-1, limited to +-32767 and truncated. `out` may not alias `in`.
void ConvolveFir(const double* in, int n, const FirKernel& h, int16_t* out);

}  // namespace mg
