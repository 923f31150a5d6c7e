#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

#include "bench/Goals.h"

// The main of the benchmarks that paint widgets: offscreen unless told otherwise, and the
// application lives for the whole run and ends before the program does (as a function's static it
// would end after Qt's own globals and crash the exit).
inline int RunGuiBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The main of a benchmark that paints widgets and holds its figures to goals: the goals are printed
// after the run (bench/Goals.h).
#define GUI_BENCHMARK_MAIN_WITH_GOALS()                                                                                \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        const int result = RunGuiBenchmarks(argc, argv);                                                               \
        BenchGoals::Print();                                                                                           \
        return result;                                                                                                 \
    }
