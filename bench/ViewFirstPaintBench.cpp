// From opening a day-long 12-lead HL7 file (24 h at 500 Hz, generated once) to the ECG view's
// first picture of it, against the open alone in the same process (goal: within 1.2x), with the
// peak memory of open and picture over the 16-bit samples (goal: within 1.1x). The same for the
// file as the synthesizer writes it by default, with the wave boundaries of every beat and a
// median beat: there the peak of the open alone and the peak the window adds to the opened
// document are summed (goal: within 1.3x). The peaks are those of the first open of a fresh
// process.
#include "ecgmodel/CECGDocument.h"
#include "graphics/view/CExternalView.h"

#include "bench/GuiBenchMain.h"
#include "bench/PoolOpen.h"
#include "bench/ProcessMemory.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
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

// The peaks of memory as a user meets them who opens the file after starting the program: the
// first open of a fresh process, with the plugins loaded. "open and picture": the peak of the open
// and the view's first picture together over the samples. "open, then picture": the peak of the
// open over the samples and the peak the picture then adds, summed.
double FirstOpenPeaks(const std::string& path, bool apart)
{
    PoolOpen::Pool();
    std::optional<BenchMemory::CPeakMeter> meter(std::in_place);
    ZEVO::CECGDocument* document = PoolOpen::Load(path);
    const double samples = document ? static_cast<double>(document->GetMemorySize()) : 0.0;
    if (!document || document->empty() || samples <= 0.0)
        throw std::runtime_error("the file did not open: " + path);
    double peak = 0.0;
    if (apart) {
        peak = meter->PeakBytes() / samples;
        meter.emplace();
    }
    FirstPicture(document);
    return peak + meter->PeakBytes() / samples;
}

const bool FreshWorksOffered =
    BenchGoals::OfferFreshWork("open and picture", [](const std::string& path) { return FirstOpenPeaks(path, false); }) &&
    BenchGoals::OfferFreshWork("open, then picture", [](const std::string& path) { return FirstOpenPeaks(path, true); });

// The highest of three fresh processes' figures for the work (see FirstOpenPeaks); with an error
// that names what failed, 0.
double HighestOfFreshProcesses(benchmark::State& state, const std::string& work, const std::string& path)
{
    double highest = 0.0;
    try {
        for (int i = 0; i < 3; ++i)
            highest = std::max(highest, FreshProcess::Seconds(work, path));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    return highest;
}

// Each step opens the file alone, then again up to the view's first picture (1920 x 1080, the
// rhythm of the first recording); both start from a heap given back to the system. The time is
// the picture's; x_open is its ratio to the open alone. peak_x_samples is the memory open and
// picture added at their peak over the samples as the first open of a fresh process.
void BM_OpenToFirstPaint(benchmark::State& state)
{
    const std::string& path = DayFile();
    auto* pool = PoolOpen::Pool();
    BenchGoals::Pairs pairs;
    const auto pair = [&]() -> double {
        malloc_trim(0);
        const double open = PoolOpen::OpenOnce(path, state, {});
        if (state.error_occurred())
            return open;

        malloc_trim(0);
        const auto start = Clock::now();
        ZEVO::CECGDocument* document = PoolOpen::Load(path);
        FirstPicture(document);
        const double seconds = Since(start);
        pairs.Add(seconds, open);
        pool->CloseAllDocuments(false);
        return seconds;
    };
    BenchGoals::RunPairs(state, pairs, pair);
    if (state.error_occurred())
        return;
    const double peak = HighestOfFreshProcesses(state, "open and picture", path);
    state.counters["x_open"] = pairs.Ratio();
    state.counters["open_s"] = PoolOpen::Median(pairs.Reference());
    state.counters["peak_x_samples"] = peak;
    BenchGoals::RatioAtMost("day-long 12-lead HL7: first picture against the open", pairs, 1.2);
    BenchGoals::AtMost("day-long 12-lead HL7: first picture's " + BenchMemory::AddedPeakMemory + " over the samples",
                       peak, 1.1);
}
BENCHMARK(BM_OpenToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The annotated day: the open's peak over the samples, then, on the opened document, the peak the
// view's first picture adds over them, and the two together, as the first open of a fresh process
// (see FirstOpenPeaks). The time is that of an open and picture in this process.
void BM_AnnotatedDayPeaks(benchmark::State& state)
{
    const std::string& path = AnnotatedDayFile();
    auto* pool = PoolOpen::Pool();
    for (auto _ : state) {
        const auto start = Clock::now();
        ZEVO::CECGDocument* document = PoolOpen::Load(path);
        if (!document || document->empty()) {
            state.SkipWithError(("the file did not open as expected: " + path).c_str());
            return;
        }
        FirstPicture(document);
        state.SetIterationTime(Since(start));
        pool->CloseAllDocuments(false);
    }
    const double peaks = HighestOfFreshProcesses(state, "open, then picture", path);
    state.counters["peak_x_samples"] = peaks;
    if (!state.error_occurred())
        BenchGoals::AtMost("annotated day: open and window's " + BenchMemory::AddedPeakMemory + " over the samples",
                           peaks, 1.3);
}
BENCHMARK(BM_AnnotatedDayPeaks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // A fresh process shows the view too (see FirstOpenPeaks).
    if (argc == 4 && std::strcmp(argv[1], BenchGoals::FreshProcessFlag) == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return BenchGoals::RunFreshWork(argv[2], argv[3]);
    }
    const int result = RunGuiBenchmarks(argc, argv);
    return BenchGoals::Finish(result);
}
