#pragma once

// The goals a benchmark holds its figures to, printed after the run one line a goal: what it
// measures, its figure, the goal and "met" or "NOT MET".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace BenchGoals {

struct Goal {
    std::string what;
    double figure = 0.0;
    double most = 0.0; // the figure meets the goal when it is at most this
    std::string unit;  // after the figure and the goal: "x", " ms", " files/s"
    bool atLeast = false; // the figure meets the goal when it is at least `most` instead
    // A ratio's goal, whose figure is the median of pairs of the work and its reference: with
    // fewer than MinimumPairs pairs it is not decided, and not met.
    bool ratio = false;
    std::size_t pairs = 0;
};

// The fewest pairs of a work and its reference, run one after the other, that decide a ratio goal:
// on a shared machine one spell of other work moves a ratio of three pairs by more than the room
// a goal leaves (measured: 1.47 to 1.63x between runs of a goal of 1.5x), the median of seven
// pairs by a few hundredths.
inline constexpr int MinimumPairs = 7;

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

// Seconds of processor time of the calling thread (user and system): what a work and the reference
// it alternates with each cost, neither paying for the time the machine gives to others.
inline double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Seconds of processor time of the whole process, every thread of it: what a work costs that hands
// part of itself to threads of its own.
inline double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2.0;
}

// The seconds of a work and of the reference it is held to, taken pair by pair, the two of a pair
// one right after the other, so that both meet the machine's load alike.
class Pairs
{
public:
    void Add(double work, double reference)
    {
        m_work.push_back(work);
        m_reference.push_back(reference);
    }
    std::size_t Count() const { return m_work.size(); }
    bool Empty() const { return m_work.empty(); }
    const std::vector<double>& Work() const { return m_work; }
    const std::vector<double>& Reference() const { return m_reference; }
    // The median of the pairs' ratios, work over reference; 0 without a pair whose reference took
    // any time. One pair slowed by a spell of other work moves it no further than its neighbour.
    double Ratio() const
    {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < m_work.size(); ++i)
            if (m_reference[i] > 0.0)
                ratios.push_back(m_work[i] / m_reference[i]);
        return Median(ratios);
    }

private:
    std::vector<double> m_work, m_reference;
};

// Calls pair, which adds one pair to pairs, until there are MinimumPairs: a row of fewer
// iterations (a long file's) still has its goal decided by enough pairs, the rest untimed. A call
// that adds no pair (the work failed) ends it, the goal left undecided.
template <class Pair>
void CompletePairs(const Pairs& pairs, Pair pair)
{
    while (pairs.Count() < static_cast<std::size_t>(MinimumPairs)) {
        const std::size_t before = pairs.Count();
        pair();
        if (pairs.Count() == before)
            return;
    }
}

// The state's loop over pair, which adds one pair to pairs and gives the seconds the row shows,
// then CompletePairs.
template <class Pair>
void RunPairs(benchmark::State& state, const Pairs& pairs, Pair pair)
{
    for (auto _ : state)
        state.SetIterationTime(pair());
    CompletePairs(pairs, pair);
}

// A ratio of the work over its reference held to at most `most`, decided from the pairs' median.
inline void RatioAtMost(const std::string& what, const Pairs& pairs, double most)
{
    Record({what, pairs.Ratio(), most, "x", false, true, pairs.Count()});
}

// A ratio held to at least `least` instead.
inline void RatioAtLeast(const std::string& what, const Pairs& pairs, double least)
{
    Record({what, pairs.Ratio(), least, "x", true, true, pairs.Count()});
}

inline bool Decided(const Goal& goal)
{
    return !goal.ratio || goal.pairs >= static_cast<std::size_t>(MinimumPairs);
}

inline bool Met(const Goal& goal)
{
    if (!Decided(goal))
        return false;
    return goal.atLeast ? goal.figure >= goal.most : goal.figure <= goal.most;
}

// What Print says after a goal: met, NOT MET, or why the goal could not be decided.
inline std::string Verdict(const Goal& goal)
{
    if (!Decided(goal))
        return "NOT MET (" + std::to_string(goal.pairs) + " pairs; " + std::to_string(MinimumPairs) + " decide)";
    std::string verdict = Met(goal) ? "met" : "NOT MET";
    if (goal.ratio)
        verdict += " (median of " + std::to_string(goal.pairs) + " pairs)";
    return verdict;
}

inline void Print()
{
    if (Recorded().empty())
        return;
    std::printf("\nGoals:\n");
    for (const Goal& goal : Recorded())
        std::printf("  %-64s %10.3f%-3s goal %s %.3f%-3s %s\n", goal.what.c_str(), goal.figure, goal.unit.c_str(),
                    goal.atLeast ? ">=" : "<=", goal.most, goal.unit.c_str(), Verdict(goal).c_str());
    std::fflush(stdout);
}

