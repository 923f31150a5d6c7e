/*
 * Measures the coefficient design, the zero-phase low-pass and the notch filter by what they do to
 * sines, a ramp, a constant and a recording with mains noise. LowPass runs butter before filter,
 * which needs the coefficients butter writes, and Amplitude then reads how much of one frequency
 * is left. The notch tests call NotchFilter directly with the rate and the mains frequency, and
 * also check which orders it refuses.
 */
#include "signalprocessing/Filters.h"

#include "signalprocessing/tests/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <vector>

using namespace ZEVO::SignalAnalysis;

namespace {

// Amplitude of the component at hz over x[from, to).
template <class T>
double Amplitude(const std::vector<T>& x, double hz, double rate, int from, int to)
{
    // One Fourier term at hz: a sine of peak A sums to A times half the window length, hence the
    // factor 2 below. That is exact over whole periods, and the window must not be empty.
    std::complex<double> sum = 0;
    for (int i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * std::polar(1.0, -2 * M_PI * hz * i / rate);
    return 2 * std::abs(sum) / (to - from);
}

struct Filtered {
    std::vector<float> y, d, e;
};

Filtered LowPass(const std::vector<int>& x, int rate, float cutoff)
{
    double a[4], b[4];
    butter(rate, a, b, cutoff);
    // filter writes through raw pointers and cannot grow a vector, so the three outputs get the
    // input's length beforehand.
    Filtered f{std::vector<float>(x.size()), std::vector<float>(x.size()), std::vector<float>(x.size())};
    filter(x.data(), f.y.data(), f.d.data(), f.e.data(), static_cast<int>(x.size()), rate, a, b);
    return f;
}

} // namespace

TEST(Butter, DesignsTheTwentyHertzLowPassAtFiveHundredHertz)
{
    double a[4], b[4];
    butter(500, a, b, 20.0f);
    EXPECT_NEAR(a[0], 3.3461, 1e-4);
    EXPECT_NEAR(a[1], -4.2436, 1e-4);
    EXPECT_NEAR(a[2], 2.4132, 1e-4);
    EXPECT_NEAR(a[3], -0.5185, 1e-4);
    EXPECT_NEAR(b[3], -0.2322, 1e-4);
    // A constant passes unchanged when the input weights, scaled by b[3], and the feedback weights
    // a add up to 1. The a values above sum to 0.9972, so the b part supplies the missing 0.0028.
    EXPECT_NEAR(b[3] * (b[0] + b[1] + b[2]) + a[0] + a[1] + a[2] + a[3], 1.0, 1e-12) << "DC gain 1";
}

TEST(Filter, PassesLowAndStopsHighFrequenciesWithoutPhaseShift)
{
    // Zero phase: the gain is the square of the single pass, 0.5 at the cut-off.
    const struct {
        int rate;
        double hz, gainLow, gainHigh;
    } cases[] = {
        {500, 2, 0.98, 1.01},     {500, 5, 0.97, 1.01},       {500, 20, 0.40, 0.60},
        {500, 50, 0.0, 0.01},     {500, 60, 0.0, 0.005},      {1000, 20, 0.40, 0.60},
        {360, 60, 0.0, 0.005},    {250, 10, 0.95, 1.01},
    };
    for (const auto& c : cases) {
        const int n = 10 * c.rate;
        const std::vector<int> x = Sine<int>(n, c.hz, c.rate, 1000);
        const Filtered f = LowPass(x, c.rate, 20.0f);
        // The first and last second are left out to keep edge effects away from the gain. At 500
        // Hz the window is samples 500 to 4499, 8 s, which holds 16 whole periods of 2 Hz.
        const double gain = Amplitude(f.y, c.hz, c.rate, c.rate, n - c.rate) / 1000.0;
        EXPECT_GE(gain, c.gainLow) << c.hz << " Hz at " << c.rate;
        EXPECT_LE(gain, c.gainHigh) << c.hz << " Hz at " << c.rate;
        // A shift of one sample at 500 Hz would move a 2 Hz sine by up to 25.1 units and a 5 Hz
        // one by 63, both over the limit of 25. At higher frequencies the loss of gain alone could
        // exceed it.
        if (c.hz <= 5) {
            // No shift: the output's zero crossings stay where the input's are.
            int worst = 0;
            for (int k = c.rate; k < n - c.rate; ++k)
                worst = std::max(worst, std::abs(static_cast<int>(std::lround(f.y[k])) - x[k]));
            EXPECT_LT(worst, 25) << c.hz;
        }
    }
}

TEST(Filter, GivesTheDerivativePerMillisecondAndTheCurveLength)
{
    std::vector<int> ramp(600);
    for (int k = 0; k < 600; ++k)
        ramp[k] = 10 * k; // 10 units per sample: 5 per ms at 500 Hz
    const Filtered f = LowPass(ramp, 500, 20.0f);
    // Away from the edge blocks, whose means bend the ramp.
    for (int k = 200; k < 400; ++k) {
        ASSERT_NEAR(f.d[k], 5.0f, 0.01f) << k;
        ASSERT_NEAR(f.e[k], 40.0f, 0.1f) << k;
    }
    EXPECT_EQ(f.d[0], 0.0f);
    EXPECT_EQ(f.d[599], 0.0f);
    EXPECT_EQ(f.e[3], 0.0f);
    EXPECT_EQ(f.e[596], 0.0f);

    const Filtered flat = LowPass(std::vector<int>(100, -321), 500, 20.0f);
    for (int k = 0; k < 100; ++k) {
        ASSERT_FLOAT_EQ(flat.y[k], -321.0f);
        ASSERT_EQ(flat.d[k], 0.0f);
        ASSERT_EQ(flat.e[k], 0.0f);
    }
    // Very short inputs must also come back as the constant. For length 0 the loop checks nothing,
    // and the call just has to return.
    for (int n : {0, 1, 3, 4, 5, 8}) {
        const std::vector<int> x(n, 7);
        const Filtered f2 = LowPass(x, 500, 20.0f);
        for (int k = 0; k < n; ++k)
            EXPECT_FLOAT_EQ(f2.y[k], 7.0f) << n;
    }
}

TEST(NotchFilter, CancelsMainsInterferenceAndKeepsTheRest)
{
    // 50 Hz of 100 units on a slow 1 Hz wave at 500 Hz.
    const int n = 5000;
    std::vector<short> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<short>(std::lround(100 * std::sin(2 * M_PI * 50 * i / 500.0)
                                              + 300 * std::sin(2 * M_PI * 1 * i / 500.0)));
    std::vector<float> out(n);
    NotchFilter(x.data(), out.data(), 10, n, 500, 50);
    // Measured over the second half, 5 s, so that the adaptation has settled and both sines fill
    // whole periods.
    EXPECT_LT(Amplitude(out, 50, 500, 2500, 5000), 3.0);
    // The canceller's step of 0.2 widens its notch: far from it the gain is 1 / (1 - 0.2).
    EXPECT_NEAR(Amplitude(out, 1, 500, 2500, 5000), 300.0 * 1.25, 5.0);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(out[i], std::trunc(out[i]));

    // The real recording carries 60 Hz mains noise.
    const std::vector<short> real = LoadMitdbExcerpt();
    std::vector<float> clean(real.size());
    NotchFilter(real.data(), clean.data(), 10, static_cast<int>(real.size()), 360, 60);
    // From 10 s to 100 s at 360 Hz. Amplitude does not check bounds, so the excerpt must hold at
    // least 36000 samples.
    const int from = 3600, to = 3600 * 10;
    EXPECT_LT(Amplitude(clean, 60, 360, from, to), Amplitude(real, 60, 360, from, to) / 3);
}

TEST(NotchFilter, HoldsItsOrderLimits)
{
    const std::vector<short> x(1000, 10);
    std::vector<float> out(1000, -1.0f);
    EXPECT_NO_THROW(NotchFilter(x.data(), out.data(), 49, 1000, 500, 50));
    EXPECT_NO_THROW(NotchFilter(x.data(), out.data(), 0, 1000, 500, 50));
    const struct {
        int order;
        const char* message;
    } cases[] = {{50, "Notch Filter Order requested must be lower than 50"},
                 {1000, "Notch Filter Order requested must be lower than 50"},
                 {-1, "Problems running Notch filter"}};
    for (const auto& c : cases) {
        // The preset of -1 shows that a refused order leaves the output buffer unwritten.
        std::vector<float> untouched(1000, -1.0f);
        try {
            NotchFilter(x.data(), untouched.data(), c.order, 1000, 500, 50);
            ADD_FAILURE() << c.order;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(untouched, std::vector<float>(1000, -1.0f)) << c.order;
    }
}
