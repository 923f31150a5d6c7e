#include "graphics/drawing/CTraceSummary.h"
#include "graphics/drawing/DrawTrace.h"
#include "graphics/drawing/DrawingPrimitives.h"
#include "graphics/drawing/TraceGeometry.h"
#include "graphics/drawing/PaintHelpers.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include "graphics/tests/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <vector>

using namespace ZEVO::Graphics;
using namespace ZEVO::Graphics::Testing;

namespace {

bool InkInColumn(const QImage& image, int x)
{
    for (int y = 0; y < image.height(); ++y)
        if (image.pixel(x, y) != qRgb(255, 255, 255))
            return true;
    return false;
}

// Topmost and lowest inked row of a column, (-1, -1) when none.
std::pair<int, int> ColumnExtent(const QImage& image, int x)
{
    int low = -1, high = -1;
    for (int y = 0; y < image.height(); ++y)
        if (image.pixel(x, y) != qRgb(255, 255, 255)) {
            if (low < 0)
                low = y;
            high = y;
        }
    return {low, high};
}

std::vector<short> Wave(int count, double period, double amplitude)
{
    std::vector<short> samples(count);
    for (int k = 0; k < count; ++k)
        samples[k] = static_cast<short>(std::lround(amplitude * std::sin(2.0 * M_PI * k / period) +
                                                    0.3 * amplitude * std::sin(2.0 * M_PI * k / 7.3)));
    return samples;
}

constexpr short Missing = -32768;

} // namespace

// No line leads to or from a missing sample, whether samples are wider apart than pixels or
// many share a pixel column.
TEST(DrawTrace, MissingSamplesLeaveGaps)
{
    App();
    {
        std::vector<short> samples = Wave(20, 10.0, 30.0);
        samples[8] = samples[9] = samples[10] = Missing;
        QImage image = White(200, 100);
        {
            QPainter painter(&image);
            DrawTrace(&painter, QRect(0, 0, 200, 100), samples.data(), samples.data() + samples.size(), 10.0, 1.0, 0,
                      0, nullptr);
        }
        EXPECT_TRUE(InkInColumn(image, 70));
        EXPECT_TRUE(InkInColumn(image, 110));
        for (int x = 71; x < 110; ++x)
            EXPECT_FALSE(InkInColumn(image, x)) << x;
        EXPECT_EQ(ColumnExtent(image, 30).second < 90, true); // nothing drawn towards -32768
    }
    {
        std::vector<short> samples = Wave(10000, 500.0, 30.0);
        std::fill(samples.begin() + 4000, samples.begin() + 6000, Missing);
        samples[8000] = Missing; // one lone gap inside a column
        const CTraceSummary summary(samples.data(), samples.size());
        for (const CTraceSummary* with : {static_cast<const CTraceSummary*>(nullptr), &summary}) {
            QImage image = White(200, 100);
            {
                QPainter painter(&image);
                DrawTrace(&painter, QRect(0, 0, 200, 100), samples.data(), samples.data() + samples.size(), 0.02,
                          1.0, 0, 0, nullptr, with);
            }
            for (int x = 81; x < 120; ++x)
                EXPECT_FALSE(InkInColumn(image, x)) << x;
            EXPECT_TRUE(InkInColumn(image, 79));
            EXPECT_TRUE(InkInColumn(image, 121));
            EXPECT_TRUE(InkInColumn(image, 160));
            EXPECT_LT(ColumnExtent(image, 160).second, 90);
        }
    }
}

// Where many samples share a pixel column the trace covers, per column, exactly the rows the full
// polyline through every sample covers; with or without the summary.
TEST(DrawTrace, DenseSamplesDrawTheFullExtentOfEachColumn)
{
    App();
    const std::vector<short> samples = Wave(40000, 777.0, 400.0);
    const CTraceSummary summary(samples.data(), samples.size());
    const double ps = 300.0 / samples.size(), pu = 0.1;
    QImage reference = White(320, 120);
    {
        QPainter painter(&reference);
        QPolygon points;
        for (std::size_t k = 0; k < samples.size(); ++k)
            points << QPoint(static_cast<int>(10 + ps * k + 0.5), static_cast<int>(std::trunc(60 - pu * samples[k] + 0.5)));
        painter.setPen(QPen(Qt::black, 1));
        painter.drawPolyline(points);
    }
    for (const CTraceSummary* with : {static_cast<const CTraceSummary*>(nullptr), &summary}) {
        QImage image = White(320, 120);
        {
            QPainter painter(&image);
            DrawTrace(&painter, QRect(10, 0, 300, 120), samples.data(), samples.data() + samples.size(), ps, pu, 0, 0,
                      nullptr, with);
        }
        for (int x = 10; x < 310; ++x)
            EXPECT_EQ(ColumnExtent(image, x), ColumnExtent(reference, x)) << x;
    }
}