// Work a benchmark's program does when it is started again as a fresh process of its own (see
// bench/FreshProcess.h): by name, what it does once with the path it is given and the seconds it
// took.
using FreshWork = std::function<double(const std::string& path)>;

inline std::map<std::string, FreshWork>& FreshWorks()
{
    static std::map<std::string, FreshWork> works;
    return works;
}

// Offers work to the fresh processes of this benchmark under name; true, so that a header can offer
// it where it defines it (inline const bool offered = OfferFreshWork(...)).
inline bool OfferFreshWork(const std::string& name, FreshWork work)
{
    FreshWorks()[name] = std::move(work);
    return true;
}

// The program's first argument when it is started as a fresh process: then the work's name and the
// path follow.
inline constexpr const char* FreshProcessFlag = "--fresh-process";
// The line a fresh process prints the work's seconds on, before the figure.
inline constexpr const char* FreshSecondsLine = "fresh-process-seconds ";

// In the fresh process: does the named work once and prints its seconds. The exit code: 0 done, 1
// when the work failed or is not known (the reason on standard error).
inline int RunFreshWork(const std::string& name, const std::string& path)
{
    const auto found = FreshWorks().find(name);
    if (found == FreshWorks().end()) {
        std::fprintf(stderr, "no work named '%s'\n", name.c_str());
        return 1;
    }
    try {
        const double seconds = found->second(path);
        std::printf("%s%.9g\n", FreshSecondsLine, seconds);
        std::fflush(stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
        return 1;
    }
}

// The runs that ended with an error (a file that did not open, a result that was not as expected),
// each as "<benchmark>: <why>".
inline std::vector<std::string>& Failures()
{
    static std::vector<std::string> failures;
    return failures;
}

// A reporter of the library's that also keeps the runs that failed.
template <class Reporter>
class CKeepingFailures final : public Reporter
{
public:
    using Reporter::Reporter;
    void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.error_occurred)
                Failures().push_back(run.benchmark_name() + ": " + run.error_message);
        Reporter::ReportRuns(runs);
    }
};

// An exception that leaves a benchmark (the library does not catch them) ends the program with 1
// and says what it was, instead of an abort.
inline void ExitOnEscapedException()
{
    std::set_terminate([] {
        std::string why = "the program ended without an exception";
        if (const std::exception_ptr escaped = std::current_exception()) {
            try {
                std::rethrow_exception(escaped);
            } catch (const std::exception& e) {
                why = e.what();
            } catch (...) {
                why = "an exception of an unknown kind";
            }
        }
        std::fflush(stdout);
        std::fprintf(stderr, "The benchmark stopped: %s\n", why.c_str());
        std::_Exit(1);
    });
}

// Runs the benchmarks the command line names, shown as --benchmark_format asks, keeping the runs
// that failed (shown as console or json). 0; 1 when a run failed or the command line holds an
// argument the library does not know.
inline int RunBenchmarks(int argc, char** argv)
{
    ExitOnEscapedException();
    std::string format = "console";
    const std::string flag = "--benchmark_format=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], flag.c_str(), flag.size()) == 0)
            format = argv[i] + flag.size();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (format == "json") {
        CKeepingFailures<benchmark::JSONReporter> reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else if (format != "console") {
        // The library's deprecated CSV display keeps no failures (and says the format's name is wrong
        // for any other).
        benchmark::RunSpecifiedBenchmarks();
    } else {
        CKeepingFailures<benchmark::ConsoleReporter> reporter(
            isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color : benchmark::ConsoleReporter::OO_None);
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
    return Failures().empty() ? 0 : 1;
}

// What a benchmark program ends with after its runs (result: what RunBenchmarks gave): the goals
// printed, then each run that failed on standard error.
inline int Finish(int result)
{
    Print();
    if (!Failures().empty()) {
        std::fprintf(stderr, "\nFailed:\n");
        for (const std::string& failure : Failures())
            std::fprintf(stderr, "  %s\n", failure.c_str());
    }
    return result;
}

} // namespace BenchGoals

// BENCHMARK_MAIN, with the goals printed after the run and 1 when a run failed; started as a fresh
// process, the program does only the work it is asked for.
#define BENCHMARK_MAIN_WITH_GOALS()                                                                                    \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        if (argc == 4 && std::strcmp(argv[1], BenchGoals::FreshProcessFlag) == 0)                                      \
            return BenchGoals::RunFreshWork(argv[2], argv[3]);                                                         \
        return BenchGoals::Finish(BenchGoals::RunBenchmarks(argc, argv));                                              \
    }                                                                                                                  \
    int main(int, char**)
