#include "bench/VectorRoadLimit.h"

#include <gtest/gtest.h>

#include <cstdlib>

using ZEVO::Core::VectorUnits;

// A benchmark told to run as on a processor with SSSE3 and no more takes no wider road than that,
// in its own process (a death test's child, where the limit lasts until it ends).
TEST(BenchVectorRoadDeathTest, TheRoadNamedIsTheWidestTaken)
{
    if (!VectorUnits::OfProcessor().shuffles)
        GTEST_SKIP() << "this processor lacks the units of the ssse3 road";
    EXPECT_EXIT(
        {
            setenv(BenchVectorRoad::Variable, "ssse3", 1);
            const bool limited = BenchVectorRoad::LimitFromEnvironment();
            const VectorUnits& units = VectorUnits::OfProcessor();
            std::exit(limited && units.sse2 && units.shuffles && !units.avx2 && !units.avx512f && !units.x86_64_v4 ? 0 : 2);
        },
        testing::ExitedWithCode(0), "Vector roads up to ssse3 \\(BENCH_VECTOR_ROAD\\)");
}

// A name that is no road ends the program with 1 and lists the roads: its figures would not be
// those asked for.
TEST(BenchVectorRoadDeathTest, ANameThatIsNoRoadEndsTheProgramWithOne)
{
    EXPECT_EXIT(
        {
            setenv(BenchVectorRoad::Variable, "avx3", 1);
            BenchVectorRoad::LimitFromEnvironment();
            std::exit(0);
        },
        testing::ExitedWithCode(1),
        "BENCH_VECTOR_ROAD=avx3 names no vector road; the roads: plain, sse2, ssse3, avx2, avx512f, x86_64_v4");
}

// Without the variable nothing is limited.
TEST(BenchVectorRoad, WithoutTheVariableEveryRoadStays)
{
    ASSERT_EQ(std::getenv(BenchVectorRoad::Variable), nullptr);
    EXPECT_FALSE(BenchVectorRoad::LimitFromEnvironment());
}
