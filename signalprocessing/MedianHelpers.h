#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ZEVO::Median {

// A detected beat: its sample index and its class (0 normal, 1 premature or before a pause,
// 2 deviating shape, -1 neighbour of a class-1 beat). Lists are ordered by position.
using Beat = std::pair<std::uint32_t, std::int32_t>;
using BeatList = std::vector<Beat>;

// The value of an undefined RR interval.
inline constexpr float UndefinedRR = 99999.0f;

// Mean RR in ms over consecutive pairs of normal (class-0) beats, the mean in samples rounded
// to a whole sample first; 99999 without such a pair.
float ComputeRRGlobalMS(int sampleRate, BeatList beats);
float ComputeRRGlobalMS(int sampleRate, std::vector<std::uint32_t> positions);

// Median RR in samples over the same pairs; 99999 without such a pair.
float ComputeRRMedianSamples(BeatList beats);

// Median of count values: the middle one, or the mean of the two middle ones; 0 for none.
float MedianOfValues(int count, const std::int32_t* values);
float MedianOfFloats(int count, const float* values);
float MedianOfPositions(int count, const std::uint32_t* values);
float MedianOfDoubles(int count, const double* values);

// Whether x[m-k] == x[m+k] for k = 1 .. m-1, m = n/2: how a flat stretch of signal is told
// from a real one. Up to three samples always count as symmetric.
template <class T>
bool IsMirrorSymmetric(const T* x, std::size_t n)
{
    const std::size_t m = n / 2;
    if (m <= 1)
        return true;
    for (std::size_t k = 1; k < m; ++k) {
        if (!(x[m - k] == x[m + k]))
            return false;
    }
    return true;
}

template <class T>
bool IsMirrorSymmetric(const std::vector<T>& x)
{
    return IsMirrorSymmetric(x.data(), x.size());
}

} // namespace ZEVO::Median
