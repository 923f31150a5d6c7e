// Building the study tree for many documents of one trial: adding them as the pool announces
// them, then expanding every row down to the recordings. Goal: 5,000 documents in under 2 s,
// and no more than 15 times the time for 500.
#include "pages/Fenwary/CFDATreeListCtrl.h"
#include "pages/Fenwary/tests/CTestDocument.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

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

void BuildTree(benchmark::State& state, bool expand)
{
    Application();
    const auto documents = Documents(static_cast<int>(state.range(0)));
    QWidget page;
    page.resize(400, 800);
    for (auto _ : state) {
        ZEVO::Fenwary::CFDATreeListCtrl tree;
        tree.Create(QRect(0, 0, 400, 800), &page);
        tree.SetSortAscending(false);
        for (const auto& document : documents)
            tree.AddDocument(document->m_path, document.get());
        if (expand)
            tree.ExpandToDepth(tree.topLevelItem(0), 5);
        benchmark::DoNotOptimize(tree.topLevelItem(0)->childCount());
        tree.setParent(nullptr);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StudyTreeAddDocuments(benchmark::State& state)
{
    BuildTree(state, false);
}

void BM_StudyTreeAddAndExpandAll(benchmark::State& state)
{
    BuildTree(state, true);
}

} // namespace

BENCHMARK(BM_StudyTreeAddDocuments)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudyTreeAddAndExpandAll)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
