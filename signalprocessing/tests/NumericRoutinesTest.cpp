/*
 * Pins the numeric routines to independently known values: differentiation, QRS deviation search,
 * line fitting, baseline and T wave delineation, interpolation, correlation and the incomplete
 * beta function. Most routines return results through pointers or references, so many tests preset
 * those variables with recognisable values to show whether a call wrote them. Failure is signalled
 * in different ways: by untouched outputs, a status number, a false result or an exception. The
 * spline tests need two calls in order, since splint evaluates with the second derivatives that
 * spline has computed.
 */
#include "signalprocessing/NR.h"
#include "signalprocessing/NumericRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

using namespace ZEVO::SignalAnalysis;

// Reference values below were computed independently (exact rationals with Python's
// fractions, the incomplete beta and log gamma with mpmath at 40 digits).

TEST(Deriva, WeighsDistancesFromOneAndClampsIndexesToTheArray)
{
    // On the ramp y[2] is 0.2 * (30 - 10) = 4. The coefficient at index 0 belongs to distance 0,
    // where the difference is zero. At the left edge the missing neighbour is replaced by x[0],
    // which leaves 0.2 * (10 - 0) = 2.
    const int ramp[] = {0, 10, 20, 30, 40};
    const float c[] = {0.1f, 0.2f};
    float y[5];
    deriva(ramp, y, 5, 2, c);
    EXPECT_FLOAT_EQ(y[2], 4.0f) << "only the distance-1 term counts";
    EXPECT_FLOAT_EQ(y[0], 2.0f) << "x[max(0-1, 0)] is x[0]";
    EXPECT_FLOAT_EQ(y[4], 2.0f);

    // Three coefficients on a parabola: y[2] = 1*(x3-x1) + 2*(x4-x0) = (9-1) + 2*(16-0).
    const int parabola[] = {0, 1, 4, 9, 16};
    // The 100 would swamp the result if the distance-0 coefficient ever had an effect.
    const float c3[] = {100.0f, 1.0f, 2.0f};
    deriva(parabola, y, 5, 3, c3);
    EXPECT_FLOAT_EQ(y[2], 40.0f);
    EXPECT_FLOAT_EQ(y[0], 1.0f * (1 - 0) + 2.0f * (4 - 0));
}

TEST(Qrs, FindsTheDeviationOfEachModeEarliestFirst)
{
    //                  0  1  2   3  4   5  6   7  8
    const int x[] = {10, 12, 30, 10, -5, 30, 10, 9, 10};
    // A reference of 99999 asks qrs to derive it from the window ends, here (10 + 10) / 2 = 10.
    // Mode 0 reports the magnitude without its sign: against a reference of 30 the sample -5 gives
    // 35. If no sample deviates in the wanted direction, the amplitude is 0 and the position is
    // centre plus half width, as in 7 + 1 = 8.
    struct Case {
        const char* what;
        int centre, halfWidth, reference, mode;
        int amplitude, position;
    } cases[] = {
        {"mode 0: largest magnitude, earliest of equal ones", 4, 4, 99999, 0, 20, 2},
        {"mode 1: largest rise", 4, 4, 99999, 1, 20, 2},
        {"mode 2: deepest dip", 4, 4, 99999, 2, -15, 4},
        {"given reference", 4, 4, 30, 0, 35, 4},
        {"half width 0 examines nothing", 4, 0, 99999, 0, 0, 4},
        {"mode 1 below the reference only", 7, 1, 99999, 1, 0, 8},
        {"the window's last sample is not examined", 6, 2, 0, 1, 30, 5},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that qrs writes both outputs even when it finds no deviation.
        int amplitude = -1, position = -1;
        qrs(x, c.centre, c.halfWidth, &amplitude, &position, c.reference, c.mode);
        EXPECT_EQ(amplitude, c.amplitude) << c.what;
        EXPECT_EQ(position, c.position) << c.what;
    }

    int amplitude = 0, position = 0;
    qrs(x, 4, 4, &amplitude, &position);
    EXPECT_EQ(position, 2) << "the overload without mode searches magnitudes";
    const short s[] = {10, 12, 30, 10, -5, 30, 10, 9, 10};
    qrs(s, 4, 4, &amplitude, &position, 2);
    EXPECT_EQ(amplitude, -15);
    EXPECT_EQ(position, 4);
    // The reference of the window ends is truncated toward zero: (-3 + 0) / 2 = -1.
    const int odd[] = {-3, 0, 0};
    qrs(odd, 1, 1, &amplitude, &position, 1);
    // Against -1 the sample 0 rises by 1 and the sample -3 dips by 2. A reference rounded down to
    // -2 would give 2 and -1 instead.
    EXPECT_EQ(amplitude, 1);
    EXPECT_EQ(position, 1);
    qrs(odd, 1, 1, &amplitude, &position, 2);
    EXPECT_EQ(amplitude, -2);
    EXPECT_EQ(position, 0);
}

