// Throughput of the signal-processing library over a day-long lead: resampling from 1000 Hz
// to 250 and 500 Hz, the zero-phase low-pass with its derivative and curve length, and the
// mains canceller. Items are input samples.
#include "bench/Goals.h"
#include "signalprocessing/Filters.h"
#include "signalprocessing/Resampling.h"
#include "signalprocessing/tests/TestSignals.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// 24 h at 1000 Hz, tiled from the real five-minute excerpt.
const std::vector<short>& DayLead()
{
    // Built on the first call and kept until the program ends, so all rows share one copy: 24 x
    // 3600 x 1000 = 86,400,000 samples, about 173 MB. The excerpt must not be empty, as its size
    // is the divisor that wraps k back to its start.
    static const std::vector<short> lead = [] {
            const std::vector<short> excerpt = LoadMitdbExcerpt();
        std::vector<short> day(24u * 3600u * 1000u);
        for (std::size_t k = 0; k < day.size(); ++k)
            day[k] = excerpt[k % excerpt.size()];
        return day;
    }();
    return lead;
}

void BM_ResampleDay(benchmark::State& state)
{
    // Fetched before the loop, so that building the day-long lead on first use is not timed.
    const auto& lead = DayLead();
    for (auto _ : state) {
        // The result is a new vector in each pass, so its allocation and release are part of the
        // time.
        auto out = ZEVO::SignalAnalysis::InterpolateLead(lead, 1000, static_cast<std::uint32_t>(state.range(0)));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lead.size()));
}
BENCHMARK(BM_ResampleDay)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LowPassDay(benchmark::State& state)
{
    const auto& lead = DayLead();
    // The filter reads int samples, so the lead is widened once, outside the timing. With the
    // three float outputs this makes four arrays of about 346 MB each.
    const std::vector<int> x(lead.begin(), lead.end());
    std::vector<float> y(x.size()), d(x.size()), e(x.size());
    double a[4], b[4];
    // Fills a and b once; the loop then times only the filtering with these coefficients.
    ZEVO::SignalAnalysis::butter(1000, a, b, 20.0f);
    for (auto _ : state) {
        ZEVO::SignalAnalysis::filter(x.data(), y.data(), d.data(), e.data(), static_cast<int>(x.size()), 1000, a, b);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(x.size()));
}
BENCHMARK(BM_LowPassDay)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_NotchDay(benchmark::State& state)
{
    const auto& lead = DayLead();
    std::vector<float> out(lead.size());
    for (auto _ : state) {
        ZEVO::SignalAnalysis::NotchFilter(lead.data(), out.data(), static_cast<int>(state.range(0)),
                                          static_cast<int>(lead.size()), 1000, 50);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lead.size()));
}
BENCHMARK(BM_NotchDay)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN_WITH_GOALS();
