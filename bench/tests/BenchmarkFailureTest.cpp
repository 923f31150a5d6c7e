#include "bench/PoolOpen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Runs the one benchmark registered under name as a benchmark program runs its own; what
// BenchGoals::RunBenchmarks gives.
int RunOnly(const std::string& name)
{
    std::string program = "bench", filter = "--benchmark_filter=^" + name + "(/|$)";
    std::vector<char*> arguments = {program.data(), filter.data(), nullptr};
    return BenchGoals::RunBenchmarks(2, arguments.data());
}

} // namespace

// A benchmark whose file the pool refuses (here: no reader takes it) says which file and why, and
// the program ends with 1 instead of aborting on the pool's exception.
TEST(BenchmarkFailure, AnOpenThatThePoolRefusesFailsTheRunNamingTheFile)
{
    const std::string path = (PoolOpen::ScratchFolder("benchsupport_failure_tests") / "no_recording.xml").string();
    std::ofstream(path, std::ios::binary) << "<?xml version=\"1.0\"?><note>no recording</note>\n";
    benchmark::RegisterBenchmark("OpenARefusedFile", [path](benchmark::State& state) {
        PoolOpen::OpenGoals goals;
        goals.name = "gone";
        goals.xBareSax2 = 1.5;
        goals.peakXSamples = 1.3;
        PoolOpen::OpenThroughPool(state, path, {}, goals);
    })->Iterations(1);
    BenchGoals::Failures().clear();
    EXPECT_EQ(RunOnly("OpenARefusedFile"), 1);
    ASSERT_EQ(BenchGoals::Failures().size(), 1u);
    const std::string& failure = BenchGoals::Failures().front();
    EXPECT_EQ(failure.rfind("OpenARefusedFile", 0), 0u) << failure;
    EXPECT_NE(failure.find("cannot open " + path + ": "), std::string::npos) << failure;
    EXPECT_NE(failure.find("Unsupported file"), std::string::npos) << failure;
}

TEST(BenchmarkFailure, ARunThatSucceedsEndsWithZero)
{
    benchmark::RegisterBenchmark("DoNothing", [](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(state.iterations());
    })->Iterations(1);
    BenchGoals::Failures().clear();
    EXPECT_EQ(RunOnly("DoNothing"), 0);
    EXPECT_TRUE(BenchGoals::Failures().empty());
}

// An exception that no benchmark catches ends the program with 1 and its text, not an abort.
TEST(BenchmarkFailureDeathTest, AnExceptionLeavingABenchmarkEndsTheProgramWithOne)
{
    benchmark::RegisterBenchmark("Throw", [](benchmark::State& state) {
        for (auto _ : state)
            throw std::runtime_error("cannot open /nowhere: refused");
    })->Iterations(1);
    // As in a benchmark program's main, nothing above the run catches it.
    const auto uncaught = []() noexcept { RunOnly("Throw"); };
    EXPECT_EXIT(uncaught(), testing::ExitedWithCode(1), "The benchmark stopped: cannot open /nowhere: refused");
}
