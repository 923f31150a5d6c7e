#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelDecoding.h"

#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ZEVO::Harnel;

TEST(HarnelDecoding, ParsesOnlyWholeFiniteNumbers)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"0.002", true, 0.002}, {"2E-3", true, 0.002}, {".002", true, 0.002}, {"-5", true, -5.0},
        {"+7", true, 7.0},      {"1.5e2", true, 150.0}, {"", false, 0},      {" 1", false, 0},
        {"1 ", false, 0},       {"12abc", false, 0},    {"inf", false, 0},   {"nan", false, 0},
        {"-", false, 0},        {"+", false, 0},        {"1e999", false, 0}, {"--1", false, 0},
    };
    for (const auto& c : cases) {
        double value = -1.0;
        EXPECT_EQ(ParseNumber(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
    EXPECT_THROW(ToNumber("x"), boost::bad_lexical_cast);
}

TEST(HarnelDecoding, IncrementGivesRateRoundedForShortFractions)
{
    struct Case {
        double seconds;
        const char* text;
        int rate;
    };
    const Case cases[] = {
        {0.002, "0.002", 500},
        {0.002, "2", 500},          // 2 ms: no fraction, no rounding
        {0.00133, "0.00133", 750},  // 752 rounded down to 750
        {0.0013, "0.0013", 770},    // 769 rounded up
        {0.001953125, "0.001953125", 512}, // long fraction: exact rate kept
        {0.002, "2E-3", 500},
        {0.002, ".002", 500},
        {0.004, "0.004", 250},
        {1.0 / 1000.0, "0.001", 1000},
        {0.00134, "0.00134", 745}, // 746 rounds down to 745
    };
    for (const auto& c : cases) {
        const auto rate = SampleRateFromIncrement(c.seconds, c.text);
        ASSERT_TRUE(rate.has_value()) << c.text;
        EXPECT_EQ(*rate, c.rate) << c.text;
    }
    // 2E-3 and .002 have one piece only and are not rounded: visible with a rate off a multiple of 5.
    EXPECT_EQ(*SampleRateFromIncrement(0.00133, ".00133"), 752);
}

TEST(HarnelDecoding, IncrementOfZeroOrBelowIsRefused)
{
    for (double seconds : {0.0, -0.002, std::nan(""), double(INFINITY), 1e-300})
        EXPECT_FALSE(SampleRateFromIncrement(seconds, "0").has_value()) << seconds;
}

TEST(HarnelDecoding, ScaleGivesResolutionAndFactor)
{
    struct Case {
        double mv;
        std::uint32_t resolution;
        double factor;
    };
    const Case cases[] = {
        {0.001, 1000, 1},  {0.005, 200, 1},  {0.0025, 400, 1}, {0.003, 333, 1},
        {0.0005, 200, 10}, // 0.5 uV
        {0.00001, 1000, 100}, {1.0, 1, 1}, {5.0, 0, 1},
    };
    for (const auto& c : cases) {
        const auto decoding = DecodeScale(c.mv);
        ASSERT_TRUE(decoding.has_value()) << c.mv;
        EXPECT_EQ(decoding->resolution, c.resolution) << c.mv;
        EXPECT_DOUBLE_EQ(decoding->factor, c.factor) << c.mv;
    }
    for (double mv : {0.0, -0.005, std::nan(""), -double(INFINITY), double(INFINITY)})
        EXPECT_FALSE(DecodeScale(mv).has_value()) << mv;
}

TEST(HarnelDecoding, DigitsBecomeSamples)
{
    const std::int16_t marker = -32768;
    std::vector<std::int16_t> samples;
    std::vector<std::string> bad;
    const auto report = AppendDigits("10 -5\t\\NA\n7\r\n 1 x 2 2.9 -2.9", 1.0, marker, samples,
                                     [&](const std::string& piece) { bad.push_back(piece); });
    EXPECT_EQ(samples, (std::vector<std::int16_t>{10, -5, marker, 7, 1, marker, 2, 2, -2}));
    EXPECT_EQ(bad, std::vector<std::string>{"x"});
    EXPECT_EQ(report.samples, 9u);
    EXPECT_EQ(report.missing, 1u);
    EXPECT_EQ(report.unreadable, 1u);
    EXPECT_EQ(report.clamped, 0u);
}

TEST(HarnelDecoding, FactorDividesAndRoundsDigits)
{
    std::vector<std::int16_t> samples;
    AppendDigits("15 -15 4 -4 6", 10.0, -32768, samples, {});
    // 15/10 + 0.5 = 2.0 -> 2; -15/10 + 0.5 = -1.0 -> -1; 0.9 -> 0; 0.1 -> 0; 1.1 -> 1
    EXPECT_EQ(samples, (std::vector<std::int16_t>{2, -1, 0, 0, 1}));
}

TEST(HarnelDecoding, DigitsOutsideSixteenBitsAreClampedNeverWrappedOrMissing)
{
    std::vector<std::int16_t> samples;
    const auto report = AppendDigits("32767 32768 -32767 -32768 -40000 70000 1e12 -1e12", 1.0, -32768, samples, {});
    EXPECT_EQ(samples, (std::vector<std::int16_t>{32767, 32767, -32767, -32767, -32767, 32767, 32767, -32767}));
    EXPECT_EQ(report.clamped, 6u);
    EXPECT_EQ(report.missing, 0u);
}

// A piece that is no number keeps its place as a missing sample; a number too large even for a
// double is clamped like any other, one too small is 0.
TEST(HarnelDecoding, UnreadableAndHugeDigitsKeepTheirPlaces)
{
    const std::int16_t marker = -32768;
    const std::string huge(400, '9');
    std::vector<std::int16_t> samples;
    std::vector<std::string> bad;
    const auto report = AppendDigits("1 abc 2 1e999 -1e999 " + huge + " -" + huge + " 1e-999 nan inf 3", 1.0, marker,
                                     samples, [&](const std::string& piece) { bad.push_back(piece); });
    EXPECT_EQ(samples, (std::vector<std::int16_t>{1, marker, 2, 32767, -32767, 32767, -32767, 0, marker, marker, 3}));
    EXPECT_EQ(bad, (std::vector<std::string>{"abc", "nan", "inf"}));
    EXPECT_EQ(report.clamped, 4u);
    EXPECT_EQ(report.unreadable, 3u);
    samples.clear();
    AppendDigits("1e999 -1e999", 10.0, marker, samples, {});
    EXPECT_EQ(samples, (std::vector<std::int16_t>{32767, -32767})) << "with a factor alike";
}

TEST(HarnelDecoding, StartOffsetIsRangeChecked)
{
    EXPECT_EQ(StartOffsetInSamples(500, 0.0), 0);
    EXPECT_EQ(StartOffsetInSamples(500, 1.5), 750);
    EXPECT_EQ(StartOffsetInSamples(500, -0.0031), -1);
    EXPECT_EQ(StartOffsetInSamples(500, 4294968.0), std::nullopt);
    EXPECT_EQ(StartOffsetInSamples(500, -1e300), std::nullopt);
    EXPECT_EQ(StartOffsetInSamples(500, std::nan("")), std::nullopt);
}

TEST(HarnelDecoding, RRFromHeartRate)
{
    EXPECT_FLOAT_EQ(*RRFromHeartRate(75.0), 800.0f);
    EXPECT_NEAR(*RRFromHeartRate(72.0), 833.333f, 0.001f);
    EXPECT_FLOAT_EQ(*RRFromHeartRate(60.9), 1000.0f) << "the rate is truncated first";
    EXPECT_FALSE(RRFromHeartRate(0.0));
    EXPECT_FALSE(RRFromHeartRate(0.7)) << "truncates to 0";
    EXPECT_FALSE(RRFromHeartRate(-60.0));
    EXPECT_FALSE(RRFromHeartRate(std::nan("")));
}
