#pragma once

// Work timed in a process of its own, as a user meets it who opens one file after starting the
// program: the benchmark starts its own program again with the name of the work and a path (see
// BenchGoals::OfferFreshWork), and the new process does the work once and prints its seconds. What
// a first open pays and a repeat open does not (the heap's first pages, the readers' first set-up,
// libraries' first calls) shows only there. The work is timed inside the new process, after what
// the program does when it starts (the plugins loaded), so the figures are those of the work.
#include "bench/Goals.h"

#include "core/CChildProcess.h"

#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace FreshProcess {

// The seconds the named work takes on path in a fresh process of this benchmark's program. Throws
// std::runtime_error with what the process said when it did not do the work.
inline double Seconds(const std::string& work, const std::string& path)
{
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string output, error;
    const int code = ZEVO::Core::CChildProcess::Run({program, BenchGoals::FreshProcessFlag, work, path}, output, error);
    const std::string line = BenchGoals::FreshSecondsLine;
    const std::size_t at = output.rfind(line);
    if (code != 0 || at == std::string::npos)
        throw std::runtime_error("the fresh process doing " + work + " ended with " + std::to_string(code) + ": " +
                                 error);
    return std::strtod(output.c_str() + at + line.size(), nullptr);
}

// The median seconds of `times` runs of the named work on path, each in a fresh process.
inline double MedianSeconds(const std::string& work, const std::string& path, int times = 3)
{
    std::vector<double> seconds;
    for (int i = 0; i < times; ++i)
        seconds.push_back(Seconds(work, path));
    return BenchGoals::Median(seconds);
}

// Holds this process (and the processes it starts meanwhile) to the core it is on, and gives it
// back the cores it had when it goes; where the system does not say, nothing changes.
class SameCore
{
public:
    SameCore()
    {
        const int cpu = sched_getcpu();
        if (cpu < 0 || sched_getaffinity(0, sizeof m_before, &m_before) != 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        m_held = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~SameCore()
    {
        if (m_held)
            sched_setaffinity(0, sizeof m_before, &m_before);
    }
    SameCore(const SameCore&) = delete;
    SameCore& operator=(const SameCore&) = delete;

private:
    cpu_set_t m_before{};
    bool m_held = false;
};

// The first open of a file against a bare pass over it, both in fresh processes, pair by pair: a
// bare pass, then an open (see BenchGoals::Pairs).
inline BenchGoals::Pairs Compare(const std::string& openWork, const std::string& bareWork, const std::string& path,
                                 int times = BenchGoals::MinimumPairs)
{
    // Both sides run on one core, the one this process is on: a new process the system places
    // anywhere runs a few milliseconds of work a third faster or slower with the core it lands on
    // and what that core last ran, which moved the ratio by more than its goal between runs.
    const SameCore core;
    BenchGoals::Pairs pairs;
    for (int i = 0; i < times; ++i) {
        const double bare = Seconds(bareWork, path);
        pairs.Add(Seconds(openWork, path), bare);
    }
    return pairs;
}

} // namespace FreshProcess
