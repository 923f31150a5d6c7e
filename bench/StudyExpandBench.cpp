// Expand All on the root of the study tree for a study folder of 200, 2,000 and 10,000 recordings
// of 10 s (12 leads at 500 Hz with the wave boundaries of every beat and a median beat), opened by
// the HL7 reader through the document pool with only their headers read, as Open Study leaves
// them. Expand All reads every recording to list its rows. Figures: the longest stretch in which
// the window's event loop did not run (a 5 ms timer that records when it fires), whether the
// progress dialog showed, the longest such stretch that began with no progress dialog up (nothing
// told the user what runs), the whole Expand All and the rows it listed. Goals: no stretch longer
// than 0.5 s at any size, and none that long with nothing shown. The files are generated at the
// start (some 4 GB for 10,000, gone when the run ends); the run takes some minutes and, at 10,000,
// some gigabytes of memory.
#include "pages/Fenwary/CFDATreeListCtrl.h"

#include "bench/Goals.h"
#include "bench/GuiBenchMain.h"
#include "bench/PoolOpen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char* StudyBenchName = "bench_study_expand";

// The first count recordings of one study folder, each opened with its header only: four recordings
// of a subject's visit (start times a minute apart), then the next subject's, as a trial's folder
// holds them.
std::vector<std::string> OpenStudyFolder(int count)
{
    const std::filesystem::path folder = PoolOpen::ScratchFolder(StudyBenchName) / "study";
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    auto* pool = PoolOpen::Pool();
    pool->CloseAllDocuments(false);
    for (int i = 0; i < count; ++i) {
        const std::filesystem::path path = folder / ("ecg" + std::to_string(i) + ".xml");
        if (!std::filesystem::exists(path)) {
            ZEVO::Tools::SynthOptions options;
            options.subjectId = "SUBJ-" + std::to_string(i / 4);
            char start[32];
            std::snprintf(start, sizeof start, "202612%02d%02d%02d00", 1 + i / 1440, i / 60 % 24, i % 60);
            options.start = start;
            options.seed = static_cast<std::uint32_t>(i + 1);
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            ZEVO::Tools::WriteSyntheticAecg(options, out);
        }
        paths.push_back(path.string());
        pool->GetDocument(paths.back(), false);
    }
    return paths;
}

std::size_t RowsBelow(const QAbstractItemModel& model, const QModelIndex& row)
{
    std::size_t rows = 0;
    std::vector<QModelIndex> pending{row};
    while (!pending.empty()) {
        const QModelIndex next = pending.back();
        pending.pop_back();
        for (int i = 0; i < model.rowCount(next); ++i) {
            ++rows;
            pending.push_back(model.index(i, 0, next));
        }
    }
    return rows;
}

void BM_StudyTreeExpandAllOfAStudyFolder(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> paths = OpenStudyFolder(count);
        auto* pool = PoolOpen::Pool();
        QWidget page;
        page.resize(400, 800);
        ZEVO::Fenwary::CFDATreeListCtrl tree;
        tree.Create(QRect(0, 0, 400, 800), &page);
        tree.SetSortAscending(false);
        for (const std::string& path : paths)
            tree.AddDocument(path, pool->GetDocument(path, false));
        page.show();
        QApplication::processEvents();

        using Clock = std::chrono::steady_clock;
        Clock::time_point last = Clock::now();
        double longest = 0.0;
        // A stretch that began with the progress dialog up showed what runs all along: the dialog
        // cannot go while the event loop does not run.
        double longestSilent = 0.0;
        bool dialogUp = false;
        bool dialogShown = false;
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const Clock::time_point now = Clock::now();
            const double stretch = std::chrono::duration<double>(now - last).count();
            longest = std::max(longest, stretch);
            if (!dialogUp)
                longestSilent = std::max(longestSilent, stretch);
            last = now;
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            dialogUp = dialog != nullptr && dialog->isVisible() && dialog->objectName() == "ProgressDialog";
            dialogShown = dialogShown || dialogUp;
        });
        ticks.start(5);
        QApplication::processEvents();
        last = Clock::now();
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        tree.ExpandToDepth(tree.RootIndex(), 999);
        tree.repaint();
        QApplication::processEvents();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double tail = std::chrono::duration<double>(Clock::now() - last).count();
        longest = std::max(longest, tail);
        if (!dialogUp)
            longestSilent = std::max(longestSilent, tail);

        state.PauseTiming();
        ticks.stop();
        state.counters["longest_freeze_ms"] = longest * 1e3;
        state.counters["longest_silent_freeze_ms"] = longestSilent * 1e3;
        state.counters["progress_shown"] = dialogShown ? 1 : 0;
        state.counters["expand_all_s"] = seconds;
        state.counters["rows"] = static_cast<double>(RowsBelow(*tree.model(), tree.RootIndex()));
        BenchGoals::AtMost("study tree: Expand All of " + std::to_string(count)
                               + " recordings, longest stretch without events",
                           longest * 1e3, 500.0, " ms");
        BenchGoals::AtMost("study tree: Expand All of " + std::to_string(count)
                               + " recordings, longest stretch without events and without the progress dialog",
                           longestSilent * 1e3, 500.0, " ms");
        tree.setParent(nullptr);
        pool->CloseAllDocuments(false);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_StudyTreeExpandAllOfAStudyFolder)
    ->Arg(200)
    ->Arg(2000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    const int result = RunGuiBenchmarks(argc, argv);
    BenchGoals::Print();
    return result;
}