TEST(Regres, FitsALineAndLeavesOutputsForZeroVariance)
{
    const float x[] = {0, 1, 2, 3, 4, 5};
    const float y[] = {1.0f, 3.1f, 4.9f, 7.2f, 8.8f, 11.1f};
    float slope = 0, intercept = 0, r2 = 0;
    regres(&slope, &intercept, &r2, x, y, 6);
    EXPECT_NEAR(slope, 1.997142857142857, 1e-6);
    EXPECT_NEAR(intercept, 1.023809523809524, 1e-6);
    EXPECT_NEAR(r2, 0.9984523951432999, 1e-6);

    const double yd[] = {1.0, 3.1, 4.9, 7.2, 8.8, 11.1};
    double slopeD = 0;
    // This overload takes no abscissas and spaces the points one apart, so it must find the same
    // slope as the fit over 0 to 5 above.
    regres(&slopeD, yd, 6);
    EXPECT_NEAR(slopeD, 1.997142857142857, 1e-12);

    const float flat[] = {5, 5, 5, 5, 5, 5};
    // The values 7, 8 and 9 must survive the call. A caller that may pass constant data or a
    // single point has to preset the outputs, because nothing else reports that no line was
    // fitted.
    slope = 7, intercept = 8, r2 = 9;
    regres(&slope, &intercept, &r2, x, flat, 6);
    EXPECT_EQ(slope, 7);
    EXPECT_EQ(intercept, 8);
    EXPECT_EQ(r2, 9);
    regres(&slope, &intercept, &r2, x, y, 1);
    EXPECT_EQ(slope, 7) << "a single point has no variance";
    const double flatD[] = {2, 2, 2};
    slopeD = 3;
    regres(&slopeD, flatD, 3);
    EXPECT_EQ(slopeD, 3);
}

TEST(Basepoint, ChoosesTheFlattestWindowOrFallsBackSixtyMsBeforeTheOnset)
{
    // 500 Hz: 15-sample windows; the first ends 21 samples before the onset.
    std::vector<int> parabola(400);
    // The lowest point is at 250, so the value at any index is its squared distance from there and
    // identifies the chosen sample.
    for (int i = 0; i < 400; ++i)
        parabola[i] = (i - 250) * (i - 250);
    int position = -1;
    // With one candidate the position is 300 - 21 = 279. The return value is the signal at that
    // position, 29 squared, not a slope.
    EXPECT_EQ(basepoint(parabola.data(), nullptr, 300, 500, 1, &position), 29 * 29);
    EXPECT_EQ(position, 279);
    // Five candidates: the window nearest the parabola's bottom is the flattest.
    EXPECT_EQ(basepoint(parabola.data(), nullptr, 300, 500, 5, &position), 25 * 25);
    EXPECT_EQ(position, 275);

    std::vector<int> flat(400, 7);
    // The fallback is 60 ms, or 30 samples, before the onset at 300. The lone 9 marks exactly that
    // sample, so the returned value confirms the position.
    flat[270] = 9;
    EXPECT_EQ(basepoint(flat.data(), nullptr, 300, 500, 5, &position), 9) << "constant windows never qualify";
    EXPECT_EQ(position, 270);
    EXPECT_EQ(basepoint(parabola.data(), nullptr, 40, 500, 5, &position), 240 * 240) << "too close to the start";
    EXPECT_EQ(position, 10);
    // The fallback would be 20 - 30 = -10, so the onset itself is used and the value is (20 - 250)
    // squared.
    EXPECT_EQ(basepoint(parabola.data(), nullptr, 20, 500, 5, &position), 230 * 230);
    EXPECT_EQ(position, 20) << "60 ms before the onset lies before the signal";
}

