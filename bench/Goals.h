#pragma once

// The goals a benchmark holds its figures to, printed after the run one line a goal: what it
// measures, its figure, the goal and "met" or "NOT MET".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace BenchGoals {

struct Goal {
    std::string what;
    double figure = 0.0;
    double most = 0.0; // the figure meets the goal when it is at most this
    std::string unit;  // after the figure and the goal: "x", " ms", " files/s"
    bool atLeast = false; // the figure meets the goal when it is at least `most` instead
};

inline std::vector<Goal>& Recorded()
{
    static std::vector<Goal> goals;
    return goals;
}

inline void Record(Goal goal)
{
    // A benchmark that runs again (a repetition) gives its latest figure.
    for (Goal& kept : Recorded()) {
        if (kept.what == goal.what) {
            kept = std::move(goal);
            return;
        }
    }
    Recorded().push_back(std::move(goal));
}

// A figure held to at most `most`.
inline void AtMost(const std::string& what, double figure, double most, const std::string& unit = "x")
{
    Record({what, figure, most, unit, false});
}

// A figure held to at least `least`.
inline void AtLeast(const std::string& what, double figure, double least, const std::string& unit)
{
    Record({what, figure, least, unit, true});
}

// Runs call once per pass of the state's loop and gives the mean wall-clock seconds of a pass, the
// time the benchmark's row shows.
template <class Call>
double SecondsPerIteration(benchmark::State& state, Call call)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
           / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}

inline bool Met(const Goal& goal)
{
    return goal.atLeast ? goal.figure >= goal.most : goal.figure <= goal.most;
}

inline void Print()
{
    if (Recorded().empty())
        return;
    std::printf("\nGoals:\n");
    for (const Goal& goal : Recorded())
        std::printf("  %-64s %10.3f%-3s goal %s %.3f%-3s %s\n", goal.what.c_str(), goal.figure, goal.unit.c_str(),
                    goal.atLeast ? ">=" : "<=", goal.most, goal.unit.c_str(), Met(goal) ? "met" : "NOT MET");
    std::fflush(stdout);
}

} // namespace BenchGoals

// BENCHMARK_MAIN, with the goals printed after the run.
#define BENCHMARK_MAIN_WITH_GOALS()                                                                                    \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        benchmark::Initialize(&argc, argv);                                                                            \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                                                        \
            return 1;                                                                                                  \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        benchmark::Shutdown();                                                                                         \
        BenchGoals::Print();                                                                                           \
        return 0;                                                                                                      \
    }                                                                                                                  \
    int main(int, char**)
