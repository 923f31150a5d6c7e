// A day of one study in one window: the study folder of 2,000 recordings of 10 s (12 leads at 500
// Hz, the wave boundaries of every beat and a median beat) opened five times, as Open Study does it
// (the pool emptied, the study tree told, every recording opened with its header only), each time
// followed by Expand All on the study tree, which reads every recording. Figures: the resident
// memory after each round, and the fifth round's against the first's. Goal: at most 1.25x, so that
// memory has an upper bound over a day of rounds. The files are generated at the start (some 470
// MB, gone when the run ends).
#include "core/LargeMemory.h"

#include "bench/Goals.h"
#include "bench/GuiBenchMain.h"
#include "bench/PoolOpen.h"
#include "bench/ProcessMemory.h"
#include "bench/StudyTreeWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr const char* RoundsBenchName = "bench_study_rounds";
constexpr int Rounds = 5;

// The study folder of count recordings, in the run's scratch folder.
std::vector<std::string> WriteStudyFolder(int count)
{
    const std::filesystem::path folder = PoolOpen::ScratchFolder(RoundsBenchName) / "study";
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back((folder / ("ecg" + std::to_string(i) + ".xml")).string());
        WriteStudyRecording(paths.back(), i);
    }
    return paths;
}

void BM_StudyFolderOpenedAndExpandedRoundAfterRound(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<std::string> paths = WriteStudyFolder(count);
    auto* pool = PoolOpen::Pool();
    pool->CloseAllDocuments(false);
    CStudyWindow window(pool);
    ZEVO::Fenwary::CFDATreeListCtrl& tree = window.Tree();

    std::vector<double> resident;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            // The tree hears of the emptied pool and of every document opened, as in the window.
            pool->CloseAllDocuments(true);
            for (const std::string& path : paths)
                pool->GetDocument(path, true);
            QApplication::processEvents();
            tree.ExpandToDepth(tree.RootIndex(), 999);
            tree.repaint();
            QApplication::processEvents();
            // What the round freed goes back on the heap's own threads, within seconds.
            ZEVO::Core::WaitForFreedMemoryGivenBack(std::chrono::minutes(1));
            resident.push_back(static_cast<double>(BenchMemory::StatusKilobytes("VmRSS")) / 1024.0);
            state.counters["round" + std::to_string(round + 1) + "_resident_MiB"] = resident.back();
        }
    }
    pool->CloseAllDocuments(true);
    // Without the figures of every round the goal is not met.
    const bool measured = resident.size() >= Rounds && resident.front() > 0.0;
    BenchGoals::AtMost("study rounds: the process's whole resident memory (libraries' code counted) after the fifth round of opening and expanding " +
                           std::to_string(count) + " recordings against the first",
                       measured ? resident[Rounds - 1] / resident.front() : std::numeric_limits<double>::infinity(),
                       1.25);
}

} // namespace

BENCHMARK(BM_StudyFolderOpenedAndExpandedRoundAfterRound)
    ->Arg(2000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

GUI_BENCHMARK_MAIN_WITH_GOALS()
