// Building the study tree for many documents of one trial: adding them as the pool announces
// them, then expanding every row down to the recordings. Goal: 5,000 documents in under 2 s,
// and no more than 15 times the time for 500, each build of 5,000 paired with one of 500 run
// right before it (the median of the pairs' ratios).
//
// A row of many recordings of one time: n documents of one subject's visit, all starting at one
// time, grouped in the tree; then the last one's recording is selected from elsewhere, as the
// window does for a recording opened with -k, which fills the visit's row. Goal: 10,000 within
// the window's 500 ms (the call holds the window's thread: its time is the stretch without
// events); 1,000 and 30,000 show how the cost grows.
//
// Expand All of one annotation set of a 12-lead 500 Hz recording of 10 s, an hour and a day,
// 72 beats a minute, each beat with its R peak and five wave boundaries under it (seven rows a
// beat; a day: 103,680 beats, 725,760 rows). Goals: the cost per row of the day within 2x of
// the 10 s set's, each Expand All of the day paired with one of 10 s run right before it (the
// median of the pairs' ratios), and the memory the day's Expand All adds at its peak within 0.05x
// the bytes of the recording's samples (12 x 500 x 86,400 samples of 2 bytes). Each goal is
// printed beside its figure after the run.
#include "bench/Goals.h"
#include "bench/ProcessMemory.h"
#include "lib-mostrel/CTimeSessionItem.h"
#include "pages/Fenwary/CFDATreeListCtrl.h"
#include "pages/Fenwary/tests/CTestDocument.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

using ZEVO::Fenwary::Test::CTestDocument;

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "bench_study_tree";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *application;
}

// n documents of one trial: 20 sites, four visits per subject, one recording each, start times
// a minute apart.
std::vector<std::unique_ptr<CTestDocument>> Documents(int n)
{
    std::vector<std::unique_ptr<CTestDocument>> documents;
    for (int i = 0; i < n; ++i) {
        const int subject = i / 4;
        char start[32];
        std::snprintf(start, sizeof start, "2024%02d%02d%02d%02d00", 1 + (i / 40000) % 12, 1 + (i / 1440) % 28,
                      (i / 60) % 24, i % 60);
        documents.push_back(std::make_unique<CTestDocument>(
            "/bench/" + std::to_string(i) + ".xml", "TRIAL-1", "SITE-" + std::to_string(subject % 20),
            "SUBJ-" + std::to_string(subject), "V" + std::to_string(i % 4),
            std::vector<ZEVO::Fenwary::Test::SeriesSpec>{{start, "", "s"}}));
    }
    return documents;
}

