/*
 * Locates the waves of one heartbeat in a window of one lead. DelineateBeatWaves turns flat
 * segments away, brings slower signals up to 250 Hz and calls Delineate, which works at that rate
 * and converts its results back at the end. The stages build on each other: the R peak fixes the
 * baseline, both fix the QRS onset, and S offset, T wave and P onset are searched relative to
 * these. A stage that fails returns its status at once, and fields stored by then keep indexes at
 * the working rate.
 */
#include "signalprocessing/WaveDelineation.h"
#include "signalprocessing/WaveDelineation_p.h"

#include "signalprocessing/Filters.h"
#include "signalprocessing/MedianHelpers.h"
#include "signalprocessing/NumericRoutines.h"
#include "signalprocessing/QRSDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ZEVO::Median {

namespace {

// v + 0.5 truncated.
int RoundUp(double v)
{
    // Halves go up for positive values, 2.5 to 3, but negative ones are cut towards zero: -1.2
    // gives 0.
    return static_cast<int>(v + 0.5);
}

// Amplitude steps of the QRS-onset thresholds: the R amplitude in mV picks one of five values.
int ByAmplitude(double a, const int (&k)[5])
{
    // The bounds are exclusive, so exactly 1.0 mV takes the second value. Callers use the result
    // as a divisor, which gives tall R waves a lower threshold.
    if (a > 1.0)
        return k[0];
    if (a > 0.75)
        return k[1];
    if (a > 0.5)
        return k[2];
    if (a > 0.25)
        return k[3];
    return k[4];
}

} // namespace

// Rates each sample by how much the magnitudes of the next samples change, scaled so that the
// largest rating is 1. Magnitudes 0, 3, 5 rate 2 + 2 * 3 = 8 before scaling. The last three
// entries stay 0. On false `a` is not written, so the caller must have filled it beforehand.
bool ComputeSlopeActivity(int n, const int* x, float* a, float* threshold)
{
    *threshold = 0.1f;
    if (n <= 0)
        return false;
    std::vector<std::int64_t> t(n, 0);
    std::int64_t largest = 0;
    for (int k = 0; k <= n - 4; ++k) {
        const std::int64_t a0 = std::llabs(x[k]), a1 = std::llabs(x[k + 1]), a2 = std::llabs(x[k + 2]);
        t[k] = std::llabs(a2 - a1) + 2 * std::llabs(a1 - a0);
        largest = std::max(largest, t[k]);
    }
    if (largest == 0)
        return false;
    for (int k = 0; k < n; ++k)
        a[k] = static_cast<float>(t[k]) / static_cast<float>(largest);
    return true;
}

