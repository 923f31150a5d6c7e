/*
 * Times the painting of ECG report pages by two routes: a view that is loaded once with samples
 * and then painted repeatedly, and a layout function that is handed the recording and its options
 * on each call. Both paint either into a PDF held in memory or onto an image of one A4 page. The
 * synthetic recordings are made before the timed loops, so the rows measure painting and PDF
 * writing. Only the view's 100-page row is held to a goal.
 */
#include "graphics/report/CPrintReportView.h"
#include "graphics/report/ReportPrinting.h"
#include "ecgmodel/CECG.h"
#include "graphics/tests/ReportTestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "bench/Goals.h"

#include <benchmark/benchmark.h>

#include <chrono>

using ZEVO::Graphics::CPrintInfo;
using ZEVO::Graphics::CPrintReportView;

namespace {

// A view holding a 10 s synthetic 12-lead recording with one "3x4 and long lead" page.
struct Report
{
    // Declared before the view, so it is built first and destroyed last: the samples the view is
    // pointed to outlive it.
    CSyntheticEcg ecg;
    CPrintReportView view;

    Report()
    {
        view.SetSampleRate(CSyntheticEcg::Rate);
        view.SetUnits_Mv(CSyntheticEcg::Resolution);
        const short* samples[15];
        for (int i = 0; i < 15; ++i)
            samples[i] = ecg.leadPointers[i];
        view.SetECG(samples, ecg.leadCounts);
        view.SetSubjectData("SUBJ-0042", "J. D.", "12-Mar-1961", "63", "Male");
        view.SetReportType(2, 1);
        view.SetStartSecond(0, 2.5f, 5, 7.5f, 1);
    }
};

void Configure(QPdfWriter& writer)
{
    // At 300 dpi, A4 landscape (297 x 210 mm) comes to about 3508 x 2480 pixels, and the empty
    // margins leave all of it to paint on. Both settings are made before a painter opens the
    // writer, so that they hold from the first page.
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
}

// Pages of the report painted into one PDF held in memory.
void PrintPdfPages(Report& report, int pages)
{
    // The order of these locals matters: they are destroyed in reverse, so the painter ends first,
    // then the writer finishes the PDF while the buffer it writes to still exists.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    Configure(writer);
    QPainter painter(&writer);
    CPrintInfo info;
    info.m_nMaxPage = pages;
    for (int page = 1; page <= pages; ++page) {
        // The writer begins with a page already open, so 100 pages take 99 calls of newPage.
        if (page > 1)
            writer.newPage();
        // The view is set up with a single report page, so each PDF page paints page 1 again and
        // the work grows evenly with the page count.
        info.m_nCurPage = 1;
        report.view.PrintOnDC(&painter, &info);
    }
}

void BM_ReportPagePdf(benchmark::State& state)
{
    Report report;
    for (auto _ : state)
        PrintPdfPages(report, 1);
}
BENCHMARK(BM_ReportPagePdf)->Unit(benchmark::kMillisecond);

void BM_ReportPageImage300dpi(benchmark::State& state)
{
    Report report;
    QImage page(3508, 2480, QImage::Format_RGB32);
    // 300 dpi is 300 / 0.0254 = 11811 dots per metre; with it the image reports the same
    // resolution as the PDF writer.
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    for (auto _ : state) {
        page.fill(Qt::white);
        QPainter painter(&page);
        CPrintInfo info;
        report.view.PrintOnDC(&painter, &info);
        benchmark::DoNotOptimize(page.bits());
    }
}
BENCHMARK(BM_ReportPageImage300dpi)->Unit(benchmark::kMillisecond);

// Goal: no more than 100 times one page. Each 100-page PDF follows a one-page PDF, outside the
// row's time: the pairs' median decides the goal.
void BM_Report100PagesPdf(benchmark::State& state)
{
    Report report;
    BenchGoals::Pairs pairs;
    const auto timed = [&report](int pages) {
        // The clock stops after PrintPdfPages has returned, so the finishing of the PDF by the
        // writer's destructor is counted.
        const auto start = std::chrono::steady_clock::now();
        PrintPdfPages(report, pages);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    BenchGoals::RunPairs(state, pairs, [&] {
        const double onePage = timed(1);
        const double seconds = timed(100);
        // The 100-page time comes first, as the numerator: 1.8 s against 0.02 s for one page is a
        // ratio of 90, within the limit of 100.
        pairs.Add(seconds, onePage);
        return seconds;
    });
    BenchGoals::RatioAtMost("report view: 100-page PDF against one page", pairs, 100.0);
}
BENCHMARK(BM_Report100PagesPdf)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same through the report layout model: a "3x4 and long lead" page of a recording.
void PrintLayoutPages(const ZEVO::CECG& ecg, int pages)
{
    ZEVO::Graphics::CReportOptions options;
    for (int page = 0; page < pages; ++page)
        options.AddDefaultPage(ZEVO::Graphics::LAYOUT_3X4_LONG_LEAD);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    Configure(writer);
    QPainter painter(&writer);
    // Read after Configure, since the size in pixels follows from the resolution and page layout
    // set there.
    const QSize pageSize(writer.width(), writer.height());
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        // Page numbers start at 1, and each has its own entry in the options, unlike the view's
        // one repeated page.
        ZEVO::Graphics::PrintPageOfReport(&painter, pageSize, ZEVO::Graphics::CReportOptions::A4, ecg, nullptr, options,
                                          page, 0);
    }
}

void BM_LayoutPagePdf(benchmark::State& state)
{
    CSyntheticEcg synthetic;
    const auto ecg = synthetic.MakeEcg();
    for (auto _ : state)
        PrintLayoutPages(*ecg, 1);
}
BENCHMARK(BM_LayoutPagePdf)->Unit(benchmark::kMillisecond);

void BM_LayoutPageImage300dpi(benchmark::State& state)
{
    CSyntheticEcg synthetic;
    const auto ecg = synthetic.MakeEcg();
    ZEVO::Graphics::CReportOptions options;
    options.AddDefaultPage(ZEVO::Graphics::LAYOUT_3X4_LONG_LEAD);
    QImage page(3508, 2480, QImage::Format_RGB32);
    for (auto _ : state) {
        page.fill(Qt::white);
        QPainter painter(&page);
        ZEVO::Graphics::PrintPageOfReport(&painter, page.size(), ZEVO::Graphics::CReportOptions::A4, *ecg, nullptr,
                                          options, 1, 0);
        benchmark::DoNotOptimize(page.bits());
    }
}
BENCHMARK(BM_LayoutPageImage300dpi)->Unit(benchmark::kMillisecond);

void BM_Layout100PagesPdf(benchmark::State& state)
{
    CSyntheticEcg synthetic;
    const auto ecg = synthetic.MakeEcg();
    for (auto _ : state)
        PrintLayoutPages(*ecg, 100);
}
BENCHMARK(BM_Layout100PagesPdf)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt chooses its platform plugin when the QApplication is constructed, so this must come
    // first; offscreen lets the bench run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return BenchGoals::Finish(BenchGoals::RunBenchmarks(argc, argv));
}
