/*
 * Provides the signal measurements and interpolation used on sampled waveforms: peak search,
 * smoothed differences, line fits, baseline choice, T-wave delineation, polynomials and cubic
 * splines. The peak searches share one template, and the baseline choice is built on the line fit.
 * Delineation works on a signal and a derivative that the caller supplies. For splines the second
 * derivatives must be computed first, since each evaluation reads that table along with the
 * original points.
 */
#include "signalprocessing/NumericRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace ZEVO::SignalAnalysis {

namespace {

// v + 0.5 truncated: the rounding of positions throughout these routines.
int RoundUpToInt(double v)
{
    // The cast cuts towards zero, so this rounds to nearest only for values that are not negative:
    // 2.5 gives 3, but -1.7 gives -1.
    return static_cast<int>(v + 0.5);
}

// Without a given reference both window ends are read before the width is checked, so centre -
// halfWidth and centre + halfWidth must be valid indices even though the search itself stops one
// short of the upper end.
template <class Sample>
void PeakSearch(const Sample* x, int centre, int halfWidth, int* amplitude, int* position, int reference, int mode)
{
    int ref = reference;
    if (ref == Undefined)
        ref = (static_cast<int>(x[centre + halfWidth]) + static_cast<int>(x[centre - halfWidth])) / 2;
    *position = centre + halfWidth;
    *amplitude = 0;
    if (halfWidth < 1)
        return;
    // The first sample of the largest deviation from the reference (mode 0: in either direction,
    // 1: upwards, otherwise: downwards), when it is not 0: the largest is found first, then
    // where it first occurs, so both loops run in vector registers.
    const auto score = [&](int i) {
        const int deviation = static_cast<int>(x[i]) - ref;
        return mode == 0 ? std::abs(deviation) : mode == 1 ? deviation : -deviation;
    };
    const int from = centre - halfWidth;
    const int to = centre + halfWidth;
    // Starting from 0 means deviations in the unwanted direction can never win, and a window
    // without a wanted one keeps the defaults set above.
    int best = 0;
    for (int i = from; i < to; ++i)
        best = std::max(best, score(i));
    if (best == 0)
        return;
    // For 0, 0, 5, -7, 0 with centre 2 and half width 2 the reference is 0. Mode 0 reports 7 at
    // index 3, as a magnitude without its sign; mode 1 reports 5 at index 2; mode 2 reports -7 at
    // index 3.
    for (int i = from; i < to; ++i) {
        if (score(i) == best) {
            *position = i;
            *amplitude = mode == 0 || mode == 1 ? best : -best;
            return;
        }
    }
}

} // namespace

void deriva(const int* x, float* y, int n, int m, const float* c)
{
    // Clamping shortens the distance at the ends instead of reading outside the array: for x = 1,
    // 4, 9 and c[1] = 0.5 the results are 1.5, 4 and 2.5.
    const auto at = [&](int k) {
        float sum = 0.0f;
        for (int i = 0; i < m; ++i) {
            const int after = std::min(k + i, n - 1);
            const int before = std::max(k - i, 0);
            sum += c[i] * static_cast<float>(x[after] - x[before]);
        }
        return sum;
    };
    // Fewer than two samples must also take this path, because the fast one writes y[0] and y[n -
    // 1] unconditionally.
    if (m != 2 || n < 2) {
        for (int k = 0; k < n; ++k)
            y[k] = at(k);
        return;
    }
    // The common order 2 away from the ends, where no index is clamped: the same sums, in the
    // same order, several samples at a time.
    y[0] = at(0);
    y[n - 1] = at(n - 1);
    const float c0 = c[0], c1 = c[1];
    for (int k = 1; k < n - 1; ++k) {
        float sum = 0.0f;
        // The difference is 0 for finite coefficients, yet the term stays so that this loop
        // performs the same additions as the general one.
        sum += c0 * static_cast<float>(x[k] - x[k]);
        sum += c1 * static_cast<float>(x[k + 1] - x[k - 1]);
        y[k] = sum;
    }
}

