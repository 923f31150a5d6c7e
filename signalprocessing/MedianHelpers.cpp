/*
 * Turns beat lists into RR intervals and takes medians of plain arrays. Both RR calculations pass
 * through one filter that keeps only the gaps between neighbouring normal beats, then reduce those
 * gaps to a mean or a median. The public median functions are typed entries to a single template,
 * and no state is kept between calls.
 */
#include "signalprocessing/MedianHelpers.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace ZEVO::Median {

namespace {

// Differences between consecutive beats that are both normal.
std::vector<std::int64_t> NormalIntervals(const BeatList& beats)
{
    std::vector<std::int64_t> differences;
    for (std::size_t j = 1; j < beats.size(); ++j) {
        // Both ends must be class 0, so one abnormal beat removes two gaps: beats at 100, 600, 900
        // (class 1), 1400 and 1900 give 500 and 500. Widening to 64 bits keeps the unsigned
        // subtraction from wrapping.
        if (beats[j].second == 0 && beats[j - 1].second == 0)
            differences.push_back(static_cast<std::int64_t>(beats[j].first) - beats[j - 1].first);
    }
    return differences;
}

// The middle element (or the two middle ones) by selection, which gives the same elements as a
// full sort. The two middle elements are added in 64 bits, so large values cannot wrap.
template <class T>
float Median(int count, const T* values)
{
    if (count <= 0 || !values)
        return 0.0f;
    // The selection reorders its input, so it runs on a copy and the caller's array keeps its
    // order.
    std::vector<T> sorted(values, values + count);
    const std::size_t middle = static_cast<std::size_t>(count) / 2;
    std::nth_element(sorted.begin(), sorted.begin() + middle, sorted.end());
    const T upper = sorted[middle];
    if (count % 2 == 1)
        return static_cast<float>(upper);
    // Selection leaves nothing greater than the middle element in front of it, so the largest
    // value there is the lower middle: 7, 1, 5, 3 gives upper 5, lower 3 and median 4.
    const T lower = *std::max_element(sorted.begin(), sorted.begin() + middle);
    if constexpr (std::is_integral_v<T>)
        return static_cast<float>(
            static_cast<double>(static_cast<std::int64_t>(lower) + static_cast<std::int64_t>(upper)) * 0.5);
    else
        return static_cast<float>((lower + upper) * 0.5);
}

} // namespace

float ComputeRRGlobalMS(int sampleRate, BeatList beats)
{
    const auto differences = NormalIntervals(beats);
    if (differences.empty() || sampleRate == 0)
        return UndefinedRR;
    std::int64_t sum = 0;
    for (std::int64_t d : differences)
        sum += d;
    // Gaps of 400 and 401 average 400.5, become 401 samples and give 802 ms at 500 Hz.
    const double samples = std::trunc(static_cast<double>(sum) / static_cast<double>(differences.size()) + 0.5);
    return static_cast<float>(samples / sampleRate * 1000.0);
}

float ComputeRRGlobalMS(int sampleRate, std::vector<std::uint32_t> positions)
{
    // Bare positions carry no class; marking them all normal lets each consecutive pair count.
    BeatList beats;
    beats.reserve(positions.size());
    for (std::uint32_t p : positions)
        beats.emplace_back(p, 0);
    return ComputeRRGlobalMS(sampleRate, std::move(beats));
}

float ComputeRRMedianSamples(BeatList beats)
{
    const auto differences = NormalIntervals(beats);
    if (differences.empty())
        return UndefinedRR;
    std::vector<std::int32_t> values;
    values.reserve(differences.size());
    for (std::int64_t d : differences)
        values.push_back(static_cast<std::int32_t>(d));
    return MedianOfValues(static_cast<int>(values.size()), values.data());
}

float MedianOfValues(int count, const std::int32_t* values)
{
    return Median(count, values);
}

float MedianOfFloats(int count, const float* values)
{
    return Median(count, values);
}

float MedianOfPositions(int count, const std::uint32_t* values)
{
    return Median(count, values);
}

float MedianOfDoubles(int count, const double* values)
{
    return Median(count, values);
}

} // namespace ZEVO::Median