namespace {

// A T wave as a Gaussian bump of amplitude 100 and width sigma = 20 samples at 500 Hz,
// centred 150 samples after a QRS end at 100, and its central difference.
struct TWave {
    static constexpr int Count = 1000;
    std::vector<float> signal = std::vector<float>(Count);
    std::vector<float> derivative = std::vector<float>(Count, 0.0f);
    TWave()
    {
        for (int i = 0; i < Count; ++i)
            signal[i] = static_cast<float>(100.0 * std::exp(-std::pow(i - 250.0, 2) / (2 * 20.0 * 20.0)));
        // A central difference needs both neighbours, so the first and last elements keep the zero
        // they were created with.
        for (int i = 1; i + 1 < Count; ++i)
            derivative[i] = (signal[i + 1] - signal[i - 1]) / 2;
    }
};

} // namespace

TEST(Qt, DelineatesAGaussianTWave)
{
    TWave t;
    // Minus one is no valid position, so any output still holding it was not written.
    int onset = -1, peak = -1, steepest = -1, end = -1, status = -1, crossings = -1;
    qt(t.signal.data(), t.derivative.data(), TWave::Count, 500, 100, 1000.0f, &onset, &peak, &steepest, &end, 10, 4,
       0, &status, 0, &crossings);
    ASSERT_EQ(status, 0);
    // The slope of a single bump changes sign once, at its top at sample 250.
    EXPECT_EQ(crossings, 1);
    EXPECT_NEAR(peak, 250, 1);
    EXPECT_EQ(steepest, 270) << "the derivative's minimum, one sigma after the peak";
    // The derivative of the bump falls below 15 % of its largest value about 2.6 sigma from
    // the centre.
    EXPECT_NEAR(onset, 198, 3);
    EXPECT_NEAR(end, 302, 3);
}

TEST(Qt, ReportsEachFailureByStatusAndKeepsThePositions)
{
    TWave t;
    struct Case {
        const char* what;
        int count, start;
        float rr;
        bool flat; // a derivative of zeros, else the magnitude of the T wave's
        int status;
    } cases[] = {
        {"window shorter than 0.1 s", 200, 100, 1000.0f, false, 1},
        {"no derivative extremum", 1000, 100, 1000.0f, true, 2},
        {"extrema of one sign", 1000, 100, 1000.0f, false, 2},
    };
    std::vector<float> zeros(TWave::Count, 0.0f);
    // Folding the falling slope upward leaves two extrema of the same sign, so no rise and fall
    // pair can be found. The change is made in place and also reaches the short-window case, which
    // must still report status 1, not 2.
    for (float& d : t.derivative)
        d = std::fabs(d);
    for (const Case& c : cases) {
        int onset = -1, peak = -1, steepest = -1, end = -1, status = -1, crossings = -1;
        qt(t.signal.data(), c.flat ? zeros.data() : t.derivative.data(), c.count, 500, c.start, c.rr, &onset, &peak,
           &steepest, &end, 10, 4, 0, &status, 0, &crossings);
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(onset, -1) << c.what;
        EXPECT_EQ(end, -1) << c.what;
    }
    // Seven zero crossings and more: an oscillating derivative.
    std::vector<float> wave(TWave::Count), slope(TWave::Count, 0.0f);
    // A period of 40 samples makes the derivative change sign every 20, far more often than a
    // single T wave would.
    for (int i = 0; i < TWave::Count; ++i)
        wave[i] = static_cast<float>(50.0 * std::sin(i * 2 * 3.14159265358979 / 40.0));
    for (int i = 1; i + 1 < TWave::Count; ++i)
        slope[i] = (wave[i + 1] - wave[i - 1]) / 2;
    int onset = -1, peak = -1, steepest = -1, end = -1, status = -1, crossings = -1;
    qt(wave.data(), slope.data(), TWave::Count, 500, 100, 1000.0f, &onset, &peak, &steepest, &end, 10, 4, 0,
       &status, 0, &crossings);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(crossings, 8);
    EXPECT_EQ(peak, -1);
}

