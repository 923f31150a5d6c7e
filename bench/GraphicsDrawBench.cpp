// Drawing cost of the ECG primitives: it must follow what is visible, not the recording's length.
//
// A 12-lead page: grid and 12 leads of 10 s at 500 Hz into a 1920 x 1080 image (goal: under 16 ms,
// one frame), against the bare cost of the pixels it puts down, measured in the same loop (see
// bench/BareDrawing.h): an image of the same size and format filled white, the paper's lines as
// one-pixel fills and the page's own polylines (the same line segments) through a plain one-pixel
// pen (goal: within 1.3x, the median of the passes' ratios; measured 1.08 to 1.23x on one machine and
// 1.24 to 1.28x on another). Beside putting those pixels down, the page works out its polylines
// from 60,000 samples and its grid from the paper's distances; that may cost a third of the bare
// pixels, which Qt's painter already puts down at its own cheapest.
// One lead of 24 h at 1000 Hz into 1920 pixels: a 10 s window in the middle of the day and the
// whole day on one screen (goal: the whole day within one 16 ms frame, as a reviewer sees it). The
// whole day reads the lead's min/max summary, built once when a recording is shown; its building
// is reported on its own. The whole day costs about 4x the 10 s window, not 2x: its cost is per
// pixel column, and each column reads the samples of its two ends up to the summary's first
// whole block (256 samples), 45,000 samples apart and so far from every cache. Within 2x would
// take blocks of 16 samples, a summary 16 times larger (1/8 of the samples' memory instead of
// 1/128), for time no reviewer sees. The figures are printed against their goals after the run.

#include "graphics/drawing/CTraceSummary.h"
#include "graphics/drawing/DrawTrace.h"
#include "graphics/drawing/TraceGeometry.h"
#include "graphics/drawing/DrawingPrimitives.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include "bench/BareDrawing.h"
#include "bench/Goals.h"
#include "bench/GuiBenchMain.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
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

// Milliseconds per picture of the goal benchmarks (wall clock: a frame is), by name.
std::map<std::string, double>& Figures()
{
    static std::map<std::string, double> figures;
    return figures;
}

// "2.41 ms": the reference a ratio goal is held to, on the goal's line.
std::string BareMilliseconds(double milliseconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f ms", milliseconds);
    return text;
}

// Runs draw once per iteration and notes its mean time under name.
template <class Draw>
void Timed(benchmark::State& state, const std::string& name, Draw draw)
{
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        draw();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (state.iterations() > 0)
        Figures()[name] = seconds * 1e3 / static_cast<double>(state.iterations());
}

// The polylines DrawTrace strokes for the leads of the 12-lead page, one strip each, together.
std::vector<QPolygon> TwelveLeadPolylines(QSize page, double ps, double pu)
{
    const auto& leads = TwelveLeads();
    const int rowHeight = page.height() / 12;
    const ZEVO::Graphics::CSignalOptions defaults;
    std::vector<QPolygon> lines;
    for (int lead = 0; lead < 12; ++lead) {
        const QRect strip(0, lead * rowHeight, page.width(), rowHeight);
        const auto scale = ZEVO::Graphics::StripTraceScale(strip, ps, pu, 0, 0, defaults, page.width());
        const auto trace = ZEVO::Graphics::MakeTracePolylines(leads[lead].data(), leads[lead].data() + leads[lead].size(), scale);
        lines.insert(lines.end(), trace.lines.begin(), trace.lines.end());
    }
    return lines;
}

// The page's passes and their bare references, pair by pair, over every run of the row.
BenchGoals::Pairs& PagePairs()
{
    static BenchGoals::Pairs pairs;
    return pairs;
}

// Each pass draws the page, then its bare reference (see bench/BareDrawing.h): the paper's lines
// (a line every 40 ms and every 0.1 mV) and the page's own polylines, on a picture of the same size
// and format filled white first. Both are timed apart, so that load falls on both alike.
void TwelveLeadPage(benchmark::State& state)
{
    const auto& leads = TwelveLeads();
    QImage image(1920, 1080, QImage::Format_RGB32), bare(image.size(), image.format());
    const int rowHeight = 1080 / 12;
    const double ps = 1920.0 / leads[0].size();
    const double pu = rowHeight / 2.0 * 2.5 / 1000.0; // 2 mV per strip, 2.5 µV per digit
    const std::vector<QPolygon> lines = TwelveLeadPolylines(image.size(), ps, pu);
    double pageSeconds = 0.0, bareSeconds = 0.0;
    BenchGoals::Pairs& pairs = PagePairs();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            image.fill(Qt::white);
            QPainter painter(&image);
            ZEVO::Graphics::DrawGrid(&painter, image.rect(), 10.0f, 2.0f, 12, nullptr);
            for (int lead = 0; lead < 12; ++lead)
                ZEVO::Graphics::DrawTrace(&painter, QRect(0, lead * rowHeight, 1920, rowHeight), leads[lead].data(),
                                          leads[lead].data() + leads[lead].size(), ps, pu, 0, 0, nullptr);
        }
        const double page = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        pageSeconds += page;
        state.PauseTiming(); // the row shows the page alone
        start = std::chrono::steady_clock::now();
        {
            bare.fill(Qt::white);
            QPainter painter(&bare);
            BareDrawing::PaperLines(painter, bare.rect(), 250, 240);
            BareDrawing::Polylines(painter, lines);
        }
        const double bareOne = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bareSeconds += bareOne;
        pairs.Add(page, bareOne);
        state.ResumeTiming();
    }
    if (state.iterations() <= 0)
        return;
    const auto iterations = static_cast<double>(state.iterations());
    Figures()["12-lead page, 10 s at 500 Hz"] = pageSeconds * 1e3 / iterations;
    Figures()["bare lines of the 12-lead page"] = bareSeconds * 1e3 / iterations;
    state.counters["bare_ms"] = bareSeconds * 1e3 / iterations;
    state.counters["segments"] = BareDrawing::Segments(lines) + 251 + 241;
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
    const std::string name = seconds >= 86400.0 ? (summarised ? "whole day" : "whole day without summary") : "10 s window";
    Timed(state, name, [&] {
        image.fill(Qt::white);
        QPainter painter(&image);
        ZEVO::Graphics::DrawGrid(&painter, image.rect(), static_cast<float>(seconds), 2.0f, 1, nullptr);
        ZEVO::Graphics::DrawTrace(&painter, image.rect(), day.data(), day.data() + day.size(), ps, 0.04, xOffset, 0,
                                  nullptr, summarised ? &summary : nullptr);
    });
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
    const int result = RunGuiBenchmarks(argc, argv);
    const auto& figures = Figures();
    for (const char* name : {"12-lead page, 10 s at 500 Hz", "whole day"})
        if (figures.count(name))
            BenchGoals::AtMost(std::string("drawing a picture (one 16 ms frame): ") + name, figures.at(name), 16.0, " ms");
    if (figures.count("12-lead page, 10 s at 500 Hz") && figures.count("bare lines of the 12-lead page")) {
        const double bare = figures.at("bare lines of the 12-lead page");
        BenchGoals::RatioAtMost("drawing a picture: 12-lead page against bare (" + BareMilliseconds(bare) + ")",
                                PagePairs(), 1.3);
    }
    BenchGoals::Print();
    if (figures.count("whole day") && figures.count("10 s window"))
        std::printf("  whole day against the 10 s window: %.2fx (a cost per pixel column, not a goal)\n",
                    figures.at("whole day") / figures.at("10 s window"));
    return result;
}
