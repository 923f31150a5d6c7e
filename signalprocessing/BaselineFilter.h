#pragma once

#include "signalprocessing/MedianHelpers.h"

#include <cstdint>
#include <vector>

namespace ZEVO::Median {

// Results of ComputeSplineBaseline.
enum BaselineResult : int {
    BaselineBuilt = 0,
    BaselineTooFewKnots = 1,
    BaselineWrongLength = 2,
};

// The baseline wander of one lead (one float per sample) as a cubic spline through one knot per
// beat, 30 ms before the beat's QRS onset found on the vector magnitude; beats without an onset
// of their own take the mean onset. P and W are the median window (samples), rr in whole ms, the
// scale in mV per unit. Knots that would lie outside the lead are left out.
int ComputeSplineBaseline(const std::vector<short>& lead, const std::vector<short>& magnitude, const BeatList& beats,
                          std::vector<float>& baseline, int P, int W, float rr, int sampleRate, float scale);

// The knot positions of ComputeSplineBaseline, which depend on the vector magnitude and the beats
// only: one per beat, values below 1 marking beats without a knot.
std::vector<std::int64_t> ComputeBaselineKnots(const std::vector<short>& magnitude, const BeatList& beats, int P,
                                               int W, float rr, int sampleRate, float scale);
// The baseline of one lead through knots from ComputeBaselineKnots.
int ComputeSplineBaseline(const std::vector<short>& lead, const std::vector<std::int64_t>& knots,
                          std::vector<float>& baseline);

// Fourth-order low-pass at `cutoff` Hz run forwards and backwards (no phase shift) from input to
// output (n values each). Filtering starts after as many values as the input holds missing
// values (`missing`); the values before stay as they were. Fewer than four values from there on
// are copied unfiltered.
void LowPassZeroPhase(int n, float* output, const float* input, int sampleRate, float cutoff, float missing);
void LowPassZeroPhase(int n, float* output, const short* input, int sampleRate, float cutoff);
// The same for `count` signals at once, each exactly as alone; signals that start filtering at
// the same index are run side by side, which takes little more time than one.
void LowPassZeroPhase(int n, float* const* outputs, const short* const* inputs, int count, int sampleRate,
                      float cutoff);

} // namespace ZEVO::Median