TEST(Polint, InterpolatesThroughOneBasedPointsAndRefusesCoincidingAbscissas)
{
    // sin at five points (as floats); 1-based arrays.
    const float xa[] = {0, 0.5f, 1.25f, 2.0f, 3.5f, 4.0f};
    const float ya[] = {0, 0.4794255495071411f, 0.9489846229553223f, 0.9092974066734314f, -0.35078322887420654f,
                        -0.756802499294281f};
    // The expected values are those of the degree-4 polynomial through the points, not of the
    // sine: at 0.9 the sine is 0.7833. The abscissa 5.0 lies outside the points and shows that
    // extrapolation is accepted.
    const struct {
        float x;
        double y;
    } cases[] = {{0.9f, 0.7872932632948512}, {2.7f, 0.43930230767696743}, {3.9f, -0.691855507861571},
                 {5.0f, -0.4797854593821934}};
    for (const auto& c : cases) {
        float y = 0, dy = 0;
        ASSERT_TRUE(polint(xa, ya, 5, c.x, &y, &dy));
        EXPECT_NEAR(y, c.y, 2e-5) << c.x;
    }
    float y = 0, dy = 0;
    ASSERT_TRUE(polint(xa, ya, 5, 1.25f, &y, &dy));
    EXPECT_NEAR(y, ya[2], 1e-6) << "at a node the node's value";

    // Points 2 and 3 share the abscissa 2, which would make a divisor in the interpolation zero.
    // The false result replaces that division.
    const float same[] = {0, 1.0f, 2.0f, 2.0f};
    const float values[] = {0, 1.0f, 2.0f, 3.0f};
    EXPECT_FALSE(polint(same, values, 3, 1.5f, &y, &dy));
}

TEST(Spline, MatchesTheExactNaturalAndClampedSplines)
{
    // Unlike polint, spline and splint take ordinary arrays starting at index 0.
    const float x[] = {0, 1, 2.5f, 3, 4.5f};
    const float y[] = {1, 2, 0, -1, 3};
    const struct {
        const char* what;
        // These are the first derivatives at the two ends. A value of 1e30 requests a natural end
        // instead, whose second derivative is 0, as the first and last expected values of that
        // case show.
        float yp1, ypn;
        double second[5];
        double values[3]; // at 0.5, 2.0, 3.7
    } cases[] = {
        {"natural", 1e30f, 1e30f, {0.0, -2.5161290322580645, -0.946236559139785, 7.118279569892473, 0.0},
         {1.657258064516129, 1.077658303464755, -0.15203823178016673}},
        {"clamped", 1.0f, -2.0f,
         {1.2734082397003745, -2.546816479400749, -1.692883895131086, 13.183520599250937, -15.925093632958802},
         {1.5795880149812733, 1.184769038701623, 1.159926758218894}},
    };
    for (const auto& c : cases) {
        float y2[5];
        spline(x, y, 5, c.yp1, c.ypn, y2);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(y2[i], c.second[i], 2e-5) << c.what << " " << i;
        const float at[] = {0.5f, 2.0f, 3.7f};
        for (int i = 0; i < 3; ++i) {
            float v = 0;
            // For the natural spline at 0.5 the straight line gives 1.5. The curvature adds (0.125
            // - 0.5) * -2.51613 / 6 = 0.15726, which makes 1.65726.
            ASSERT_TRUE(splint(x, y, y2, 5, at[i], &v));
            EXPECT_NEAR(v, c.values[i], 2e-5) << c.what << " at " << at[i];
        }
    }
}

TEST(Splint, RefusesEqualBracketingAbscissasAndLeavesTheValue)
{
    const float x[] = {0, 1, 1};
    const float y[] = {0, 1, 2};
    const float y2[] = {0, 0, 0};
    float v = 42;
    // Bisection for 1.0 ends on the bracket of indexes 1 and 2, both at 1.
    EXPECT_FALSE(splint(x, y, y2, 3, 1.0f, &v));
    EXPECT_EQ(v, 42);
    // The equal abscissas matter only when they form the bracket. Here the bracket is 0 to 1, and
    // zero second derivatives reduce the spline to a straight line.
    EXPECT_TRUE(splint(x, y, y2, 3, 0.5f, &v));
    EXPECT_FLOAT_EQ(v, 0.5f);
}

