#include "signalprocessing/BaselineFilter.h"

#include "signalprocessing/NumericRoutines.h"
#include "signalprocessing/WaveDelineation.h"

#include <algorithm>
#include <cmath>

namespace ZEVO::Median {

namespace {

// Two second-order sections, (1 - d/z) / (1 + g/z + h/z^2) less (1 - l/z) / (1 + p/z + e/z^2),
// scaled to a DC gain of 1.
struct LowPassCoefficients {
    double A1, A2, A3, A4, B1, B2, B3, G;

    LowPassCoefficients(int sampleRate, float cutoff)
    {
        const double r = cutoff / static_cast<double>(sampleRate);
        const double w1 = 5.804906305 * r;
        const double w2 = 2.404470919 * r;
        const double g = -2.0 * std::exp(-w2) * std::cos(w1);
        const double h = std::exp(-2.0 * w2);
        const double d = std::exp(-w2) * (std::cos(w1) - 0.414213562 * std::sin(w1));
        const double p = -2.0 * std::exp(-w1) * std::cos(w2);
        const double e = std::exp(-2.0 * w1);
        const double l = std::exp(-w1) * (std::cos(w2) - 2.414213562 * std::sin(w2));
        A1 = p + g;
        A2 = p * g + h + e;
        A3 = p * h + e * g;
        A4 = e * h;
        B1 = p - d - g + l;
        B2 = g * l + e - p * d - h;
        B3 = h * l - e * d;
        G = (1.0 + A1 + A2 + A3 + A4) / (B1 + B2 + B3);
    }
};

template <class Input>
int CopyCountingMissing(int n, float* y, const Input* x, float missing)
{
    int m = 0;
    for (int i = 0; i < n; ++i) {
        y[i] = static_cast<float>(x[i]);
        if (static_cast<float>(x[i]) == missing)
            ++m;
    }
    return m;
}

// Two signals side by side in one vector register (the baseline of every x86-64 processor):
// each operation acts on both values as it would on each alone.
typedef double Pair __attribute__((vector_size(16)));
typedef float FloatPair __attribute__((vector_size(8)));

// A value, or a pair of values, rounded to single precision as a stored output is.
inline float Narrow(double v)
{
    return static_cast<float>(v);
}
inline FloatPair Narrow(Pair v)
{
    return __builtin_convertvector(v, FloatPair);
}
inline double Widen(float v)
{
    return v;
}
inline Pair Widen(FloatPair v)
{
    return __builtin_convertvector(v, Pair);
}

template <class Value>
constexpr int Width = sizeof(Value) / sizeof(double);

// Signal s's value at k as element e of the value of its group (s = group width + e).
template <class Value, class Input>
Value Gather(const Input* const* x, int k)
{
    Value v;
    if constexpr (Width<Value> == 1) {
        v = static_cast<double>(x[0][k]);
    } else {
        for (int e = 0; e < Width<Value>; ++e)
            v[e] = static_cast<double>(x[e][k]);
    }
    return v;
}

template <class Narrowed>
void Scatter(float* const* y, int k, Narrowed v)
{
    if constexpr (sizeof(Narrowed) == sizeof(float)) {
        y[0][k] = v;
    } else {
        for (int e = 0; e < static_cast<int>(sizeof(Narrowed) / sizeof(float)); ++e)
            y[e][k] = v[e];
    }
}

// The recursion of one pass over a group: the last four outputs and the last three inputs.
template <class Value>
struct PassState {
    Value y1, y2, y3, y4, u1, u2, u3;