void qrs(const int* x, int centre, int halfWidth, int* amplitude, int* position, int mode)
{
    PeakSearch(x, centre, halfWidth, amplitude, position, Undefined, mode);
}

void qrs(const int* x, int centre, int halfWidth, int* amplitude, int* position)
{
    PeakSearch(x, centre, halfWidth, amplitude, position, Undefined, 0);
}

void qrs(const int* x, int centre, int halfWidth, int* amplitude, int* position, int reference, int mode)
{
    PeakSearch(x, centre, halfWidth, amplitude, position, reference, mode);
}

void qrs(const short* x, int centre, int halfWidth, int* amplitude, int* position, int mode)
{
    PeakSearch(x, centre, halfWidth, amplitude, position, Undefined, mode);
}

namespace {

// Means, variances and covariance of n points, the sums accumulated in double precision.
struct Moments {
    double meanX = 0, meanY = 0, varX = 0, varY = 0, cov = 0;
};

// Taking accessors instead of arrays lets a sample's index serve as x without storing it. Callers
// must pass n of at least 2, since the variances divide by n - 1.
template <class X, class Y>
Moments ComputeMoments(X x, Y y, int n)
{
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int i = 0; i < n; ++i) {
        const double xi = x(i);
        const double yi = y(i);
        sx += xi;
        sy += yi;
        sxx += xi * xi;
        syy += yi * yi;
        sxy += xi * yi;
    }
    Moments m;
    m.meanX = sx / n;
    m.meanY = sy / n;
    // Sample variance from the raw sums: 0, 1, 2 has a square sum of 5 and mean 1, giving 5/2 -
    // 3/2 = 1.
    m.varX = sxx / (n - 1) - n * m.meanX * m.meanX / (n - 1);
    m.varY = syy / (n - 1) - n * m.meanY * m.meanY / (n - 1);
    m.cov = sxy / (n - 1) - m.meanY * n * m.meanX / (n - 1);
    return m;
}

} // namespace

void regres(float* slope, float* intercept, float* rSquared, const float* x, const float* y, int n)
{
    if (n < 2)
        return;
    const Moments m = ComputeMoments([x](int i) { return x[i]; }, [y](int i) { return y[i]; }, n);
    // A zero variance would divide by zero in the slope or in r squared, so callers that need a
    // defined result must preset their outputs.
    if (m.varX == 0.0 || m.varY == 0.0)
        return;
    const double b = m.cov / m.varX;
    *slope = static_cast<float>(b);
    *intercept = static_cast<float>(m.meanY - m.meanX * b);
    *rSquared = static_cast<float>(m.cov * m.cov / (m.varX * m.varY));
}

void regres(double* slope, const double* y, int n)
{
    if (n < 2)
        return;
    const Moments m = ComputeMoments([](int i) { return static_cast<double>(i); }, [y](int i) { return y[i]; }, n);
    if (m.varX == 0.0 || m.varY == 0.0)
        return;
    *slope = m.cov / m.varX;
}

int basepoint(const int* x, const float* /*unused*/, int qrsOnset, int sampleRate, int candidates, int* position)
{
    const int w = static_cast<int>(0.03 * sampleRate);
    const int s = RoundUpToInt(qrsOnset - 0.04 * sampleRate);
    // The earliest window starts above s - w - candidates, so this condition keeps all reads at
    // positive indices. At 500 Hz with the onset at 200, w is 15 and s is 180, and the first
    // window covers samples 165 to 179.
    if (s - w - candidates > 0 && candidates >= 1 && w >= 1) {
        std::vector<float> xs(w), ys(w);
        for (int i = 0; i < w; ++i)
            xs[i] = static_cast<float>(i);
        float best = 1e8f;
        int chosen = -1;
        for (int e = s; e > s - candidates; --e) {
            for (int i = 0; i < w; ++i)
                ys[i] = static_cast<float>(x[e - w + i]);
            // Reset for each window because regres may leave them untouched; r2 then stays 0 and
            // the window is passed over rather than judged by the previous fit.
            float slope = 0.0f, intercept = 0.0f, r2 = 0.0f;
            regres(&slope, &intercept, &r2, xs.data(), ys.data(), w);
            // The strict comparison keeps the window nearest the onset when slopes tie. The chosen
            // sample is the window's last one, as e itself lies just past it.
            if (r2 > 0.3f && std::fabs(slope) < best) {
                best = std::fabs(slope);
                chosen = e - 1;
            }
        }
        if (chosen >= 0) {
            *position = chosen;
            return x[chosen];
        }
    }
    // Near the start of the signal, where 60 ms before the onset is not a positive position, the
    // onset itself serves as the base point.
    const double p = qrsOnset - 0.06 * sampleRate;
    *position = p > 0 ? RoundUpToInt(p) : qrsOnset;
    return x[*position];
}

