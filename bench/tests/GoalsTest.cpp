#include "bench/Goals.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Pairs of a work and its reference whose ratios are those given, the reference 10 ms each.
BenchGoals::Pairs PairsOfRatios(const std::vector<double>& ratios)
{
    BenchGoals::Pairs pairs;
    for (double ratio : ratios)
        pairs.Add(0.010 * ratio, 0.010);
    return pairs;
}

// The goal recorded last under what.
const BenchGoals::Goal& RecordedGoal(const std::string& what)
{
    for (const BenchGoals::Goal& goal : BenchGoals::Recorded())
        if (goal.what == what)
            return goal;
    throw std::runtime_error("no goal recorded as " + what);
}

TEST(BenchGoalsTest, ARatioGoalIsDecidedByTheMedianOfItsPairs)
{
    struct Case {
        const char* what;
        std::vector<double> ratios;
        double most;
        bool met;
        const char* verdict;
    };
    const Case cases[] = {
        // One pair slowed by a spell of other work moves the figure no further than its neighbour
        // (the sums of these pairs give 1.63x).
        {"one slowed pair", {1.40, 1.41, 1.39, 1.40, 1.42, 1.38, 3.00}, 1.5, true, "met (median of 7 pairs)"},
        {"most pairs above", {1.60, 1.61, 1.59, 1.40, 1.62, 1.38, 1.65}, 1.5, false, "NOT MET (median of 7 pairs)"},
        // Three pairs decide nothing, however well they meet the goal.
        {"three pairs", {1.0, 1.0, 1.0}, 1.5, false, "NOT MET (3 pairs; 7 decide)"},
        {"no pair", {}, 1.5, false, "NOT MET (0 pairs; 7 decide)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BenchGoals::RatioAtMost(c.what, PairsOfRatios(c.ratios), c.most);
        const BenchGoals::Goal& goal = RecordedGoal(c.what);
        EXPECT_EQ(BenchGoals::Met(goal), c.met);
        EXPECT_EQ(BenchGoals::Verdict(goal), c.verdict);
    }
}

TEST(BenchGoalsTest, ARatioHeldToAtLeastIsDecidedAlike)
{
    BenchGoals::RatioAtLeast("share, seven pairs", PairsOfRatios({0.6, 0.7, 0.1, 0.65, 0.62, 0.68, 0.7}), 0.4);
    EXPECT_TRUE(BenchGoals::Met(RecordedGoal("share, seven pairs")));
    BenchGoals::RatioAtLeast("share, two pairs", PairsOfRatios({0.6, 0.7}), 0.4);
    EXPECT_FALSE(BenchGoals::Met(RecordedGoal("share, two pairs")));
}

TEST(BenchGoalsTest, APairWhoseReferenceTookNoTimeIsLeftOut)
{
    BenchGoals::Pairs pairs = PairsOfRatios({1.2, 1.2, 1.2});
    pairs.Add(0.010, 0.0);
    EXPECT_DOUBLE_EQ(pairs.Ratio(), 1.2);
    EXPECT_EQ(pairs.Count(), 4u);
}

TEST(BenchGoalsTest, PairsAreCompletedUntilTheyDecideUnlessTheWorkFails)
{
    BenchGoals::Pairs pairs = PairsOfRatios({1.1, 1.2});
    int calls = 0;
    BenchGoals::CompletePairs(pairs, [&] {
        ++calls;
        pairs.Add(0.013, 0.010);
    });
    EXPECT_EQ(pairs.Count(), static_cast<std::size_t>(BenchGoals::MinimumPairs));
    EXPECT_EQ(calls, BenchGoals::MinimumPairs - 2);
    EXPECT_DOUBLE_EQ(pairs.Ratio(), 1.3);

    // A work that fails adds no pair: the completion ends instead of trying for ever.
    BenchGoals::Pairs failing = PairsOfRatios({1.1});
    calls = 0;
    BenchGoals::CompletePairs(failing, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    BenchGoals::RatioAtMost("a failing work", failing, 1.5);
    EXPECT_FALSE(BenchGoals::Met(RecordedGoal("a failing work")));
}

TEST(BenchGoalsTest, AFigureOfItsOwnKeepsItsVerdict)
{
    BenchGoals::AtMost("a frame", 12.0, 16.0, " ms");
    EXPECT_EQ(BenchGoals::Verdict(RecordedGoal("a frame")), "met");
    BenchGoals::AtMost("a frame too long", 17.0, 16.0, " ms");
    EXPECT_EQ(BenchGoals::Verdict(RecordedGoal("a frame too long")), "NOT MET");
}

} // namespace
