// Load State, Save State of the expanded tree, and Expand All on the root of the study tree, for a
// study folder of 200, 2,000 and
// 10,000 recordings of 10 s (12 leads at 500 Hz with the wave boundaries of every beat and a median beat), opened by
// the HL7 reader through the document pool with only their headers read, as Open Study leaves
// them. Expand All reads every recording to list its rows. Figures: the longest stretch in which
// the window's event loop did not run (a 5 ms timer that records when it fires), whether the
// progress dialog showed, the longest such stretch that began with no progress dialog up (nothing
// told the user what runs), the whole Load State or Expand All, and what it gave. Goal: no stretch
// longer than 0.5 s with nothing shown, and at 10,000 none longer than 250 ms without events, the
// progress dialog up or not: a dialog that does not repaint, nor take its Cancel, tells the user
// little. The files are generated at the
// start (some 4 GB for 10,000, gone when the run ends); the run takes some minutes and, at 10,000,
// some gigabytes of memory.
#include "pages/Fenwary/CFDATreeListCtrl.h"

#include "Source/CStateFile.h"
#include "lib-mostrel/CCommunicationManager.h"

#include "bench/Goals.h"
#include "bench/GuiBenchMain.h"
#include "bench/PoolOpen.h"
#include "bench/StudyWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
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
        if (!std::filesystem::exists(path))
            StudyWindow::WriteRecording(path, i);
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

        const double seconds =
            StudyWindow::WatchedRun(state, "study tree: Expand All of " + std::to_string(count) + " recordings", tree,
                                    [&tree] { tree.ExpandToDepth(tree.RootIndex(), 999); },
                                    count >= StudyWindow::EveryStretchHeldFrom);
        state.counters["expand_all_s"] = seconds;
        state.counters["rows"] = static_cast<double>(RowsBelow(*tree.model(), tree.RootIndex()));
        tree.setParent(nullptr);
        pool->CloseAllDocuments(false);
        state.ResumeTiming();
    }
}

// The study folder's first count recordings grouped by a study tree on a bus of its own, the tree
// shown; the pool is emptied when it goes.
struct StudyTreeOnItsBus
{
    explicit StudyTreeOnItsBus(int count)
        : paths(OpenStudyFolder(count))
    {
        bus.SetProperty("DocumentPool", pool);
        page.resize(400, 800);
        tree.Create(QRect(0, 0, 400, 800), &page);
        tree.SetSortAscending(false);
        bus.RegisterModule(&tree);
        for (const std::string& path : paths)
            tree.AddDocument(path, pool->GetDocument(path, false));
        page.show();
        QApplication::processEvents();
    }
    ~StudyTreeOnItsBus()
    {
        bus.UnRegisterModule(tree.Name());
        tree.setParent(nullptr);
        pool->CloseAllDocuments(false);
    }
    StudyTreeOnItsBus(const StudyTreeOnItsBus&) = delete;
    StudyTreeOnItsBus& operator=(const StudyTreeOnItsBus&) = delete;

    std::string Folder() const { return std::filesystem::path(paths.front()).parent_path().string(); }

    const std::vector<std::string> paths;
    ZEVO::PluginSystem::CDocumentPool* const pool = PoolOpen::Pool();
    ZEVO::Framework::CCommunicationManager bus;
    QWidget page;
    ZEVO::Fenwary::CFDATreeListCtrl tree;
};

// Load State of a state file saved with the study folder open, the study tree on the bus: the
// stubs are read, the pool emptied and the documents added, the tree grouping them.
void BM_StudyStateLoadOfAStudyFolder(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        {
            StudyTreeOnItsBus study(count);
            const std::string file = (PoolOpen::ScratchFolder(StudyBenchName) / "study.ssf").string();
            CStateFile(&study.bus, study.Folder()).SaveStateFile(file.c_str());

            const double seconds = StudyWindow::WatchedRun(
                state, "study tree: Load State of " + std::to_string(count) + " recordings", study.tree,
                [&] { CStateFile(&study.bus, study.Folder()).LoadStateFile(file.c_str()); },
                count >= StudyWindow::EveryStretchHeldFrom);
            state.counters["load_state_s"] = seconds;
            state.counters["documents"] = static_cast<double>(std::distance(study.pool->begin(), study.pool->end()));
        }
        state.ResumeTiming();
    }
}

// Save State of the study folder with every row of the study tree expanded (each recording read),
// the tree on the bus: the documents' stubs, the modules' states, the file.
void BM_StudyStateSaveOfAnExpandedStudyFolder(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        {
            StudyTreeOnItsBus study(count);
            study.tree.ExpandToDepth(study.tree.RootIndex(), 999);
            QApplication::processEvents();
            const std::string file = (PoolOpen::ScratchFolder(StudyBenchName) / "expanded.ssf").string();

            const double seconds = StudyWindow::WatchedRun(
                state, "study tree: Save State of " + std::to_string(count) + " expanded recordings", study.tree,
                [&] { CStateFile(&study.bus, study.Folder()).SaveStateFile(file.c_str()); },
                count >= StudyWindow::EveryStretchHeldFrom);
            state.counters["save_state_s"] = seconds;
            state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
        }
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_StudyStateLoadOfAStudyFolder)
    ->Arg(200)
    ->Arg(2000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_StudyStateSaveOfAnExpandedStudyFolder)
    ->Arg(2000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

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