// Uses the same mirrored sinc sum as InterpolateLead, but on int samples and with each weight
// evaluated directly.
std::vector<int> ResampleTo250(const std::vector<int>& in, int sampleRate)
{
    const std::int64_t n = static_cast<std::int64_t>(in.size());
    if (n == 0 || sampleRate <= 0)
        return {};
    const std::int64_t count = static_cast<std::int64_t>(n * 250.0 / sampleRate + 0.5);
    std::vector<int> out(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    if (out.empty())
        return out;
    out[0] = in[0];
    const double pi = 4.0 * std::atan(1.0);
    const std::int64_t h = sampleRate / 10;
    for (std::int64_t i = 1; i < count; ++i) {
        const std::int64_t e = static_cast<std::int64_t>(
            static_cast<float>(static_cast<float>(static_cast<double>(sampleRate) * i) / 250.0f));
        const std::int64_t centre = std::clamp<std::int64_t>(e, 0, n - 1);
        float sum = 0.0f;
        for (std::int64_t j = e - h; j <= e + h; ++j) {
            std::int64_t index = j;
            if (j > n - 1 || j < 0 || in[j] == -32768)
                index = 2 * e - j;
            // Mirrored indexes are kept inside the segment.
            index = std::clamp<std::int64_t>(index, 0, n - 1);
            // The weight belongs to the window place j even when the value comes from the mirrored
            // index.
            double u = pi * sampleRate * (static_cast<double>(i) / 250.0 - static_cast<double>(j) / sampleRate);
            if (u == 0.0)
                u = 0.000001;
            sum += static_cast<float>(std::sin(u) * in[index] / u);
        }
        out[i] = in[centre] == -32768 ? -32768 : static_cast<int>(std::round(sum));
    }
    return out;
}

// Expects `x` to be sampled at F, the larger of f and 250, while f remains the rate in which
// results are reported. `s` is in mV per unit.
int Delineate(const std::vector<int>& x, int f, int rr, Delineation& waves, double s, Variant variant)
{
    // An onset of -1 on entry asks for the short form. It must be read here because the onset
    // field is overwritten further down.
    const bool shortForm = waves.qrsOnset == -1;
    const int F = f < 250 ? 250 : f;
    const int n = static_cast<int>(x.size());
    // At F = 250 the lengths come to k0 = 38, w = 9 and c = 13 samples, while s50, which is
    // truncated, is 12.
    const int k0 = RoundUp(0.15 * F);
    const int w = static_cast<int>(0.15 * F * 0.25);
    const int c = RoundUp(0.05 * F);
    const int s20 = RoundUp(0.02 * F);
    const int s10 = static_cast<int>(0.01 * F);
    const int s60 = static_cast<int>(0.06 * F);
    const int s50 = static_cast<int>(0.05 * F);
    auto inside = [n](std::int64_t i) { return i >= 0 && i < n; };
    if (n < 8)
        return DelineationNoOnset;

    double fa[4], fb[4];
    SignalAnalysis::butter(F, fa, fb, 20.0f);
    std::vector<float> d(n);
    const float coefficients[] = {0.1f, 0.2f};
    SignalAnalysis::deriva(x.data(), d.data(), n, 2, coefficients);
    auto D = [&d](int i) { return std::fabs(d[i]); };

    // C. R peak and isoelectric level. A rhythm beat's window puts its QRS at 0.4 s.
    int p = static_cast<int>(0.4 * F);
    if (!variant.fixedCentre) {
        const Peak largest = MaximumSlope(d.data(), n, k0, n / 2 - 2 - k0 + 1);
        // The first slope above 0.9 * 0.6 = 54 % of the steepest one in the first half marks the
        // complex. An earlier complex therefore wins over a somewhat steeper later one.
        const float T = 0.9f * largest.value;
        int start = k0;
        for (int i = k0; i < n; ++i) {
            if (D(i) > T * 0.6f) {
                start = i;
                break;
            }
        }
        p = MaximumSlope(d.data(), n, start, w).position;
    }
    if (!inside(p - w) || !inside(p + w))
        return DelineationNoOnset;
    int amplitude = 0, R = 0;
    SignalAnalysis::qrs(x.data(), p, w, &amplitude, &R);
    float activityThreshold = 0.1f;
    std::vector<float> activity(n, 0.0f);
    ComputeSlopeActivity(n, x.data(), activity.data(), &activityThreshold);
    float u = activityThreshold;

    // basepoint reads up to 0.07 F before its onset and the onset itself.
    auto basepoint = [&](int onset, int* position) {
        return SignalAnalysis::basepoint(x.data(), d.data(), onset, F, c, position);
    };
    if (!inside(R))
        return DelineationNoOnset;
    int isoPosition = waves.isoPosition;
    // This R is provisional. The baseline found from it goes into the second qrs call, together
    // with the requested polarity, and the baseline is then taken again from the final R.
    const int b1 = basepoint(R, &isoPosition);
    const int peak = R;
    if (!inside(peak - w) || !inside(peak + w))
        return DelineationNoOnset;
    SignalAnalysis::qrs(x.data(), peak, w, &amplitude, &R, b1, variant.polarity);
    if (!inside(R) || !inside(R - w) || !inside(R + w))
        return DelineationNoOnset;
    const int b = basepoint(R, &isoPosition);
    waves.rPeak = R;
    waves.isoLevel = b;
    waves.isoPosition = isoPosition;

    // D. QRS onset.
    int q = R;
    float best = D(R);
    for (int i = R - 1; i >= R - s20 && i >= 0; --i) {
        if (D(i) > best) {
            best = D(i);
            q = i;
        }
    }
    // If no slope in the 20 ms before R is steeper than the one at R itself, there is no flank to
    // start from.
    if (s20 < 1 || q == R)
        return DelineationNoOnset;
    int e = q - 1;
    // Walks back along the flank while neighbouring slopes share a sign. The stop is a turning
    // point or a flat spot, and z becomes the flatter of the two samples there.
    while (e >= 1 && d[e - 1] * d[e] > 0.0f)
        --e;
    if (e < 1)
        return DelineationNoOnset;
    int z = D(e) > D(e - 1) ? e - 1 : e;
    const double A = std::fabs(static_cast<double>(x[R]) - b) * s;
    bool qWave = false;
    if (RoundUp((R - z) * 1000.0 / F) < 80) {
        const int reach = RoundUp(0.01 * F);
        // The bound follows z: each steeper slope found extends the search by another 10 ms.
        for (int i = z - 1; i >= z - reach && i >= 0; --i) {
            if (D(i) > D(z))
                z = i;
        }
        // The slope before the turning point counts as a Q wave if it exceeds a fraction of the
        // steepest flank slope, 1/25 for an R of 0.8 mV.
        qWave = D(z) > D(q) / ByAmplitude(A, {30, 25, 20, 10, 5});
    }
    int onset = q;
    waves.qrsOnset = q;
    const float V = D(q);
    if (qWave) {
        float t = V / static_cast<float>(ByAmplitude(A, {30, 25, 20, 15, 9}));
        if (!(t < V))
            return DelineationNoOnset;
        bool found = false;
        while (!found) {
            // The onset is the nearest sample before q from which the slope stays within t for
            // another 10 ms back.
            for (int Y = q - 1; Y >= q - (s60 - 1) && !found; --Y) {
                if (Y - s10 < 0)
                    break;
                bool quiet = true;
                for (int k = Y; k >= Y - s10 && quiet; --k)
                    quiet = D(k) <= t;
                if (quiet) {
                    onset = Y;
                    found = true;
                }
            }
            if (!found) {
                // Each failed round raises the threshold by a fifth, so the search must end:
                // starting from V / 9, the thirteenth raise passes V and gives up.
                t *= 1.2f;
                if (!(t < V))
                    return DelineationNoOnset;
            }
        }
    } else {
        float t = V / (A > 0.5 ? 15.0f : 5.0f);
        if (!(t < V))
            return DelineationNoOnset;
        for (;;) {
            int at = s50 < 1 ? q : q - s50;
            for (int i = q - 1; i >= q - s50; --i) {
                if (i - 2 < 0)
                    break;
                // Without a Q wave three quiet samples are enough, and the farthest of them may
                // reach 1.5 t.
                if (D(i) < t && D(i - 1) < t && D(i - 2) < 1.5f * t) {
                    onset = i;
                    at = i;
                    break;
                }
            }
            // A slope of exactly zero just before the point does not end the search; t rises, and
            // the point may move closer to the QRS.
            if (at - 2 >= 0 && D(at) < t && d[at - 1] != 0.0f && D(at - 2) < 1.5f * t)
                break;
            t *= 1.2f;
            // Once t reaches V the onset found last stands. If there was none, it still equals q
            // and is refused below.
            if (!(t < V))
                break;
        }
    }
    waves.qrsOnset = onset;
    if (onset == q)
        return DelineationNoOnset;

    // E. Short form.
    if (shortForm) {
        // Peaks are rounded but the onset is cut: with f = 200 and F = 250, an R at 72 becomes 58
        // and an onset at 63 becomes 50.
        waves.rPeak = RoundUp(static_cast<double>(R) * f / F);
        waves.isoPosition = RoundUp(static_cast<double>(isoPosition) * f / F);
        waves.qrsOnset = static_cast<int>(static_cast<std::int64_t>(onset) * f / F);
        return DelineationShortFormDone;
    }

    // F. S offset: the first stretch of four quiet activity values after the QRS.
    int S = R;
    const int S0 = static_cast<int>(R + 0.04 * F);
    const double L1 = 0.1 * F;
    // The search covers the 100 ms that begin 40 ms after R. It stops at n - 4 because `quiet`
    // reads three samples beyond its index.
    const int S1 = std::min(S0 + static_cast<int>(std::floor(L1)), n - 4);
    auto quiet = [&](int i, float level) {
        return activity[i] < level && activity[i + 1] < level && activity[i + 2] < level && activity[i + 3] < level;
    };
    int raises = 0;
    if (S0 + 1 <= S1) {
        for (;;) {
            int found = -1;
            for (int i = std::max(S0 + 1, 0); i <= S1; ++i) {
                if (quiet(i, u)) {
                    found = i;
                    break;
                }
            }
            if (found >= 0) {
                S = found;
                break;
            }
            // The loop ends because activity never exceeds 1: from 0.1, thirteen raises bring the
            // level to about 1.07.
            u *= 1.2f;
            ++raises;
        }
    }
    // A level raised more than three times, or an offset over 0.5 mV from the baseline, is not
    // accepted. The sample nearest the baseline in the same 100 ms then becomes the centre of a
    // new search, 40 ms to either side, at the level already reached.
    if (raises > 3 || std::fabs(static_cast<double>(x[S]) - b) * s > 0.5) {
        if (L1 >= 1.0) {
            double smallest = std::numeric_limits<double>::max();
            for (int i = std::max(S0 + 1, 0); i <= S0 + static_cast<int>(std::floor(L1)) && i < n; ++i) {
                const double distance = std::fabs(static_cast<double>(x[i]) - b);
                if (distance < smallest) {
                    smallest = distance;
                    S = i;
                }
            }
        }
        const int D0 = static_cast<int>(S - 0.04 * F);
        const int last = std::min(D0 + static_cast<int>(std::floor(0.08 * F)), n - 4);
        int found = -1;
        for (int i = std::max(D0 + 1, 0); i <= last; ++i) {
            if (quiet(i, u)) {
                found = i;
                break;
            }
        }
        // With no quiet stretch there either, the four samples with the least total activity
        // decide.
        if (found < 0) {
            float smallest = std::numeric_limits<float>::max();
            for (int i = std::max(D0 + 1, 0); i <= last; ++i) {
                const float sum = activity[i] + activity[i + 1] + activity[i + 2] + activity[i + 3];
                if (sum < smallest) {
                    smallest = sum;
                    found = i;
                }
            }
        }
        if (found >= 0)
            S = found;
    }
    waves.sOffset = S;

    // G. T wave on the low-passed signal.
    std::vector<float> y(n), slope(n), length(n);
    SignalAnalysis::filter(x.data(), y.data(), slope.data(), length.data(), n, F, fa, fb);
    const int level = basepoint(R, &isoPosition);
    waves.isoLevel = level;
    int tOnset = waves.tOnset, tPeak = waves.tPeak, tSteepest = waves.tSteepest, tEnd = waves.tEnd;
    int status = 0;
    SignalAnalysis::qt(y.data(), slope.data(), n, F, R, static_cast<float>(rr), &tOnset, &tPeak, &tSteepest, &tEnd,
                       10, 4, 0, &status, level, &waves.zeroCrossings);

    // H. P onset: the earlier slope extremum in the window before the QRS, then back to where
    // the slope flattens.
    const int a0 = static_cast<int>(onset - 0.05 * F);
    const int L3 = static_cast<int>(std::floor(0.15 * F));
    float highest = -10000.0f, lowest = 10000.0f;
    int highAt = a0, lowAt = a0;
    for (int i = a0 - 1; i >= a0 - L3; --i) {
        if (i < 5)
            return DelineationPWindowAtStart;
        if (i >= n)
            continue;
        if (slope[i] > highest) {
            highest = slope[i];
            highAt = i;
        }
        if (slope[i] < lowest) {
            lowest = slope[i];
            lowAt = i;
        }
    }
    int pOnset = -100;
    if (L3 >= 1 || a0 >= 5) {
        const int pPeak = std::min(highAt, lowAt);
        pOnset = pPeak - RoundUp(0.06 * F);
        const float tp = 0.15f * std::max(std::fabs(lowest), highest);
        float smallest = 100000.0f;
        // Each new minimum moves the onset, and the first one below 15 % of the larger extremum
        // ends the walk. With extrema 40 and -30 the limit is 6, so slopes of 25, 12, 14, 5 stop
        // at the 5. If none gets that low, the flattest sample remains.
        for (int i = std::min(pPeak - s20, n - 1); i >= 0; --i) {
            if (std::fabs(slope[i]) < smallest) {
                smallest = std::fabs(slope[i]);
                pOnset = i;
                if (smallest < tp)
                    break;
            }
        }
    }

    // I. Results at the input rate.
    waves.qtPeak = RoundUp((tPeak - onset) * 1000.0 / F);
    waves.qt = RoundUp((tEnd - onset) * 1000.0 / F);
    auto down = [f, F](int v) { return static_cast<int>(static_cast<std::int64_t>(v) * f / F); };
    auto near = [f, F](int v) { return RoundUp(static_cast<double>(v) * f / F); };
    waves.pOnset = down(pOnset);
    waves.qrsOnset = down(onset);
    waves.sOffset = down(S);
    waves.tOnset = near(tOnset);
    waves.tPeak = near(tPeak);
    waves.tSteepest = near(tSteepest);
    waves.tEnd = near(tEnd);
    waves.isoPosition = near(isoPosition);
    waves.rPeak = near(R);

    const int P = waves.pOnset, Q = waves.qrsOnset, RR = waves.rPeak, SO = waves.sOffset, TE = waves.tEnd;
    // Compares the converted indexes. Equal positions pass, since a low rate can merge neighbours,
    // and the fields keep their values even when the order is refused.
    if (P > RR || P > Q || P > SO || P > TE || Q > RR || Q > SO || Q > TE || SO < RR || SO > TE || TE < RR
        || waves.isoPosition > RR)
        return DelineationImpossibleOrder;
    return status;
}

int DelineateBeatWaves(const std::vector<int>& segment, int f, int rr, Delineation& waves, double s)
{
    // Flatness is judged on the original samples and rate, before any interpolation.
    if (IsFlat(segment, f, waves))
        return DelineationFlat;
    return Delineate(f < 250 ? ResampleTo250(segment, f) : segment, f, rr, waves, s, {});
}

} // namespace ZEVO::Median
