// From opening a day-long 12-lead HL7 file (24 h at 500 Hz, generated once) to the ECG view's
// first picture of it, against the open alone in the same process (goal: within 1.2x), with the
// peak memory of open and picture over the 16-bit samples (goal: within 1.1x).
#include "ecgmodel/CECGDocument.h"
#include "graphics/view/CExternalView.h"

#include "bench/GuiBenchMain.h"
#include "bench/PoolOpen.h"
#include "bench/ProcessMemory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The file goes with the run's own folder when the run ends.
const std::string& DayFile()
{
    static const std::string path = PoolOpen::SyntheticRecording("bench_view_first_paint", "day_12lead_24h.xml",
                                                                 PoolOpen::DayLongRecording(12, 500));
    return path;
}

// Each step opens the file alone, then again up to the view's first picture (1920 x 1080, the
// rhythm of the first recording); both start from a heap given back to the system. The time is
// the picture's; x_open is its ratio to the open alone, peak_x_samples the memory the picture's
// run added at its peak over the samples.
void BM_OpenToFirstPaint(benchmark::State& state)
{
    const std::string& path = DayFile();
    auto* pool = PoolOpen::Pool();
    double openTotal = 0.0, paintTotal = 0.0, peak = 0.0;
    for (auto _ : state) {
        double openPeak = 0.0; // asked for, so that the open starts from a heap given back as well
        openTotal += PoolOpen::OpenOnce(path, state, {}, &openPeak);
        if (state.error_occurred())
            return;

        const BenchMemory::CPeakMeter meter;
        const auto start = Clock::now();
        ZEVO::CECGDocument* document = pool->GetLoadedDocument(path, false);
        auto view = std::make_unique<ZEVO::Graphics::CExternalView>();
        view->resize(1920, 1080);
        view->show();
        view->Display(document->front().get(), true);
        benchmark::DoNotOptimize(view->grab());
        const double seconds = Since(start);
        paintTotal += seconds;
        state.SetIterationTime(seconds);
        if (document->GetMemorySize() > 0)
            peak = std::max(peak, meter.PeakBytes() / static_cast<double>(document->GetMemorySize()));
        view.reset();
        pool->CloseAllDocuments(false);
    }
    state.counters["x_open"] = paintTotal / openTotal;
    state.counters["open_s"] = openTotal / static_cast<double>(state.iterations());
    state.counters["peak_x_samples"] = peak;
}
BENCHMARK(BM_OpenToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return RunGuiBenchmarks(argc, argv);
}
