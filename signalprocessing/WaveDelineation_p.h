#pragma once

#include "signalprocessing/MedianHelpers.h"
#include "signalprocessing/WaveDelineation.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

// The steps of DelineateBeatWaves that the fiducial-point code's delineation shares.
namespace ZEVO::Median {

// A flat or nearly empty segment (absolute values adding up to less than 50, or mirror
// symmetric): QRS onset, S offset and P onset become -100.
template <class T>
bool IsFlat(const std::vector<T>& segment, int f, Delineation& waves)
{
    std::int64_t magnitude = 0;
    for (T v : segment)
        magnitude += std::llabs(static_cast<std::int64_t>(v));
    if (magnitude < 50 || IsMirrorSymmetric(segment) || f <= 0) {
        waves.qrsOnset = waves.sOffset = waves.pOnset = -100;
        return true;
    }
    return false;
}

// How the fiducial-point code's delineation departs from the median engine's: the R-peak
// search may be centred on a fixed sample (0.4 s in), and the peak found around the baseline
// level may be asked to be positive (+1), negative (-1) or either (0).
struct Variant {
    bool fixedCentre = false;
    int polarity = 0;
};

// The delineation proper on the working signal x: the segment of rate f at F = max(f, 250) Hz.
// Positions come back at f.
int Delineate(const std::vector<int>& x, int f, int rr, Delineation& waves, double s, Variant variant);

} // namespace ZEVO::Median
