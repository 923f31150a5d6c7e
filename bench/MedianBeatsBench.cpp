// Median beats of a 10 s, a 5 min and a 1 h twelve-lead recording at 500 Hz (real beats of MIT-BIH
// record 208 scaled per lead, so the premature beats and artefacts of the excerpt are there; the
// hour repeats the 5 min excerpt). Every beat's shape is compared with every other beat's, so the
// cost grows with the square of the beats: each row prints its beats and its processor time against
// the 10 s row's (x10s), which runs first; processor time, as the machine may be shared.
#include "bench/Goals.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CMedianECG.h"
#include "signalprocessing/BeatDetection.h"
#include "signalprocessing/MedianBeats.h"
#include "signalprocessing/Resampling.h"
#include "signalprocessing/tests/TestSignals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <vector>

namespace {

ZEVO::CECG TwelveLeads(double seconds)
{
    const std::vector<short> source = ZEVO::SignalAnalysis::InterpolateLead(LoadMitdbExcerpt(), 360, 500);
    std::vector<short> excerpt;
    const auto length = static_cast<std::size_t>(seconds * 500);
    while (excerpt.size() < length)
        excerpt.insert(excerpt.end(), source.begin(),
                       source.begin() + static_cast<std::ptrdiff_t>(std::min(source.size(), length - excerpt.size())));
    ZEVO::CECG ecg;
    const double gains[] = {0.6, 1.0, 0.4, -0.8, 0.1, 0.7, -0.5, 0.4, 0.8, 1.2, 1.1, 0.9};
    for (int l = 0; l < 12; ++l) {
        auto* channel = ecg.AddChannel(
            ZEVO::CLeadID(static_cast<ZEVO::LeadSpecification::LEAD_SPECIFICATION>(5 + l), ""), 200, 500, 0);
        for (short v : excerpt)
            channel->m_samples.push_back(static_cast<short>(v * gains[l]));
    }
    return ecg;
}

// Processor seconds per call of the 10 s row.
double g_tenSecondsPerCall = 0.0;

void BM_MakeMedians(benchmark::State& state)
{
    const ZEVO::CECG ecg = TwelveLeads(static_cast<double>(state.range(0)));
    ZEVO::Median::LeadList leads;
    for (const auto& channel : ecg)
        leads.push_back(&channel->m_samples);
    ZEVO::Median::BeatList beats;
    std::vector<bool> excluded;
    ZEVO::Median::DetectSynchronousBeats(beats, leads, std::vector<std::int32_t>(leads.size(), 0), excluded, 500);
    const std::clock_t start = std::clock();
    for (auto _ : state) {
        ZEVO::CMedianECG median;
        benchmark::DoNotOptimize(ZEVO::Median::MakeMediansEx(&ecg, &median));
    }
    const double perCall = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC
                           / static_cast<double>(state.iterations());
    if (state.range(0) == 10)
        g_tenSecondsPerCall = perCall;
    state.counters["beats"] = static_cast<double>(beats.size());
    if (g_tenSecondsPerCall > 0.0)
        state.counters["x10s"] = perCall / g_tenSecondsPerCall;
}
BENCHMARK(BM_MakeMedians)->Arg(10)->Arg(300)->Arg(3600)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN_WITH_GOALS();