// A whole day on one screen reads only the summary's blocks: every spike still shows within a
// column of its place, and a gap in the recording stays a gap.
TEST(DrawTrace, SummarisedDayKeepsEverySpikeAndGap)
{
    App();
    constexpr int columns = 400, perColumn = 5000;
    std::vector<short> samples(static_cast<std::size_t>(columns) * perColumn, 0);
    const int spikes[] = {12345, 250000, 499999, 500000, 1234567, 1999999 - 2 * perColumn};
    for (int at : spikes)
        samples[at] = 400;
    std::fill(samples.begin() + 1500000, samples.begin() + 1600000, Missing);
    const CTraceSummary summary(samples.data(), samples.size());
    QImage image = White(columns, 100);
    {
        QPainter painter(&image);
        DrawTrace(&painter, QRect(0, 0, columns, 100), samples.data(), samples.data() + samples.size(),
                  1.0 / perColumn, 0.1, 0, 0, nullptr, &summary);
    }
    for (int at : spikes) {
        const int column = at / perColumn;
        int top = 100;
        for (int x = std::max(0, column - 1); x <= std::min(columns - 1, column + 1); ++x)
            top = std::min(top, ColumnExtent(image, x).first);
        EXPECT_EQ(top, 10) << at; // 50 - 0.1 x 400
    }
    EXPECT_EQ(ColumnExtent(image, 200).first, 50); // flat base line
    for (int x = 301; x < 319; ++x)
        EXPECT_FALSE(InkInColumn(image, x)) << x;
    EXPECT_TRUE(InkInColumn(image, 321));
}

TEST(TraceSummary, ExtentsOfAnyRunMatchAScan)
{
    std::vector<short> samples = Wave(70000, 1234.5, 3000.0);
    samples[5] = Missing;
    std::fill(samples.begin() + 300, samples.begin() + 5000, Missing);
    samples[69999] = 32767;
    samples[40000] = Missing; // alone in its blocks of every size
    const CTraceSummary summary(samples.data(), samples.size());
    std::vector<std::pair<std::size_t, std::size_t>> runs = {
        {0, 1},     {0, 16},       {3, 9},      {290, 310},     {300, 5000},  {17, 65553},
        {4096, 8192}, {1, 70000},  {69990, 80000}, {39999, 40001}, {40001, 69000}, {32768, 49152}};
    std::mt19937 random(7);
    for (int k = 0; k < 300; ++k) {
        const std::size_t a = random() % 70001, b = random() % 70001;
        runs.emplace_back(std::min(a, b), std::max(a, b) + 1);
    }
    // Every length up to past a whole block, from starts around a lone missing sample and the
    // largest one: samples are taken 16 at a time, and these fall in every lane and in the rest.
    for (const std::size_t around : {40000u, 69999u})
        for (std::size_t begin = around - 20; begin <= around + 1; ++begin)
            for (std::size_t length = 0; length <= 300; ++length)
                runs.emplace_back(begin, begin + length);
    for (auto [begin, end] : runs) {
        CTraceSummary::Extent expected;
        expected.min = 32767;
        expected.max = -32768;
        for (std::size_t k = begin; k < std::min<std::size_t>(end, samples.size()); ++k) {
            if (samples[k] == Missing) {
                expected.anyMissing = true;
                continue;
            }
            expected.anyValid = true;
            expected.min = std::min(expected.min, samples[k]);
            expected.max = std::max(expected.max, samples[k]);
        }
        const CTraceSummary::Extent got = summary.Query(begin, end);
        EXPECT_EQ(got.anyValid, expected.anyValid) << begin << " " << end;
        EXPECT_EQ(got.anyMissing, expected.anyMissing) << begin << " " << end;
        if (expected.anyValid) {
            EXPECT_EQ(got.min, expected.min) << begin << " " << end;
            EXPECT_EQ(got.max, expected.max) << begin << " " << end;
        }
    }
}

// The trace is cut at the strip's left and right edges unless it may go beyond them.
TEST(DrawTrace, StaysInsideTheStripUnlessAllowedOut)
{
    App();
    const std::vector<short> samples = Wave(400, 40.0, 30.0);
    for (int out : {0, 1}) {
        CSignalOptions options;
        options.CanGoOutFromBoundary = out;
        QImage image = White(400, 100);
        {
            QPainter painter(&image);
            DrawTrace(&painter, QRect(100, 0, 200, 100), samples.data(), samples.data() + samples.size(), 1.0, 1.0,
                      -100, 0, &options);
        }
        EXPECT_EQ(InkInColumn(image, 20), out == 1);
        EXPECT_EQ(InkInColumn(image, 350), out == 1);
        EXPECT_TRUE(InkInColumn(image, 100));
        EXPECT_TRUE(InkInColumn(image, 299));
        EXPECT_FALSE(InkInColumn(image, 98) && out == 0);
        EXPECT_FALSE(InkInColumn(image, 302) && out == 0);
    }
}