// Brackets a search window from the RR interval, finds the strongest rise and fall of the
// derivative in it, lists the zero crossings from the earlier of the two onwards, picks one as the
// peak and then searches outwards for onset and end. Each failure returns before the four
// positions are written, so callers must check the status before using them.
void qt(const float* signal, const float* derivative, int count, int sampleRate, int start, float rr, int* tOnset,
        int* tPeak, int* steepest, int* tEnd, int /*unused1*/, int /*unused2*/, int mode, int* status, int baseline,
        int* crossings)
{
    const double f = sampleRate;
    *status = 0;
    // The window scales with the RR interval: at 500 Hz and 1000 ms it runs from 60 to 300 samples
    // after start, cut at the last sample.
    int l = start + RoundUpToInt(f * 0.6 * rr / 1000.0);
    l = std::min(l, count - 1);
    int o = start + RoundUpToInt(f * 0.12 * rr / 1000.0);
    if (o > count - 1)
        o = count / 10;
    if (l - o < sampleRate / 10) {
        *status = 1;
        return;
    }

    float maxValue = -100000.0f, minValue = 100000.0f;
    int maxPos = -1, minPos = -1;
    // The bounds keep both neighbours inside the array. Strict comparisons mean a plateau does not
    // count as an extremum.
    for (int i = std::max(o + 1, 1); i <= l - 1 && i + 1 < count; ++i) {
        const float v = derivative[i];
        if (v > derivative[i - 1] && v > derivative[i + 1] && v > maxValue) {
            maxValue = v;
            maxPos = i;
        }
        if (v < derivative[i - 1] && v < derivative[i + 1] && v < minValue) {
            minValue = v;
            minPos = i;
        }
    }
    if (maxPos < 0 || minPos < 0 || !(maxValue * minValue < 0.0f)) {
        *status = 2;
        return;
    }

    // The later extremum is taken as the steepest slope, whichever sign it has, while the crossing
    // search starts from the earlier one.
    const int steep = std::max(maxPos, minPos);
    int i = std::min(maxPos, minPos);
    const bool maxDominates = std::fabs(maxValue) >= std::fabs(minValue);
    const int dominantPos = maxDominates ? maxPos : minPos;
    // The larger extremum sets the threshold, which serves both to confirm crossings and to decide
    // where the slope has died down at the onset and, in mode 0, the end.
    const float threshold = (maxDominates ? std::fabs(maxValue) : std::fabs(minValue)) * 0.15f;

    std::vector<int> found;
    // The level is opposite in sign to the starting slope and flips after each hit, so a crossing
    // counts only once the derivative reaches 15 percent of the dominant extremum on the other
    // side. Small ripples around zero are thereby ignored.
    float level = derivative[i] > 0.0f ? -threshold : threshold;
    for (;;) {
        bool reached = false;
        while (i < l) {
            ++i;
            if (i >= l)
                break;
            if ((level > 0.0f && derivative[i] >= level) || (level <= 0.0f && derivative[i] <= level)) {
                reached = true;
                break;
            }
        }
        if (!reached)
            break;
        // The hit lies beyond the crossing, so walk back to the sign change and take the neighbour
        // closer to zero. For derivatives 3, 1, -2, -4 and level -1.5 the hit is -2, and the
        // sample with 1 is recorded.
        int j = i;
        while (j > 1 && derivative[j - 1] * derivative[j] > 0.0f)
            --j;
        const int crossing = std::fabs(derivative[j]) < std::fabs(derivative[j - 1]) ? j : j - 1;
        found.push_back(crossing);
        if (found.size() == 8) {
            *status = 3;
            *crossings = 8;
            return;
        }
        level = -level;
    }

    if (found.empty()) {
        *crossings = 0;
        *status = 4;
        return;
    }
    const std::size_t n = found.size();
    // A last crossing more than a quarter second after the one before it is dropped; at 500 Hz
    // that is a gap above 125 samples.
    if (n > 1 && found[n - 1] - found[n - 2] > sampleRate / 4.0)
        found.pop_back();
    *crossings = static_cast<int>(found.size());

    if (found.size() >= 5 && found[4] < steep) {
        *status = 5;
        return;
    }

    // Alternating levels make the first and third crossings turn the same way, so either can be
    // the peak. With crossings 100, 130, 150 and the dominant extremum at 170, also the steepest
    // slope, the third wins, being 20 samples away instead of 70.
    int peak = found[0];
    if (found.size() >= 3 && found[2] < steep
        && std::abs(found[2] - dominantPos) < std::abs(found[0] - dominantPos))
        peak = found[2];

    // Onset: backwards from 20 ms before the peak, at most 150 ms and never into the first
    // 40 ms after the QRS end.
    const int onsetFrom = peak - RoundUpToInt(0.02 * f);
    const int onsetTo = std::max(peak - RoundUpToInt(0.15 * f), RoundUpToInt(start + 0.04 * f));
    int onset = onsetTo;
    if (onsetFrom >= onsetTo) {
        if (onsetFrom >= count) {
            *status = 6;
            return;
        }
        // Remembers the flattest sample so far, which becomes the onset when none falls below the
        // threshold.
        int smallest = -1;
        onset = -1;
        for (int k = onsetFrom; k >= onsetTo; --k) {
            if (std::fabs(derivative[k]) < threshold) {
                onset = k;
                break;
            }
            if (smallest < 0 || std::fabs(derivative[k]) < std::fabs(derivative[smallest]))
                smallest = k;
        }
        if (onset < 0)
            onset = smallest;
    }

    // Modes other than 0 and 1 run no end search and report the end equal to the onset.
    int end = onset;
    if (mode == 0) {
        const int endFrom = peak + RoundUpToInt(0.06 * f);
        const int endTo = peak + RoundUpToInt(0.2 * f);
        end = endTo;
        int smallest = -1;
        bool below = false;
        for (int k = endFrom; k <= endTo; ++k) {
            // Checked inside the loop, so a range that runs past the signal fails only if no
            // sample before that point falls below the threshold.
            if (k >= count) {
                *status = 6;
                return;
            }
            if (std::fabs(derivative[k]) < threshold) {
                end = k;
                below = true;
                break;
            }
            if (smallest < 0 || std::fabs(derivative[k]) < std::fabs(derivative[smallest]))
                smallest = k;
        }
        if (!below && smallest >= 0)
            end = smallest;
    } else if (mode == 1) {
        // Tangent at the steepest slope down to the baseline.
        if (steep + 1 >= count) {
            *status = 6;
            return;
        }
        // With 200 at the steepest sample, 190 at the next and a baseline of 50, step is -10 and
        // offset 15.05, which puts the end 15 samples later.
        const double step = static_cast<double>(signal[steep + 1]) - signal[steep];
        const double offset = (baseline - static_cast<double>(signal[steep])) / step + 0.05;
        // A flat step makes the quotient infinite or undefined; this test also keeps the
        // conversion to int within range.
        if (!std::isfinite(offset) || std::fabs(offset) > 1e9) {
            *status = 6;
            return;
        }
        end = steep + static_cast<int>(offset);
    }

    *tOnset = onset;
    *tPeak = peak;
    *steepest = steep;
    *tEnd = end;
}

