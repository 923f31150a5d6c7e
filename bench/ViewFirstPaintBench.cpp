// From opening a day-long 12-lead HL7 file (24 h at 500 Hz, generated once) to the ECG view's
// first picture of it, against the open alone in the same process (goal: within 1.2x), with the
// peak memory of open and picture over the 16-bit samples (goal: within 1.1x). The same for the
// file as the synthesizer writes it by default, with the wave boundaries of every beat and a
// median beat: there the peak of the open alone and the peak the window adds to the opened
// document are reported apart (goal for open and window together: within 1.3x).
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

// The files go with the run's own folder when the run ends.
const std::string& DayFile()
{
    static const std::string path = PoolOpen::SyntheticRecording("bench_view_first_paint", "day_12lead_24h.xml",
                                                                 PoolOpen::DayLongRecording(12, 500));
    return path;
}

const std::string& AnnotatedDayFile()
{
    static const std::string path = [] {
        ZEVO::Tools::SynthOptions options = PoolOpen::DayLongRecording(12, 500);
        options.annotations = true;
        options.median = true;
        return PoolOpen::SyntheticRecording("bench_view_first_paint", "day_12lead_24h_annotated.xml", options);
    }();
    return path;
}

// The view's first picture of the rhythm of the document's first recording, 1920 x 1080.
void FirstPicture(ZEVO::CECGDocument* document)
{
    auto view = std::make_unique<ZEVO::Graphics::CExternalView>();
    view->resize(1920, 1080);
    view->show();
    view->Display(document->front().get(), true);
    benchmark::DoNotOptimize(view->grab());
}

// Each step opens the file alone, then again up to the view's first picture (1920 x 1080, the
// rhythm of the first recording); both start from a heap given back to the system. The time is
// the picture's; x_open is its ratio to the open alone, peak_x_samples the memory the picture's
// run added at its peak over the samples.
void BM_OpenToFirstPaint(benchmark::State& state)
{
    const std::string& path = DayFile();
    auto* pool = PoolOpen::Pool();
    double peak = 0.0;
    BenchGoals::Pairs pairs;
    const auto pair = [&]() -> double {
        double openPeak = 0.0; // asked for, so that the open starts from a heap given back as well
        const double open = PoolOpen::OpenOnce(path, state, {}, &openPeak);
        if (state.error_occurred())
            return open;

        const BenchMemory::CPeakMeter meter;
        const auto start = Clock::now();
        ZEVO::CECGDocument* document = PoolOpen::Load(path);
        FirstPicture(document);
        const double seconds = Since(start);
        pairs.Add(seconds, open);
        if (document->GetMemorySize() > 0)
            peak = std::max(peak, meter.PeakBytes() / static_cast<double>(document->GetMemorySize()));
        pool->CloseAllDocuments(false);
        return seconds;
    };
    BenchGoals::RunPairs(state, pairs, pair);
    state.counters["x_open"] = pairs.Ratio();
    state.counters["open_s"] = PoolOpen::Median(pairs.Reference());
    state.counters["peak_x_samples"] = peak;
    BenchGoals::RatioAtMost("day-long 12-lead HL7: first picture against the open", pairs, 1.2);
    BenchGoals::AtMost("day-long 12-lead HL7: first picture's peak memory over the samples", peak, 1.1);
}
BENCHMARK(BM_OpenToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The annotated day: the open's peak over the samples, then, on the opened document, the peak the
// view's first picture adds over them, and the two together.
void BM_AnnotatedDayPeaks(benchmark::State& state)
{
    const std::string& path = AnnotatedDayFile();
    auto* pool = PoolOpen::Pool();
    double openPeak = 0.0, windowPeak = 0.0;
    for (auto _ : state) {
        const BenchMemory::CPeakMeter openMeter;
        const auto start = Clock::now();
        ZEVO::CECGDocument* document = PoolOpen::Load(path);
        const double samples = document ? static_cast<double>(document->GetMemorySize()) : 0.0;
        if (!document || document->empty() || samples <= 0.0) {
            state.SkipWithError("the file did not open as expected");
            return;
        }
        openPeak = std::max(openPeak, openMeter.PeakBytes() / samples);
        const BenchMemory::CPeakMeter windowMeter;
        FirstPicture(document);
        windowPeak = std::max(windowPeak, windowMeter.PeakBytes() / samples);
        state.SetIterationTime(Since(start));
        pool->CloseAllDocuments(false);
    }
    state.counters["open_peak_x_samples"] = openPeak;
    state.counters["window_peak_x_samples"] = windowPeak;
    state.counters["peak_x_samples"] = openPeak + windowPeak;
    BenchGoals::AtMost("annotated day: peak memory of open and window over the samples", openPeak + windowPeak, 1.3);
}
BENCHMARK(BM_AnnotatedDayPeaks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    const int result = RunGuiBenchmarks(argc, argv);
    return BenchGoals::Finish(result);
}