// Sample style: a stem from the base line and a circle per sample, only within the strip.
TEST(DrawTrace, SampleStyleDrawsStemsAndCircles)
{
    App();
    const std::vector<short> samples = {20, -20, 0, 30, Missing, 25};
    CSignalOptions options;
    options.SignalStyle = 1;
    options.CircleRadius = 3;
    QImage image = White(120, 100);
    {
        QPainter painter(&image);
        DrawTrace(&painter, QRect(0, 0, 100, 100), samples.data(), samples.data() + samples.size(), 20.0, 1.0, 10, 0,
                  &options);
    }
    // Sample 0 at (10, 30): stem from the base line (y 49) up to the circle, circle around the sample.
    EXPECT_NE(image.pixel(10, 45), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(10, 30), qRgb(255, 255, 255)); // the circle's middle stays open
    EXPECT_NE(image.pixel(13, 30), qRgb(255, 255, 255));
    // Sample 1 below the base line at (30, 70).
    EXPECT_NE(image.pixel(30, 60), qRgb(255, 255, 255));
    EXPECT_FALSE(InkInColumn(image, 90));  // the missing sample
    EXPECT_FALSE(InkInColumn(image, 110)); // sample 5 lies beyond the strip
}

// A synthetic 12-lead resting ECG on millimetre paper: 25 mm/s, 10 mm/mV at 4 pixels a millimetre,
// four columns of 2.5 s by three rows and a rhythm strip of lead II, as a paper ECG prints it.
TEST(DrawTrace, SyntheticTwelveLeadEcgOnPaper)
{
    App();
    ZEVO::Tools::SynthOptions synth;
    const auto leads = ZEVO::Tools::SynthesizeLeads(synth);
    ASSERT_EQ(leads.size(), 12u);
    const char* names[] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
    constexpr int pxPerMm = 4, margin = 15 * pxPerMm, top = 20;
    constexpr int left = 20 + margin; // the calibration pulses stand in the margin before the traces
    constexpr int rowHeight = 30 * pxPerMm, columnWidth = 125 * pxPerMm / 2; // 2.5 s = 62.5 mm
    const double ps = 25.0 * pxPerMm / synth.sampleRate;
    const double pu = 10.0 * pxPerMm * synth.microvoltsPerDigit / 1000.0;
    const int width = 4 * columnWidth, height = 4 * rowHeight;
    QImage image = White(left + width + 20, top + height + 30);
    ASSERT_EQ(std::lround(10.6 * 25 * pxPerMm), width + margin); // the grid's seconds
    QPainter painter(&image);
    painter.setPen(Qt::black);
    CGridOptions grid;
    grid.ResolutionLabel = "25 mm/s 10 mm/mV";
    DrawGrid(&painter, QRect(left - margin, top, width + margin, height), 10.6f, 3.0f, 4, &grid);
    painter.setFont(MakeFont("Arial", 16, 700));
    const int perColumn = static_cast<int>(2.5 * synth.sampleRate);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) {
            const int lead = column * 3 + row;
            const QRect strip(left + column * columnWidth, top + row * rowHeight, columnWidth, rowHeight);
            const short* first = leads[lead].data() + column * perColumn;
            DrawTrace(&painter, strip, first, first + perColumn, ps, pu, 0, 0, nullptr);
            painter.drawText(strip.left() + 6, strip.top() + 22, names[lead]);
        }
    for (int row = 0; row < 3; ++row)
        DrawPulse(&painter, QPoint(left - margin / 2, top + row * rowHeight + rowHeight / 2), 10 * pxPerMm, nullptr);
    const QRect rhythm(left, top + 3 * rowHeight, width, rowHeight);
    DrawPulse(&painter, QPoint(left - margin / 2, rhythm.top() + rowHeight / 2), 10 * pxPerMm, nullptr);
    DrawTrace(&painter, rhythm, leads[1].data(), leads[1].data() + leads[1].size(), ps, pu, 0, 0, nullptr);
    painter.drawText(rhythm.left() + 6, rhythm.top() + 22, "II");
    DrawRuler(&painter, QRect(left - margin, top + height + 4, width + margin, 20), 10.6f);
    painter.end();
    SaveImage(image, "synthetic_12_lead_ecg_on_paper.png");

    // The QRS complexes of lead II reach above the base line by about 1.2 mV (48 pixels).
    int highest = image.height();
    for (int x = rhythm.left() + 100; x < rhythm.right(); ++x)
        for (int y = rhythm.top(); y < rhythm.bottom(); ++y)
            if (image.pixel(x, y) == qRgb(0, 0, 0)) {
                highest = std::min(highest, y);
                break;
            }
    EXPECT_NEAR(rhythm.top() + rowHeight / 2 - highest, 48, 10);
}

