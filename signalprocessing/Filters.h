#pragma once

namespace ZEVO::SignalAnalysis {

// Fourth-order Butterworth low-pass by impulse invariance: feedback coefficients a[0..3] and
// input coefficients b[0..3] (b[3] the gain that makes the DC gain 1) for `cutoff` Hz at
// `sampleRate` Hz.
void butter(int sampleRate, double* a, double* b, float cutoff);

// Runs the low-pass of `butter` forwards and backwards over x (zero phase) into y, and gives
// the derivative of y in units per ms (d) and its local curve length over four steps (e). All
// arrays hold n values. Fewer than 4 samples are copied to y unfiltered, d and e are 0.
void filter(const int* x, float* y, float* d, float* e, int n, int sampleRate, const double* a, const double* b);

// Removes mains interference at `frequency` Hz with an adaptive (normalised LMS) canceller of
// `order` + 1 weights; out gets the input less the estimated interference, truncated to whole
// units. Throws std::runtime_error "Notch Filter Order requested must be lower than 50" for an
// order of 50 or more and "Problems running Notch filter" when the canceller fails (a negative
// order or a diverging estimate); out is then not written.
void NotchFilter(const short* in, float* out, int order, int n, int sampleRate, int frequency);

} // namespace ZEVO::SignalAnalysis
