// Building the study tree for many documents of one trial: adding them as the pool announces
// them, then expanding every row down to the recordings. Goal: 5,000 documents in under 2 s,
// and no more than 15 times the time for 500.
//
// Expand All of one annotation set of a 12-lead 500 Hz recording of 10 s, an hour and a day,
// 72 beats a minute, each beat with its R peak and five wave boundaries under it (seven rows a
// beat; a day: 103,680 beats, 725,760 rows). Goals: the cost per row of the day within 2x of
// the 10 s set's, and the memory the day's Expand All adds at its peak within 0.05x the bytes of
// the recording's samples (12 x 500 x 86,400 samples of 2 bytes). Each goal is printed beside its
// figure after the run.
#include "bench/Goals.h"
#include "bench/ProcessMemory.h"
#include "pages/Fenwary/CFDATreeListCtrl.h"
#include "pages/Fenwary/tests/CTestDocument.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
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

// Seconds per build of the tree with every row expanded, by the number of documents.
std::map<int, double>& ExpandedBuilds()
{
    static std::map<int, double> seconds;
    return seconds;
}

void BuildTree(benchmark::State& state, bool expand)
{
    Application();
    const int count = static_cast<int>(state.range(0));
    const auto documents = Documents(count);
    QWidget page;
    page.resize(400, 800);
    const double seconds = BenchGoals::SecondsPerIteration(state, [&] {
        ZEVO::Fenwary::CFDATreeListCtrl tree;
        tree.Create(QRect(0, 0, 400, 800), &page);
        tree.SetSortAscending(false);
        for (const auto& document : documents)
            tree.AddDocument(document->m_path, document.get());
        if (expand)
            tree.ExpandToDepth(tree.RootIndex(), 5);
        benchmark::DoNotOptimize(tree.model()->rowCount(tree.RootIndex()));
        tree.setParent(nullptr);
    });
    state.SetItemsProcessed(state.iterations() * state.range(0));
    if (!expand)
        return;
    ExpandedBuilds()[count] = seconds;
    if (count == 5000) {
        BenchGoals::AtMost("study tree: 5,000 documents added and every row expanded", seconds * 1e3, 2000.0, " ms");
        if (ExpandedBuilds().count(500))
            BenchGoals::AtMost("study tree: 5,000 documents added and expanded against 500",
                               seconds / ExpandedBuilds().at(500), 15.0);
    }
}

void BM_StudyTreeAddDocuments(benchmark::State& state)
{
    BuildTree(state, false);
}

void BM_StudyTreeAddAndExpandAll(benchmark::State& state)
{
    BuildTree(state, true);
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

// Seconds per row of Expand All, by the recording's seconds.
std::map<int, double>& ExpandAllPerRow()
{
    static std::map<int, double> seconds;
    return seconds;
}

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
        if (seconds == 86400)
            BenchGoals::AtMost("study tree: day's Expand All, added peak memory over the samples",
                               meter.PeakBytes() / samples, 0.05);
        for (int i = 0; i < tree.model()->rowCount(set); ++i)
            rows += 1 + static_cast<std::size_t>(tree.model()->rowCount(tree.model()->index(i, 0, set)));
        tree.setParent(nullptr);
    }
    double expanding = 0.0; // seconds in Expand All, what the row times
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = std::make_unique<ZEVO::Fenwary::CFDATreeListCtrl>();
        const QModelIndex set = ShowSet(*tree, page, *document);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        ExpandAllOfTheSet(*tree, set);
        expanding += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    if (state.iterations() > 0 && rows > 0)
        ExpandAllPerRow()[seconds] = expanding / static_cast<double>(state.iterations()) / static_cast<double>(rows);
    if (seconds == 86400 && ExpandAllPerRow().count(86400) && ExpandAllPerRow().count(10))
        BenchGoals::AtMost("study tree: Expand All's cost per row, the day against 10 s",
                           ExpandAllPerRow().at(86400) / ExpandAllPerRow().at(10), 2.0);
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
BENCHMARK(BM_StudyTreeExpandAllOfAnAnnotationSet)->Arg(10)->Arg(3600)->Arg(86400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudyTreeAddDocuments)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudyTreeAddAndExpandAll)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN_WITH_GOALS();