// The pure geometry step: on every pixel column, the polylines reach exactly from the largest to
// the smallest sample that falls on it, whether the column holds one sample or thousands, read
// directly or through the summary; a missing sample breaks the line.
TEST(TracePolylines, EachColumnSpansTheMinAndMaxOfItsSamples)
{
    struct Case {
        int count;
        double pixelsPerSample;
        bool summarised;
        int gapAt; // -1: none
    };
    const Case cases[] = {
        {5000, 0.2, false, -1},        // 10 s at 500 Hz on 1000 pixels: five samples a column
        {5000, 0.2, true, 2500},
        {200, 3.0, false, -1},         // samples wider apart than pixels
        {2000000, 1.0 / 5000, true, -1}, // a long recording on 400 columns, through the summary
        {2000000, 1.0 / 5000, false, 777777},
        {40000, 300.0 / 40000, true, 12345},
    };
    for (const Case& c : cases) {
        std::vector<short> samples = Wave(c.count, 777.0, 400.0);
        if (c.gapAt >= 0)
            std::fill(samples.begin() + c.gapAt, samples.begin() + std::min(c.count, c.gapAt + 3), Missing);
        const CTraceSummary summary(samples.data(), samples.size());
        TraceScale scale;
        scale.x0 = 10.0;
        scale.baseline = 60.0;
        scale.pixelsPerSample = c.pixelsPerSample;
        scale.pixelsPerUnit = 0.1;
        const TracePolylines trace =
            MakeTracePolylines(samples.data(), samples.data() + samples.size(), scale, c.summarised ? &summary : nullptr);
        // The expected extent per column: the samples that fall on it, one by one.
        std::map<int, std::pair<int, int>> expected, drawn;
        for (int k = 0; k < c.count; ++k) {
            if (samples[k] == Missing)
                continue;
            const int x = static_cast<int>(scale.x0 + c.pixelsPerSample * k + 0.5);
            const int y = static_cast<int>(std::trunc(scale.baseline - scale.pixelsPerUnit * samples[k] + 0.5));
            auto [at, fresh] = expected.try_emplace(x, y, y);
            at->second = {std::min(at->second.first, y), std::max(at->second.second, y)};
        }
        int lastX = std::numeric_limits<int>::min();
        for (const QPolygon& line : trace.lines)
            for (const QPoint& point : line) {
                auto [at, fresh] = drawn.try_emplace(point.x(), point.y(), point.y());
                at->second = {std::min(at->second.first, point.y()), std::max(at->second.second, point.y())};
                EXPECT_GE(point.x(), lastX); // left to right, polyline after polyline
                lastX = point.x();
            }
        EXPECT_EQ(drawn, expected) << c.count << " samples at " << c.pixelsPerSample;
        // No polyline steps over the gap.
        if (c.gapAt >= 0) {
            const int gapX = static_cast<int>(scale.x0 + c.pixelsPerSample * (c.gapAt + 1) + 0.5);
            for (const QPolygon& line : trace.lines)
                if (line.size() > 1 && line.front().x() < gapX && line.back().x() > gapX)
                    ADD_FAILURE() << "a line crosses the gap at " << gapX;
        }
    }
}

// Stroking only the columns of a partial repaint draws the same pixels there as stroking it all.
TEST(TracePolylines, StrokingAPartDrawsWhatTheWholeDrawsThere)
{
    App();
    const std::vector<short> samples = Wave(5000, 500.0, 300.0);
    TraceScale scale;
    scale.baseline = 50.0;
    scale.pixelsPerSample = 0.2;
    scale.pixelsPerUnit = 0.1;
    const TracePolylines trace = MakeTracePolylines(samples.data(), samples.data() + samples.size(), scale);
    QImage whole = White(1000, 100), part = White(1000, 100);
    {
        QPainter painter(&whole);
        StrokeTrace(&painter, trace);
    }
    {
        QPainter painter(&part);
        painter.setClipRect(QRect(400, 0, 40, 100));
        StrokeTrace(&painter, trace, 400, 439);
    }
    for (int x = 400; x < 440; ++x)
        EXPECT_EQ(ColumnExtent(part, x), ColumnExtent(whole, x)) << x;
}