bool polint(const float* xa, const float* ya, int n, float x, float* y, float* dy)
{
    if (n < 1)
        return false;
    // One extra element lets the tables use the same 1-based indices as the inputs; element 0
    // stays unused.
    std::vector<float> c(n + 1), d(n + 1);
    int ns = 1;
    float dif = std::fabs(x - xa[1]);
    for (int i = 1; i <= n; ++i) {
        const float dift = std::fabs(x - xa[i]);
        if (dift < dif) {
            ns = i;
            dif = dift;
        }
        c[i] = ya[i];
        d[i] = ya[i];
    }
    *y = ya[ns--];
    *dy = 0.0f;
    // Each pass combines neighbouring estimates into ones of the next higher degree. For points
    // (1,1), (2,4), (3,9) at x = 2.5 the result starts at 4 and gains 1.5 and 0.75 to reach 6.25;
    // dy keeps the last correction, 0.75, as an error estimate.
    for (int m = 1; m < n; ++m) {
        for (int i = 1; i <= n - m; ++i) {
            const float ho = xa[i] - x;
            const float hp = xa[i + m] - x;
            const float w = c[i + 1] - d[i];
            float den = ho - hp;
            if (den == 0.0f)
                return false;
            den = w / den;
            d[i] = hp * den;
            c[i] = ho * den;
        }
        // Take the correction that keeps the path through the table closest to x.
        *dy = 2 * ns < n - m ? c[ns + 1] : d[ns--];
        *y += *dy;
    }
    return true;
}

