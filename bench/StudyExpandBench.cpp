// Load State, and Expand All on the root of the study tree, for a study folder of 200, 2,000 and
// 10,000 recordings of 10 s (12 leads at 500 Hz with the wave boundaries of every beat and a median beat), opened by
// the HL7 reader through the document pool with only their headers read, as Open Study leaves
// them. Expand All reads every recording to list its rows. Figures: the longest stretch in which
// the window's event loop did not run (a 5 ms timer that records when it fires), whether the
// progress dialog showed, the longest such stretch that began with no progress dialog up (nothing
// told the user what runs), the whole Load State or Expand All, and what it gave. Goal: no stretch
// longer than 0.5 s with nothing shown. A stretch under the progress dialog, which says what runs, is
// counted but held to no goal: the one layout of a whole expanded tree cannot be cut. The files are generated at the
// start (some 4 GB for 10,000, gone when the run ends); the run takes some minutes and, at 10,000,
// some gigabytes of memory.
#include "pages/Fenwary/CFDATreeListCtrl.h"

#include "Source/CStateFile.h"
#include "lib-mostrel/CCommunicationManager.h"

#include "bench/Goals.h"
#include "bench/GuiBenchMain.h"
#include "bench/PoolOpen.h"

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

// Watches the window's event loop from construction to Stop with a 5 ms timer that records when
// it fires: the longest stretch without events, and the longest with no progress dialog up. A
// stretch ends also where a progress dialog shows or closes, which may happen without the loop
// running in between: the dialog is up for the whole of a stretch or for none of it.
class FreezeWatch : public QObject
{
public:
    using Clock = std::chrono::steady_clock;

    FreezeWatch()
    {
        m_ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticks, &QTimer::timeout, [this] { Tick(); });
        m_ticks.start(5);
        QApplication::processEvents();
        qApp->installEventFilter(this);
        m_last = Clock::now();
    }

    ~FreezeWatch() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide)
            && watched->objectName() == "ProgressDialog" && watched->isWidgetType())
            Tick(event->type() == QEvent::Show);
        return false;
    }

    void Stop()
    {
        Tick();
        m_ticks.stop();
        qApp->removeEventFilter(this);
    }

    // Counters, and the goal (at most 0.5 s) under what.
    void Report(benchmark::State& state, const std::string& what) const
    {
        state.counters["longest_freeze_ms"] = m_longest * 1e3;
        state.counters["longest_silent_freeze_ms"] = m_longestSilent * 1e3;
        state.counters["progress_shown"] = m_shown ? 1 : 0;
        BenchGoals::AtMost(what + ", longest stretch without events and without the progress dialog",
                           m_longestSilent * 1e3, 500.0, " ms");
    }

private:
    // Ends the stretch; up: whether a progress dialog is up from now on (else looked up).
    void Tick(std::optional<bool> up = std::nullopt)
    {
        const Clock::time_point now = Clock::now();
        const double stretch = std::chrono::duration<double>(now - m_last).count();
        m_longest = std::max(m_longest, stretch);
        if (!m_dialogUp)
            m_longestSilent = std::max(m_longestSilent, stretch);
        m_last = now;
        if (!up) {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            up = dialog != nullptr && dialog->isVisible() && dialog->objectName() == "ProgressDialog";
        }
        m_dialogUp = *up;
        m_shown = m_shown || m_dialogUp;
    }

    QTimer m_ticks;
    Clock::time_point m_last = Clock::now();
    double m_longest = 0.0;
    double m_longestSilent = 0.0;
    bool m_dialogUp = false;
    bool m_shown = false;
};

// Runs run with the timing on and the event loop watched, until the tree has repainted and the
// events it left are handled; reports the stretches under what and gives the seconds it took.
double WatchedRun(benchmark::State& state, const std::string& what, QWidget& tree, const std::function<void()>& run)
{
    FreezeWatch watch;
    state.ResumeTiming();
    const FreezeWatch::Clock::time_point start = FreezeWatch::Clock::now();
    run();
    tree.repaint();
    QApplication::processEvents();
    const double seconds = std::chrono::duration<double>(FreezeWatch::Clock::now() - start).count();
    watch.Stop();
    state.PauseTiming();
    watch.Report(state, what);
    return seconds;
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

        const double seconds = WatchedRun(state, "study tree: Expand All of " + std::to_string(count) + " recordings",
                                          tree, [&tree] { tree.ExpandToDepth(tree.RootIndex(), 999); });
        state.counters["expand_all_s"] = seconds;
        state.counters["rows"] = static_cast<double>(RowsBelow(*tree.model(), tree.RootIndex()));
        tree.setParent(nullptr);
        pool->CloseAllDocuments(false);
        state.ResumeTiming();
    }
}

// Load State of a state file saved with the study folder open, the study tree on the bus: the
// stubs are read, the pool emptied and the documents added, the tree grouping them.
void BM_StudyStateLoadOfAStudyFolder(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> paths = OpenStudyFolder(count);
        auto* pool = PoolOpen::Pool();
        ZEVO::Framework::CCommunicationManager bus;
        bus.SetProperty("DocumentPool", pool);
        QWidget page;
        page.resize(400, 800);
        ZEVO::Fenwary::CFDATreeListCtrl tree;
        tree.Create(QRect(0, 0, 400, 800), &page);
        tree.SetSortAscending(false);
        bus.RegisterModule(&tree);
        for (const std::string& path : paths)
            tree.AddDocument(path, pool->GetDocument(path, false));
        page.show();
        QApplication::processEvents();
        const std::string folder = std::filesystem::path(paths.front()).parent_path().string();
        const std::string file = (PoolOpen::ScratchFolder(StudyBenchName) / "study.ssf").string();
        CStateFile(&bus, folder).SaveStateFile(file.c_str());

        const double seconds = WatchedRun(state, "study tree: Load State of " + std::to_string(count) + " recordings",
                                          tree, [&] { CStateFile(&bus, folder).LoadStateFile(file.c_str()); });
        state.counters["load_state_s"] = seconds;
        state.counters["documents"] = static_cast<double>(std::distance(pool->begin(), pool->end()));
        bus.UnRegisterModule(tree.Name());
        tree.setParent(nullptr);
        pool->CloseAllDocuments(false);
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