TEST(Pearsn, GivesRSignificanceAndFisherZ)
{
    const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const struct {
        std::vector<double> y;
        double r, prob, z;
    } cases[] = {
        {{2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8, 16.1, 18.0, 20.2}, 0.99966978836033102, 5.1996662290768615e-14,
         4.3543794189239258},
        {{3, 1, 4, 1, 5, 9, 2, 6, 5, 3}, 0.33432539901899487, 0.34507104773311195, 0.34769008000176691},
    };
    for (const auto& c : cases) {
        double r = 0, prob = 0, z = 0;
        NR::pearsn(NR::NRVec<double>(x.data(), 10), NR::NRVec<double>(c.y.data(), 10), r, prob, z);
        EXPECT_NEAR(r, c.r, 1e-13);
        // The tolerance scales with the expected value. For the first case, near 5e-14, a fixed
        // tolerance such as 1e-10 would accept even zero.
        EXPECT_NEAR(prob, c.prob, c.prob * 1e-8);
        // Fisher's z is half the logarithm of (1 + r) / (1 - r): for r = 0.33433 that is half of
        // ln 2.00448, or 0.34769.
        EXPECT_NEAR(z, c.z, 1e-10);
    }
    double r = 0, prob = 0, z = 0;
    // Correlating the data with itself gives r = 1, where 1 - r vanishes and the plain formula for
    // z would divide by zero.
    NR::pearsn(NR::NRVec<double>(x.data(), 10), NR::NRVec<double>(x.data(), 10), r, prob, z);
    EXPECT_NEAR(r, 1.0, 1e-15);
    EXPECT_TRUE(std::isfinite(z)) << "TINY keeps Fisher's z finite";
    EXPECT_GT(z, 20.0);
    EXPECT_NEAR(prob, 0.0, 1e-30);
}

TEST(Betai, MatchesTheIncompleteBetaFunctionAndReportsItsErrors)
{
    // The first value can be checked by hand: it is the chance of at least 2 successes in 4 trials
    // at 0.4, or 1 - 0.1296 - 0.3456 = 0.5248. The arguments 0 and 1 are the ends of the allowed
    // range, where a logarithm of x or 1 - x would be infinite.
    const struct {
        double a, b, x, value;
    } cases[] = {
        {2, 3, 0.4, 0.52480000000000004},
        {0.5, 0.5, 0.9, 0.79516723530086657},
        {5, 0.5, 0.7, 0.065262246168908149},
        {10, 20, 0.3, 0.36400408107194423},
        {3, 4, 0.0, 0.0},
        {3, 4, 1.0, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(NR::betai(c.a, c.b, c.x), c.value, 1e-9) << c.a << " " << c.b << " " << c.x;
    // gammln returns the logarithm of the gamma function, so 10 gives ln(9!) = ln 362880 =
    // 12.8018.
    const struct {
        double x, value;
    } gammas[] = {{0.5, 0.57236494292470009}, {1, 0.0}, {3.5, 1.2009736023470742}, {10, 12.80182748008147},
                  {100.25, 360.28455963776423}};
    for (const auto& g : gammas)
        EXPECT_NEAR(NR::gammln(g.x), g.value, 1e-9) << g.x;

    for (double bad : {-0.1, 1.5}) {
        // The exception is caught by hand because its text is checked too; ADD_FAILURE is reached
        // only if nothing was thrown.
        try {
            NR::betai(2, 3, bad);
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Bad x in routine betai");
        }
    }
    try {
        // The argument lies close to a / (a + b) = 0.5, where the continued fraction converges
        // slowly for large parameters.
        NR::betai(1e5, 1e5, 0.4999);
        ADD_FAILURE() << "the fraction needs far more than 100 steps here";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "a or b too big, or MAXIT too small in betacf");
    }
}
