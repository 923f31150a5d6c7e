// Documents built elsewhere (the stubs of a state file) added to the document pool one after the
// other, as Load State puts a study back: 5,000, 10,000 and 20,000 of them into an empty pool.
// Figures: the adds' time and the time per add. Goal: adding grows linearly with the documents,
// the time per add of 20,000 within 2x of that of 5,000, each add of 20,000 paired with one of
// 5,000 run right before it (the median of the pairs' ratios).
#include "Lib-PluginSystem/CDocumentPool.h"
#include "ecgmodel/CECGDocument.h"

#include "bench/Goals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A document with nothing to load, under a path that names no file.
class CAddedDocument final : public ZEVO::CECGDocument
{
public:
    explicit CAddedDocument(const std::string& path)
        : ZEVO::CECGDocument("Bench", path, {})
    {
    }
    void LoadECGs() override {}
};

// Seconds that count documents take to go into the emptied pool.
double AddDocuments(int count)
{
    auto* pool = ZEVO::PluginSystem::CDocumentPool::Instance();
    pool->CloseAllDocuments(false);
    std::vector<ZEVO::CECGDocument*> documents;
    documents.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/nowhere/study/ecg%06d.xml", i);
        documents.push_back(new CAddedDocument(name));
    }
    const auto start = std::chrono::steady_clock::now();
    for (ZEVO::CECGDocument* document : documents)
        pool->AddDocument(document, false);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pool->CloseAllDocuments(false);
    return seconds;
}

void BM_PoolAddDocuments(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    constexpr int Reference = 5000;
    BenchGoals::Pairs pairs;
    const auto pair = [&] {
        const double reference = AddDocuments(Reference) / Reference;
        const double seconds = AddDocuments(count);
        pairs.Add(seconds / count, reference);
        return seconds;
    };
    BenchGoals::RunPairs(state, pairs, pair);
    state.counters["per_add_us"] = pairs.Work().empty() ? 0.0 : BenchGoals::Median(pairs.Work()) * 1e6;
    if (count > Reference)
        BenchGoals::RatioAtMost("pool: time per add of " + std::to_string(count) + " documents against 5,000", pairs,
                                2.0);
}

} // namespace

BENCHMARK(BM_PoolAddDocuments)->Arg(5000)->Arg(10000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN_WITH_GOALS();