// Abscissas must be strictly increasing, as their differences are divisors. During elimination y2
// holds the factors of the system and u its right-hand side; y2 becomes the second derivatives
// only in the final backward pass.
void spline(const float* x, const float* y, int n, float yp1, float ypn, float* y2)
{
    if (n < 2) {
        if (n == 1)
            y2[0] = 0.0f;
        return;
    }
    std::vector<float> u(n);
    if (yp1 > 0.99e30f) {
        y2[0] = 0.0f;
        u[0] = 0.0f;
    } else {
        y2[0] = -0.5f;
        u[0] = (3.0f / (x[1] - x[0])) * ((y[1] - y[0]) / (x[1] - x[0]) - yp1);
    }
    // Forward elimination of the tridiagonal system.
    for (int i = 1; i < n - 1; ++i) {
        const float sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const float p = sig * y2[i - 1] + 2.0f;
        y2[i] = (sig - 1.0f) / p;
        float v = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0f * v / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    // Left at 0 for a natural end, they make the last second derivative 0. Points (0,0), (1,1),
    // (2,0) with both ends natural give 0, -3, 0.
    float qn = 0.0f, un = 0.0f;
    if (!(ypn > 0.99e30f)) {
        qn = 0.5f;
        un = (3.0f / (x[n - 1] - x[n - 2])) * (ypn - (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]));
    }
    y2[n - 1] = (un - qn * u[n - 2]) / (qn * y2[n - 2] + 1.0f);
    // Back substitution.
    for (int k = n - 2; k >= 0; --k)
        y2[k] = y2[k] * y2[k + 1] + u[k];
}

bool splint(const float* xa, const float* ya, const float* y2a, int n, float x, float* y)
{
    if (n < 1)
        return false;
    // Bisection needs ascending abscissas. An x outside the table ends in the first or last
    // interval, whose cubic is then extended; a single point leaves lo equal to hi and yields
    // false.
    int lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int k = (hi + lo) >> 1;
        if (xa[k] > x)
            hi = k;
        else
            lo = k;
    }
    return splint(xa, ya, y2a, lo, hi, x, y);
}

bool splint(const float* xa, const float* ya, const float* y2a, int lo, int hi, float x, float* y)
{
    const float h = xa[hi] - xa[lo];
    if (h == 0.0f)
        return false;
    // a and b are the linear weights of the two ends, and the cubic terms vanish at both points so
    // the curve passes through them. For the second derivatives 0, -3, 0 above, x = 0.5 gives 0.5
    // + 0.1875 = 0.6875.
    const float a = (xa[hi] - x) / h;
    const float b = (x - xa[lo]) / h;
    *y = a * ya[lo] + b * ya[hi] + ((a * a * a - a) * y2a[lo] + (b * b * b - b) * y2a[hi]) * (h * h) / 6.0f;
    return true;
}

} // namespace ZEVO::SignalAnalysis
