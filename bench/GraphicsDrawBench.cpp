// Drawing cost of the ECG primitives: it must follow what is visible, not the recording's length.
//
// A 12-lead page: grid and 12 leads of 10 s at 500 Hz into a 1920 x 1080 image (goal: under 16 ms).
// One lead of 24 h at 1000 Hz into 1920 pixels: a 10 s window in the middle of the day and the
// whole day on one screen (goal: the whole day costs no more than 2x the 10 s window). The whole
// day reads the lead's min/max summary, built once when a recording is shown; its building is
// reported on its own.

#include "graphics/drawing/CTraceSummary.h"
#include "graphics/drawing/DrawTrace.h"
#include "graphics/drawing/DrawingPrimitives.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include "bench/GuiBenchMain.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <vector>

namespace {

const std::vector<std::vector<short>>& TwelveLeads()
{
    static const auto leads = ZEVO::Tools::SynthesizeLeads(ZEVO::Tools::SynthOptions());
    return leads;
}

// 24 h at 1000 Hz: ten synthetic seconds repeated.
const std::vector<short>& DayLead()
{
    static const std::vector<short> day = [] {
        ZEVO::Tools::SynthOptions options;
        options.leadCount = 1;
        options.sampleRate = 1000;
        const std::vector<short> block = ZEVO::Tools::SynthesizeLeads(options).front();
        std::vector<short> samples;
        samples.reserve(block.size() * 8640);
        for (int i = 0; i < 8640; ++i)
            samples.insert(samples.end(), block.begin(), block.end());
        return samples;
    }();
    return day;
}

void TwelveLeadPage(benchmark::State& state)
{
    const auto& leads = TwelveLeads();
    QImage image(1920, 1080, QImage::Format_RGB32);
    const int rowHeight = 1080 / 12;
    const double ps = 1920.0 / leads[0].size();
    const double pu = rowHeight / 2.0 * 2.5 / 1000.0; // 2 mV per strip, 2.5 µV per digit
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        ZEVO::Graphics::DrawGrid(&painter, image.rect(), 10.0f, 2.0f, 12, nullptr);
        for (int lead = 0; lead < 12; ++lead)
            ZEVO::Graphics::DrawTrace(&painter, QRect(0, lead * rowHeight, 1920, rowHeight), leads[lead].data(),
                                      leads[lead].data() + leads[lead].size(), ps, pu, 0, 0, nullptr);
    }
}
BENCHMARK(TwelveLeadPage)->Unit(benchmark::kMillisecond);

void DayLeadWindow(benchmark::State& state, double seconds, bool summarised)
{
    const auto& day = DayLead();
    static const ZEVO::Graphics::CTraceSummary summary(day.data(), day.size());
    QImage image(1920, 200, QImage::Format_RGB32);
    const double ps = 1920.0 / (seconds * 1000.0);
    // The window ends at the end of the day, or shows the 10 s from noon.
    const long long start = seconds >= 86400.0 ? 0 : 43200LL * 1000;
    const int xOffset = static_cast<int>(-start * ps);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        ZEVO::Graphics::DrawGrid(&painter, image.rect(), static_cast<float>(seconds), 2.0f, 1, nullptr);
        ZEVO::Graphics::DrawTrace(&painter, image.rect(), day.data(), day.data() + day.size(), ps, 0.04, xOffset, 0,
                                  nullptr, summarised ? &summary : nullptr);
    }
}
BENCHMARK_CAPTURE(DayLeadWindow, TenSeconds, 10.0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DayLeadWindow, WholeDay, 86400.0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DayLeadWindow, WholeDayWithoutSummary, 86400.0, false)->Unit(benchmark::kMillisecond);

void DaySummaryBuild(benchmark::State& state)
{
    const auto& day = DayLead();
    for (auto _ : state) {
        ZEVO::Graphics::CTraceSummary summary(day.data(), day.size());
        benchmark::DoNotOptimize(summary.Size());
    }
}
BENCHMARK(DaySummaryBuild)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunGuiBenchmarks(argc, argv);
}
