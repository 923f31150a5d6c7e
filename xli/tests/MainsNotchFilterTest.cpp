#include "xli/MainsNotchFilter.h"
#include "xli/Mirtel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979;

std::vector<int16_t> Sine(double hz, double amplitude, int rate, std::size_t n, double offset = 0)
{
    std::vector<int16_t> out(n);
    for (std::size_t k = 0; k < n; ++k)
        out[k] = static_cast<int16_t>(std::lround(offset + amplitude * std::sin(2 * Pi * hz * k / rate)));
    return out;
}

// Amplitude of one frequency in the second half of a signal (after the filter has settled).
double Amplitude(const std::vector<int16_t>& s, double hz, int rate)
{
    double re = 0, im = 0;
    const std::size_t from = s.size() / 2;
    for (std::size_t k = from; k < s.size(); ++k) {
        re += s[k] * std::cos(2 * Pi * hz * k / rate);
        im += s[k] * std::sin(2 * Pi * hz * k / rate);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(s.size() - from);
}

TEST(MainsNotchFilter, SetUpGivesTheStageCoefficients)
{
    struct Case {
        int mains, rate;
        int first, third;
    };
    for (const Case& c : {Case{50, 500, 1657, -633}, Case{60, 500, 1493, -1305}}) {
        MainsNotchFilter filter;
        filter.Init(c.mains, c.rate);
        EXPECT_EQ(filter.GetStage(0).harmonic, 1);
        EXPECT_EQ(filter.GetStage(0).coefficient, c.first) << c.mains;
        EXPECT_EQ(filter.GetStage(1).harmonic, 3);
        EXPECT_EQ(filter.GetStage(1).coefficient, c.third) << c.mains;
        for (int k = 2; k < MainsNotchFilter::StageCount; ++k)
            EXPECT_EQ(filter.GetStage(k).harmonic, 0);
    }
}

TEST(MainsNotchFilter, LeavesSamplesAloneWithoutMainsOrRateAndKeepsSilenceSilent)
{
    const std::vector<int16_t> signal = Sine(60, 300, 500, 1000, 20);
    for (auto [mains, rate] : {std::pair{0, 500}, std::pair{-50, 500}, std::pair{50, 0}}) {
        MainsNotchFilter filter;
        filter.Init(mains, rate);
        std::vector<int16_t> s = signal;
        filter.Apply(s.data(), static_cast<int>(s.size()));
        EXPECT_EQ(s, signal) << mains << " Hz at " << rate << " Hz";
    }
    // All-zero input: c x 0 takes the "else" branch (-512), which truncates to 0; y = 0 gives 0.
    MainsNotchFilter filter;
    filter.Init(50, 500);
    std::vector<int16_t> zeros(500, 0);
    filter.Apply(zeros.data(), static_cast<int>(zeros.size()));
    EXPECT_EQ(zeros, std::vector<int16_t>(500, 0));
}

TEST(MainsNotchFilter, RemovesMainsAndItsThirdHarmonicButKeepsTheEcgBand)
{
    for (int mains : {50, 60}) {
        const int rate = 500;
        const std::size_t n = 5500;
        std::vector<int16_t> s(n);
        // 0.5 mV of hum and 0.15 mV of its third harmonic (5 uV per unit) on a slow 1.5 mV wave.
        const auto hum = Sine(mains, 100, rate, n), harmonic = Sine(3 * mains, 30, rate, n), ecg = Sine(5, 300, rate, n);
        for (std::size_t k = 0; k < n; ++k)
            s[k] = static_cast<int16_t>(hum[k] + harmonic[k] + ecg[k]);
        MainsNotchFilter filter;
        filter.Init(mains, rate);
        filter.Apply(s.data(), static_cast<int>(n));
        EXPECT_LT(Amplitude(s, mains, rate), 10) << mains;
        EXPECT_LT(Amplitude(s, 3 * mains, rate), 6) << mains;
        EXPECT_NEAR(Amplitude(s, 5, rate), 300, 15) << mains;
    }
}

TEST(MainsNotchFilter, EveryRunStartsFromRestAndTheExportsMatchTheClass)
{
    const std::vector<int16_t> signal = Sine(50, 500, 500, 2000, -40);
    MainsNotchFilter filter;
    filter.Init(50, 500);
    std::vector<int16_t> once = signal, again = signal;
    filter.Apply(once.data(), static_cast<int>(once.size()));
    filter.Apply(again.data(), static_cast<int>(again.size()));
    EXPECT_EQ(once, again);
    EXPECT_NE(once, signal);

    // Two threads set up the exported filter differently at the same time; each keeps its own.
    std::vector<int16_t> exported50 = signal, exported60 = signal;
    std::thread a([&] {
        for (int k = 0; k < 50; ++k) {
            PhilipsNotchFilterInit(50, 500);
            exported50 = signal;
            PhilipsNotchFilter(exported50.data(), static_cast<int>(exported50.size()));
        }
    });
    std::thread b([&] {
        for (int k = 0; k < 50; ++k) {
            PhilipsNotchFilterInit(60, 500);
            exported60 = signal;
            PhilipsNotchFilter(exported60.data(), static_cast<int>(exported60.size()));
        }
    });
    a.join();
    b.join();
    EXPECT_EQ(exported50, once);
    MainsNotchFilter sixty;
    sixty.Init(60, 500);
    std::vector<int16_t> expected60 = signal;
    sixty.Apply(expected60.data(), static_cast<int>(expected60.size()));
    EXPECT_EQ(exported60, expected60);
}

} // namespace