// Seconds of one build of the tree for documents, every row expanded with expand, the control
// taken down included.
double TreeBuildSeconds(QWidget& page, const std::vector<std::unique_ptr<CTestDocument>>& documents, bool expand)
{
    const auto start = std::chrono::steady_clock::now();
    {
        ZEVO::Fenwary::CFDATreeListCtrl tree;
        tree.Create(QRect(0, 0, 400, 800), &page);
        tree.SetSortAscending(false);
        for (const auto& document : documents)
            tree.AddDocument(document->m_path, document.get());
        if (expand)
            tree.ExpandToDepth(tree.RootIndex(), 5);
        benchmark::DoNotOptimize(tree.model()->rowCount(tree.RootIndex()));
        tree.setParent(nullptr);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each build of 5,000 documents with every row expanded follows one of 500, outside the row's
// time: the pairs decide the goal against 500.
constexpr int ManyDocuments = 5000;
constexpr int FewDocuments = 500;

void BuildTree(benchmark::State& state, bool expand)
{
    Application();
    const int count = static_cast<int>(state.range(0));
    const auto documents = Documents(count);
    QWidget page;
    page.resize(400, 800);
    if (!expand || count != ManyDocuments) {
        for (auto _ : state)
            state.SetIterationTime(TreeBuildSeconds(page, documents, expand));
        state.SetItemsProcessed(state.iterations() * state.range(0));
        return;
    }
    const auto fewDocuments = Documents(FewDocuments);
    BenchGoals::Pairs pairs;
    BenchGoals::RunPairs(state, pairs, [&] {
        const double reference = TreeBuildSeconds(page, fewDocuments, true);
        const double seconds = TreeBuildSeconds(page, documents, true);
        pairs.Add(seconds, reference);
        return seconds;
    });
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // The mean build, as the row shows it.
    const double seconds = std::accumulate(pairs.Work().begin(), pairs.Work().end(), 0.0) / static_cast<double>(pairs.Count());
    BenchGoals::AtMost("study tree: 5,000 documents added and every row expanded", seconds * 1e3, 2000.0, " ms");
    BenchGoals::RatioAtMost("study tree: 5,000 documents added and expanded against 500", pairs, 15.0);
}

void BM_StudyTreeAddDocuments(benchmark::State& state)
{
    BuildTree(state, false);
}

void BM_StudyTreeAddAndExpandAll(benchmark::State& state)
{
    BuildTree(state, true);
}

// n documents of one visit whose recordings start at one time.
std::vector<std::unique_ptr<CTestDocument>> DocumentsOfOneTime(int n)
{
    std::vector<std::unique_ptr<CTestDocument>> documents;
    for (int i = 0; i < n; ++i)
        documents.push_back(std::make_unique<CTestDocument>(
            "/bench/one-time/" + std::to_string(i) + ".xml", "TRIAL-1", "SITE-1", "SUBJ-1", "V1",
            std::vector<ZEVO::Fenwary::Test::SeriesSpec>{{"20261214090000.000", "20261214090010.000", "s"}}));
    return documents;
}

void BM_StudyTreeRowOfOneTime(benchmark::State& state)
{
    Application();
    const int count = static_cast<int>(state.range(0));
    const auto documents = DocumentsOfOneTime(count);
    QWidget page;
    page.resize(400, 800);
    page.show();
    double longest = 0.0;
    for (auto _ : state) {
        ZEVO::Fenwary::CFDATreeListCtrl tree;
        tree.Create(QRect(0, 0, 400, 800), &page);
        tree.SetSortAscending(false);
        for (const auto& document : documents)
            tree.AddDocument(document->m_path, document.get());
        QApplication::processEvents();
        ZEVO::Framework::CTimeSessionItem last;
        last.m_pDocument = documents.back().get();
        const auto start = std::chrono::steady_clock::now();
        tree.SelectTimeSession(last);
        tree.repaint();
        QApplication::processEvents();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds);
        if (!tree.currentIndex().isValid())
            state.SkipWithError("the recording's row was not selected");
        tree.setParent(nullptr);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    if (count == 10000)
        BenchGoals::AtMost("study tree: a row of 10,000 recordings of one time filled (longest)", longest * 1e3,
                           500.0, " ms");
}

// A recording of that many seconds with its one annotation set, loaded.
std::unique_ptr<CTestDocument> AnnotatedRecording(int seconds)
{
    const int beats = seconds * 72 / 60;
    auto document = std::make_unique<CTestDocument>(
        "/bench/annotated.xml", "TRIAL-1", "SITE-1", "SUBJ-1", "V1",
        std::vector<ZEVO::Fenwary::Test::SeriesSpec>{{"20240101080000", "", "s", 1, 0, beats, 1, 6}});
    document->LoadECGs();
    return document;
}

// The control in a page showing the document's tree down to its annotation set; the set row.
QModelIndex ShowSet(ZEVO::Fenwary::CFDATreeListCtrl& tree, QWidget& page, CTestDocument& document)
{
    tree.Create(QRect(0, 0, 400, 800), &page);
    tree.SetSortAscending(false);
    tree.AddDocument(document.m_path, &document);
    tree.ExpandToDepth(tree.RootIndex(), 5);
    QApplication::processEvents();
    QModelIndex set = tree.RootIndex();
    for (int level = 0; level < 6; ++level)
        set = tree.model()->index(0, 0, set);
    return set;
}

void ExpandAllOfTheSet(ZEVO::Fenwary::CFDATreeListCtrl& tree, const QModelIndex& set)
{
    tree.setCurrentIndex(set);
    tree.ExpandToDepth(set, 999);
    // Laid out and painted.
    tree.repaint();
    QApplication::processEvents();
}

// The rows under an expanded set: its beats and what each holds.
std::size_t ExpandedRows(const ZEVO::Fenwary::CFDATreeListCtrl& tree, const QModelIndex& set)
{
    std::size_t rows = 0;
    for (int i = 0; i < tree.model()->rowCount(set); ++i)
        rows += 1 + static_cast<std::size_t>(tree.model()->rowCount(tree.model()->index(i, 0, set)));
    return rows;
}

// Seconds of Expand All of the document's set in a new control; the control is made and taken
// down outside them.
double ExpandAllSeconds(QWidget& page, CTestDocument& document)
{
    auto tree = std::make_unique<ZEVO::Fenwary::CFDATreeListCtrl>();
    const QModelIndex set = ShowSet(*tree, page, document);
    const auto start = std::chrono::steady_clock::now();
    ExpandAllOfTheSet(*tree, set);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    tree.reset();
    return seconds;
}

// The day's set: each Expand All follows one of the 10 s set, outside the row's time, and the
// pairs of their costs per row decide the goal against 10 s.
constexpr int DaySeconds = 86400;
constexpr int ShortSeconds = 10;

void BM_StudyTreeExpandAllOfAnAnnotationSet(benchmark::State& state)
{
    Application();
    const int seconds = static_cast<int>(state.range(0));
    const auto document = AnnotatedRecording(seconds);
    QWidget page;
    page.resize(400, 800);
    page.show();
    std::size_t rows = 0;
    {
        ZEVO::Fenwary::CFDATreeListCtrl tree;
        const QModelIndex set = ShowSet(tree, page, *document);
        const BenchMemory::CPeakMeter meter;
        ExpandAllOfTheSet(tree, set);
        const double samples = 12.0 * 500.0 * seconds * sizeof(short);
        state.counters["added_per_sample_byte"] = meter.PeakBytes() / samples;
        if (seconds == DaySeconds)
            BenchGoals::AtMost("study tree: day's Expand All, " + BenchMemory::AddedPeakMemory + " over the samples",
                               meter.PeakBytes() / samples, 0.05);
        rows = ExpandedRows(tree, set);
        tree.setParent(nullptr);
    }
    if (seconds != DaySeconds || rows == 0) {
        for (auto _ : state)
            state.SetIterationTime(ExpandAllSeconds(page, *document));
    } else {
        const auto shortDocument = AnnotatedRecording(ShortSeconds);
        std::size_t shortRows = 0;
        {
            ZEVO::Fenwary::CFDATreeListCtrl tree;
            const QModelIndex set = ShowSet(tree, page, *shortDocument);
            ExpandAllOfTheSet(tree, set);
            shortRows = ExpandedRows(tree, set);
            tree.setParent(nullptr);
        }
        BenchGoals::Pairs perRow;
        BenchGoals::RunPairs(state, perRow, [&] {
            const double reference = ExpandAllSeconds(page, *shortDocument);
            const double expanding = ExpandAllSeconds(page, *document);
            perRow.Add(expanding / static_cast<double>(rows), reference / static_cast<double>(shortRows));
            return expanding;
        });
        BenchGoals::RatioAtMost("study tree: Expand All's cost per row, the day against 10 s", perRow, 2.0);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["per_row"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Opening the set: its rows laid out and the pane painted.
void BM_StudyTreeOpenAnAnnotationSet(benchmark::State& state)
{
    Application();
    const auto document = AnnotatedRecording(static_cast<int>(state.range(0)));
    QWidget page;
    page.resize(400, 800);
    page.show();
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = std::make_unique<ZEVO::Fenwary::CFDATreeListCtrl>();
        const QModelIndex set = ShowSet(*tree, page, *document);
        state.ResumeTiming();
        tree->expand(set);
        tree->repaint();
        QApplication::processEvents();
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_StudyTreeOpenAnAnnotationSet)->Arg(10)->Arg(86400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudyTreeExpandAllOfAnAnnotationSet)->Arg(10)->Arg(3600)->Arg(86400)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudyTreeRowOfOneTime)->Arg(1000)->Arg(10000)->Arg(30000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudyTreeAddDocuments)->Arg(500)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudyTreeAddAndExpandAll)->Arg(500)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN_WITH_GOALS();