    // The next output (as stored, single precision); then `input` becomes the latest input.
    auto Next(const LowPassCoefficients& c, Value input)
    {
        const auto v = Narrow(-c.A1 * y1 - c.A2 * y2 - c.A3 * y3 - c.A4 * y4 + c.G * (c.B1 * u1 + c.B2 * u2 + c.B3 * u3));
        y4 = y3;
        y3 = y2;
        y2 = y1;
        y1 = Widen(v);
        u3 = u2;
        u2 = u1;
        u1 = input;
        return v;
    }
};

// The filter over Groups x Width signals at once, each from index m on (outputs already holding
// the inputs, at least four values from m): every signal gets exactly the operations it would
// get alone, the signals' chains interleaved so that they run side by side.
template <int Groups, class Value, class Input>
void LowPassLanes(int n, float* const* outputs, const Input* const* inputs, const LowPassCoefficients& c, int m)
{
    constexpr int W = Width<Value>;
    float* const* y[Groups];
    const Input* const* x[Groups];
    PassState<Value> state[Groups];
    for (int g = 0; g < Groups; ++g) {
        y[g] = outputs + g * W;
        x[g] = inputs + g * W;
        const Value head = Widen(Narrow((Gather<Value>(x[g], m) + Gather<Value>(x[g], m + 1)
                                         + Gather<Value>(x[g], m + 2) + Gather<Value>(x[g], m + 3))
                                        / 4.0));
        for (int k = m; k < m + 4; ++k)
            Scatter(y[g], k, Narrow(head));
        state[g] = {head, head, head, head, Gather<Value>(x[g], m + 3), Gather<Value>(x[g], m + 2),
                    Gather<Value>(x[g], m + 1)};
    }
    for (int k = m + 4; k < n; ++k) {
        for (int g = 0; g < Groups; ++g)
            Scatter(y[g], k, state[g].Next(c, Gather<Value>(x[g], k)));
    }
    // Backward over the forward result v, in place: v[k+1..k+3] are the state's inputs.
    for (int g = 0; g < Groups; ++g) {
        const float* const* forward = y[g];
        const Value tail = Widen(Narrow((Gather<Value>(forward, n - 4) + Gather<Value>(forward, n - 3)
                                         + Gather<Value>(forward, n - 2) + Gather<Value>(forward, n - 1))
                                        / 4.0));
        state[g] = {tail, tail, tail, tail, Gather<Value>(forward, n - 4), Gather<Value>(forward, n - 3),
                    Gather<Value>(forward, n - 2)};
        for (int k = n - 4; k < n; ++k)
            Scatter(y[g], k, Narrow(tail));
    }
    for (int k = n - 5; k >= m; --k) {
        for (int g = 0; g < Groups; ++g) {
            const Value forward = Gather<Value>(static_cast<const float* const*>(y[g]), k);
            Scatter(y[g], k, state[g].Next(c, forward));
        }
    }
}

template <class Input>
void LowPass(int n, float* y, const Input* x, int sampleRate, float cutoff, float missing)
{
    const int m = CopyCountingMissing(n, y, x, missing);
    if (n - m < 4)
        return;
    LowPassLanes<1, double>(n, &y, &x, LowPassCoefficients(sampleRate, cutoff), m);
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

void LowPassZeroPhase(int n, float* const* outputs, const short* const* inputs, int count, int sampleRate,
                      float cutoff)
{
    constexpr int Lanes = 4;
    std::vector<int> missing(static_cast<std::size_t>(count));
    for (int s = 0; s < count; ++s)
        missing[s] = CopyCountingMissing(n, outputs[s], inputs[s], -32768.0f);
    const LowPassCoefficients coefficients(sampleRate, cutoff);
    int s = 0;
    while (s < count) {
        // Signals that start at the same index and have four values from there go together.
        const int m = missing[s];
        int together = 1;
        while (together < Lanes && s + together < count && missing[s + together] == m)
            ++together;
        if (n - m < 4) {
            ++s;
            continue;
        }
        if (together == Lanes) {
            LowPassLanes<Lanes / 2, Pair>(n, outputs + s, inputs + s, coefficients, m);
        } else if (together >= 2) {
            together = 2;
            LowPassLanes<1, Pair>(n, outputs + s, inputs + s, coefficients, m);
        } else {
            LowPassLanes<1, double>(n, outputs + s, inputs + s, coefficients, m);
        }
        s += together;
    }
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
