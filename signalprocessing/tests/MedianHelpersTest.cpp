/*
 * Checks the beat-interval averages, the medians and the mirror test against small hand-made
 * inputs. The interval tests describe a rhythm by its sample distances and beat classes, and Beats
 * turns that into the list the functions take. Class 0 is the normal beat there, and 99999 is the
 * expected answer when no pair of normal neighbours exists.
 */
#include "signalprocessing/MedianHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

using namespace ZEVO::Median;

namespace {

// Sums the differences into absolute positions, so Beats(100, {400, 401}, ...) gives beats at 100,
// 500 and 901. There must be one more class than differences; at() throws if the list is too
// short.
BeatList Beats(std::uint32_t first, const std::vector<int>& differences, const std::vector<int>& classes)
{
    BeatList beats;
    std::uint32_t position = first;
    beats.emplace_back(position, classes.at(0));
    for (std::size_t i = 0; i < differences.size(); ++i) {
        position += differences[i];
        beats.emplace_back(position, classes.at(i + 1));
    }
    return beats;
}

} // namespace

TEST(ComputeRRGlobalMS, RoundsTheMeanToWholeSamplesAndSkipsPairsWithAbnormalBeats)
{
    // Mean 400.4 samples at 500 Hz: 400 samples, 800 ms.
    EXPECT_FLOAT_EQ(ComputeRRGlobalMS(500, Beats(100, {400, 400, 401, 401, 400}, {0, 0, 0, 0, 0, 0})), 800.0f);
    // Mean 400.5 rounds up to 401 samples.
    EXPECT_FLOAT_EQ(ComputeRRGlobalMS(500, Beats(100, {400, 401}, {0, 0, 0})), 802.0f);
    // The 100-sample premature interval and the pause after it are left out.
    EXPECT_FLOAT_EQ(ComputeRRGlobalMS(250, Beats(0, {250, 100, 400, 250}, {0, 0, 1, 0, 0})), 1000.0f);
    EXPECT_EQ(ComputeRRGlobalMS(500, Beats(100, {}, {0})), 99999.0f);
    EXPECT_EQ(ComputeRRGlobalMS(500, BeatList{}), 99999.0f);
    // Both intervals touch a beat of non-zero class, so nothing is left to average.
    EXPECT_EQ(ComputeRRGlobalMS(500, Beats(0, {400, 400}, {1, 2, -1})), 99999.0f);
    EXPECT_FLOAT_EQ(ComputeRRGlobalMS(360, std::vector<std::uint32_t>{0, 360, 720}), 1000.0f);
}

TEST(ComputeRRMedianSamples, TakesTheMedianOfNormalIntervals)
{
    EXPECT_FLOAT_EQ(ComputeRRMedianSamples(Beats(0, {400, 402, 404, 406}, {0, 0, 0, 0, 0})), 403.0f);
    EXPECT_FLOAT_EQ(ComputeRRMedianSamples(Beats(0, {410, 400, 420}, {0, 0, 0, 0})), 410.0f);
    EXPECT_EQ(ComputeRRMedianSamples(Beats(0, {400, 410}, {1, 1, 1})), 99999.0f);
}

TEST(MedianOf, TakesTheMiddleOrTheMeanOfTheTwoMiddleValues)
{
    const std::int32_t odd[] = {3, 1, 2};
    const std::int32_t even[] = {4, 1, 3, 2};
    EXPECT_EQ(MedianOfValues(3, odd), 2.0f);
    EXPECT_EQ(MedianOfValues(4, even), 2.5f);
    EXPECT_EQ(MedianOfValues(0, odd), 0.0f);
    EXPECT_EQ(odd[0], 3) << "the input is not sorted in place";

    const float floats[] = {0.5f, -1.0f, 2.0f, 0.25f};
    EXPECT_EQ(MedianOfFloats(4, floats), 0.375f);
    const double doubles[] = {9.0, 1.0, 5.0};
    EXPECT_EQ(MedianOfDoubles(3, doubles), 5.0f);

    // The two middle values are added without wrapping round.
    const std::uint32_t positions[] = {4000000000u, 4000000002u};
    // The sum 8000000002 exceeds 32 bits; wrapped, it would give a median near 1.85e9. The
    // expected literal is itself rounded to the nearest float.
    EXPECT_EQ(MedianOfPositions(2, positions), 4000000001.0f);
    const std::int32_t large[] = {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()};
    EXPECT_GT(MedianOfValues(2, large), 2.0e9f);
}

TEST(IsMirrorSymmetric, ComparesSamplesAroundTheMiddle)
{
    // With an even count the middle is index 2 of 4: in {9, 1, 5, 1} samples 1 and 3 match, and
    // the leading 9 has no partner.
    const struct {
        std::vector<short> x;
        bool symmetric;
    } cases[] = {
        {{1, 2, 3, 2, 1}, true}, {{1, 2, 3, 4, 5}, false}, {{7, 7, 7, 7, 7, 7}, true}, {{1, 2, 3}, true},
        {{}, true},              {{9, 1, 5, 1}, true},     {{9, 1, 5, 2}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsMirrorSymmetric(c.x), c.symmetric) << ::testing::PrintToString(c.x);
}
