#include "signalprocessing/QRSDetector.h"

#include "signalprocessing/MedianHelpers.h"
#include "signalprocessing/NumericRoutines.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ZEVO::Median {

namespace {

// The body of MaximumSlope, which the detector calls for every complex of every pass.
inline Peak Steepest(const float* d, int n, int from, int length)
{
    // The largest magnitude first, then where it first occurs. Magnitudes of slopes (never NaN)
    // order as their bit patterns do, so the search runs on whole numbers in vector registers.
    Peak peak{from, 0.0f};
    const int begin = std::max(from, 0);
    const int end = std::min(from + length, n);
    std::int32_t largest = 0;
    for (int i = begin; i < end; ++i)
        largest = std::max(largest, std::bit_cast<std::int32_t>(d[i]) & 0x7FFFFFFF);
    if (largest == 0)
        return peak;
    for (int i = begin; i < end; ++i) {
        if ((std::bit_cast<std::int32_t>(d[i]) & 0x7FFFFFFF) == largest) {
            peak.value = std::bit_cast<float>(largest);
            peak.position = i;
            break;
        }
    }
    return peak;
}


} // namespace

Peak MaximumSlope(const float* d, int n, int from, int length)
{
    return Steepest(d, n, from, length);
}

namespace {

// The first index in [from, last] whose magnitude exceeds `threshold`, or last + 1. Magnitudes
// and the threshold are not negative, so they order as their bit patterns do; blocks of sixteen
// are tested whole on those, four at a time in vector registers.
int FirstAbove(const float* magnitudes, int from, int last, float threshold)
{
    typedef std::int32_t Four __attribute__((vector_size(16)));
    const std::int32_t bits = std::bit_cast<std::int32_t>(threshold);
    const Four limit = {bits, bits, bits, bits};
    int i = from;
    for (; i + 15 <= last; i += 16) {
        Four v[4];
        std::memcpy(v, magnitudes + i, sizeof v);
        Four above = (v[0] > limit) | (v[1] > limit) | (v[2] > limit) | (v[3] > limit);
        above |= __builtin_shufflevector(above, above, 2, 3, 0, 1);
        above |= __builtin_shufflevector(above, above, 1, 0, 3, 2);
        if (above[0])
            break;
    }
    for (; i <= last; ++i) {
        if (magnitudes[i] > threshold)
            return i;
    }
    return last + 1;
}

template <class Sample>
bool Detect(std::vector<int>& positions, const Sample* samples, int count, float scale, int sampleRate,
            float* referenceSlope, QRSWorkspace& workspace)
{
    positions.clear();
    const float f = static_cast<float>(sampleRate);
    const int skip = static_cast<int>(100.0f * f / 1000.0f + 0.5f);
    const int end = count - skip;
    const int refractory = static_cast<int>(350.0f * f / 1000.0f + 0.5f);
    const int width = static_cast<int>(0.15f * f * 0.25f);
    // The scan reads up to two search widths past its end and one sample before its start.
    if (count <= 0 || skip < 1 || end <= skip || end + 1 + 2 * width >= count || skip + 1 - width < 1)
        return false;

    std::vector<int>& x = workspace.samples;
    x.resize(count);
    for (int i = 0; i < count; ++i)
        x[i] = static_cast<int>(samples[i]);
    // Only the magnitudes of the slopes are looked at: keep those.
    std::vector<float>& d = workspace.slopes;
    d.resize(count);
    const float coefficients[] = {0.1f, 0.2f};
    SignalAnalysis::deriva(x.data(), d.data(), count, 2, coefficients);
    for (float& v : d)
        v = std::fabs(v);

    // The reference of every pass: the steepest slope of the lead.
    const float steepest = Steepest(d.data(), count, skip, end - skip).value;
    float k = 0.7f;
    bool lowered = false;
    bool raised = false;
    std::vector<std::vector<int>> history;
    auto lower = [&] {
        lowered = true;
        k -= 0.05f;
    };
    auto raise = [&] {
        raised = true;
        k += 0.05f;
    };

    while (k <= 1.0f) {
        positions.clear();
        float reference = steepest;
        if (referenceSlope)
            *referenceSlope = f * reference * scale;

        // Every index from skip + 1 to end + 1 is tested, except the refractory stretch after
        // each complex.
        int mode = 0;
        for (int i = FirstAbove(d.data(), skip + 1, end + 1, k * reference); i <= end + 1;) {
            const Peak peak = Steepest(d.data(), count, i, width);
            reference = peak.value;
            int amplitude = 0, position = 0;
            SignalAnalysis::qrs(x.data(), peak.position, width, &amplitude, &position, mode);
            if (positions.empty())
                mode = position > 0 && x[position] > x[position - 1] ? 1 : -1;
            positions.push_back(position);
            if (i + refractory > end)
                break;
            i = FirstAbove(d.data(), i + refractory + 1, end + 1, k * reference);
        }

        const std::size_t n = positions.size();
        if (n == 0)
            return false;
        if (n == 1) {
            lower();
        } else {
            history.push_back(positions);
            std::vector<std::int32_t> rr;
            for (std::size_t j = 1; j < n; ++j)
                rr.push_back(positions[j] - positions[j - 1]);
            const float q = MedianOfValues(static_cast<int>(rr.size()), rr.data());
            const float limit = q / f * 1000.0f > 800.0f ? 1.5f * q : 1.8f * q;
            bool acted = false;
            if (!acted && positions.front() > limit && !raised) {
                lower();
                acted = true;
            }
            if (!acted && count - positions.back() > limit && !raised) {
                lower();
                acted = true;
            }
            if (!acted && n < 0.6f * count / f && !raised) {
                lower();
                acted = true;
            }
            if (!acted && n > 3.0f * count / f && !lowered) {
                raise();
                acted = true;
            }
            for (std::size_t j = 0; !acted && j < rr.size(); ++j) {
                if (raised && lowered)
                    return false;
                if (rr[j] > limit && !raised) {
                    lower();
                    acted = true;
                } else if (rr[j] < 0.2f * q && !lowered) {
                    raise();
                    acted = true;
                }
            }
            if (!acted) {
                for (std::size_t j = 1; j < n; ++j) {
                    if (positions[j] <= positions[j - 1])
                        return false;
                }
                return true;
            }
        }
        if (k < 0.3f)
            break;
    }

    if (history.empty())
        return false;
    for (const auto& list : history) {
        if (list != history.front())
            return false;
    }
    return true;
}

} // namespace

bool DetectQRSByDerivative(std::vector<int>& positions, const short* samples, int count, float scale, int sampleRate,
                           float* referenceSlope)
{
    QRSWorkspace workspace;
    return Detect(positions, samples, count, scale, sampleRate, referenceSlope, workspace);
}

bool DetectQRSByDerivative(std::vector<int>& positions, const float* samples, int count, float scale, int sampleRate,
                           float* referenceSlope)
{
    QRSWorkspace workspace;
    return Detect(positions, samples, count, scale, sampleRate, referenceSlope, workspace);
}

bool DetectQRSByDerivative(std::vector<int>& positions, const short* samples, int count, float scale, int sampleRate,
                           float* referenceSlope, QRSWorkspace& workspace)
{
    return Detect(positions, samples, count, scale, sampleRate, referenceSlope, workspace);
}

bool DetectQRSByDerivative(std::vector<int>& positions, const float* samples, int count, float scale, int sampleRate,
                           float* referenceSlope, QRSWorkspace& workspace)
{
    return Detect(positions, samples, count, scale, sampleRate, referenceSlope, workspace);
}

} // namespace ZEVO::Median
