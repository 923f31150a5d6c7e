#include "signalprocessing/BaselineFilter.h"

#include "signalprocessing/NumericRoutines.h"
#include "signalprocessing/WaveDelineation.h"

#include <algorithm>
#include <cmath>

namespace ZEVO::Median {

namespace {

template <class Input>
void LowPass(int n, float* y, const Input* x, int sampleRate, float cutoff, float missing)
{
    // Two second-order sections, (1 - d/z) / (1 + g/z + h/z^2) less (1 - l/z) / (1 + p/z + e/z^2),
    // scaled to a DC gain of 1.
    const double r = cutoff / static_cast<double>(sampleRate);
    const double w1 = 5.804906305 * r;
    const double w2 = 2.404470919 * r;
    const double g = -2.0 * std::exp(-w2) * std::cos(w1);
    const double h = std::exp(-2.0 * w2);
    const double d = std::exp(-w2) * (std::cos(w1) - 0.414213562 * std::sin(w1));
    const double p = -2.0 * std::exp(-w1) * std::cos(w2);
    const double e = std::exp(-2.0 * w1);
    const double l = std::exp(-w1) * (std::cos(w2) - 2.414213562 * std::sin(w2));
    const double A1 = p + g, A2 = p * g + h + e, A3 = p * h + e * g, A4 = e * h;
    const double B1 = p - d - g + l, B2 = g * l + e - p * d - h, B3 = h * l - e * d;
    const double G = (1.0 + A1 + A2 + A3 + A4) / (B1 + B2 + B3);

    int m = 0;
    for (int i = 0; i < n; ++i) {
        y[i] = static_cast<float>(x[i]);
        if (static_cast<float>(x[i]) == missing)
            ++m;
    }
    if (n - m < 4)
        return;

    const float head = static_cast<float>(
        (static_cast<double>(x[m]) + static_cast<double>(x[m + 1]) + static_cast<double>(x[m + 2]) + x[m + 3]) / 4.0);
    for (int k = m; k < m + 4; ++k)
        y[k] = head;
    for (int k = m + 4; k < n; ++k) {
        y[k] = static_cast<float>(-A1 * y[k - 1] - A2 * y[k - 2] - A3 * y[k - 3] - A4 * y[k - 4]
                                  + G * (B1 * x[k - 1] + B2 * x[k - 2] + B3 * x[k - 3]));
    }
    // Backward over the forward result v, in place: v[k+1..k+3] are kept aside.
    float v1 = y[n - 4], v2 = y[n - 3], v3 = y[n - 2];
    const float tail = static_cast<float>(
        (static_cast<double>(y[n - 4]) + static_cast<double>(y[n - 3]) + static_cast<double>(y[n - 2]) + y[n - 1])
        / 4.0);
    for (int k = n - 4; k < n; ++k)
        y[k] = tail;
    for (int k = n - 5; k >= m; --k) {
        const float vk = y[k];
        y[k] = static_cast<float>(-A1 * y[k + 1] - A2 * y[k + 2] - A3 * y[k + 3] - A4 * y[k + 4]
                                  + G * (B1 * v1 + B2 * v2 + B3 * v3));
        v3 = v2;
        v2 = v1;
        v1 = vk;
    }
}

} // namespace

void LowPassZeroPhase(int n, float* output, const float* input, int sampleRate, float cutoff, float missing)
{
    LowPass(n, output, input, sampleRate, cutoff, missing);
}

void LowPassZeroPhase(int n, float* output, const short* input, int sampleRate, float cutoff)
{
    LowPass(n, output, input, sampleRate, cutoff, -32768.0f);
}

std::vector<std::int64_t> ComputeBaselineKnots(const std::vector<short>& magnitude, const BeatList& beats, int P,
                                               int W, float rr, int sampleRate, float scale)
{
    constexpr std::int64_t NoOnset = -1;
    constexpr std::int64_t NotNormal = -2;
    std::vector<std::int64_t> knots(beats.size(), NoOnset);
    const double before = 0.03 * sampleRate;
    double onsetSum = 0.0;
    int onsetCount = 0;
    std::vector<int> segment;
    for (std::size_t i = 0; i < beats.size(); ++i) {
        const std::int64_t position = beats[i].first;
        if (beats[i].second != 0) {
            knots[i] = NotNormal;
            continue;
        }
        if (position < P || W <= 0 || position - P + W > static_cast<std::int64_t>(magnitude.size()))
            continue;
        segment.assign(magnitude.begin() + (position - P), magnitude.begin() + (position - P + W));
        Delineation waves;
        waves.qrsOnset = -1;
        const int result = DelineateBeatWaves(segment, sampleRate, static_cast<int>(rr), waves, scale);
        if (result == DelineationFlat || result == DelineationNoOnset || waves.qrsOnset < 1)
            continue;
        knots[i] = static_cast<std::int64_t>((position - P + waves.qrsOnset) - before);
        onsetSum += waves.qrsOnset;
        ++onsetCount;
    }
    const float meanOnset = onsetCount > 0 ? static_cast<float>(onsetSum / onsetCount) : 0.0f;

    for (std::size_t i = 0; i < beats.size(); ++i) {
        if (knots[i] == NoOnset && onsetCount > 0) {
            const std::int64_t start = static_cast<std::int64_t>(beats[i].first) - P;
            knots[i] = static_cast<std::int64_t>(start + meanOnset - before);
        }
    }
    return knots;
}

int ComputeSplineBaseline(const std::vector<short>& lead, const std::vector<std::int64_t>& knots,
                          std::vector<float>& baseline)
{
    baseline.clear();
    std::vector<float> xs, ys;
    const std::int64_t count = static_cast<std::int64_t>(lead.size());
    for (std::size_t i = 0; i < knots.size(); ++i) {
        // Knots at or beyond the end of the lead have no sample to rest on; a knot not after the
        // one before would make the spline divide by zero.
        if (knots[i] >= 1 && knots[i] < count && (xs.empty() || knots[i] > xs.back())) {
            xs.push_back(static_cast<float>(knots[i]));
            ys.push_back(static_cast<float>(lead[knots[i]]));
        }
    }
    if (xs.size() < 2)
        return BaselineTooFewKnots;

    const int n = static_cast<int>(xs.size());
    std::vector<float> second(n);
    SignalAnalysis::spline(xs.data(), ys.data(), n, 0.0f, 0.0f, second.data());
    // The spline values go straight to their place in the baseline, after room for the copies
    // of the first value.
    const std::int64_t x0 = std::max<std::int64_t>(static_cast<std::int64_t>(xs.front()), 0);
    baseline.reserve(static_cast<std::size_t>(std::max(count, x0)));
    baseline.resize(static_cast<std::size_t>(x0));
    // The knots bracketing t move forward with it: the interval a bisection of the knots finds
    // (xs[lo] <= t < xs[lo + 1]; the last one for the last knot and beyond).
    int lo = 0;
    for (std::int64_t t = static_cast<std::int64_t>(xs.front()); t < xs.back(); ++t) {
        const float x = static_cast<float>(t);
        while (lo + 2 < n && !(xs[lo + 1] > x))
            ++lo;
        float v = 0.0f;
        if (SignalAnalysis::splint(xs.data(), ys.data(), second.data(), lo, lo + 1, x, &v))
            baseline.push_back(v);
    }
    if (baseline.size() == static_cast<std::size_t>(x0)) {
        baseline.clear();
        return BaselineWrongLength;
    }
    std::fill(baseline.begin(), baseline.begin() + x0, baseline[static_cast<std::size_t>(x0)]);
    const std::int64_t rest = count - static_cast<std::int64_t>(xs.back());
    if (rest > 0) {
        const float last = baseline.back();
        baseline.insert(baseline.end(), static_cast<std::size_t>(rest), last);
    }
    if (static_cast<std::int64_t>(baseline.size()) != count)
        return BaselineWrongLength;
    return BaselineBuilt;
}


int ComputeSplineBaseline(const std::vector<short>& lead, const std::vector<short>& magnitude, const BeatList& beats,
                          std::vector<float>& baseline, int P, int W, float rr, int sampleRate, float scale)
{
    return ComputeSplineBaseline(lead, ComputeBaselineKnots(magnitude, beats, P, W, rr, sampleRate, scale), baseline);
}

} // namespace ZEVO::Median
