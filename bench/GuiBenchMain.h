#pragma once

#include "bench/Goals.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include "bench/Goals.h"

// The main of the benchmarks that paint widgets: offscreen unless told otherwise, and the
// application lives for the whole run and ends before the program does (as a function's static it
// would end after Qt's own globals and crash the exit). 1 when a run failed (see
// BenchGoals::RunBenchmarks).
inline int RunGuiBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return BenchGoals::RunBenchmarks(argc, argv);
}

// The main of a benchmark that paints widgets and holds its figures to goals: the goals, and any run
// that failed, are printed after the run (bench/Goals.h).
#define GUI_BENCHMARK_MAIN_WITH_GOALS()                                                                                \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        return BenchGoals::Finish(RunGuiBenchmarks(argc, argv));                                                       \
    }
