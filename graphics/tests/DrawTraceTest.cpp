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

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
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

namespace {

// The rule of MakeTracePolylines read plainly: every visited sample's column and row worked out on
// its own, a column's samples found by comparing their columns, its extent by scanning the values;
// no search, no summary, no shortcut.
std::vector<QPolygon> PlainTracePolylines(const std::vector<short>& samples, const TraceScale& scale)
{
    std::vector<QPolygon> lines;
    if (samples.empty() || !(scale.pixelsPerSample > 0.0) || !std::isfinite(scale.pixelsPerSample) ||
        !std::isfinite(scale.pixelsPerUnit) || !std::isfinite(scale.x0) || !std::isfinite(scale.baseline))
        return lines;
    const auto n = static_cast<long long>(samples.size());
    const auto pixel = [](double value) { return std::isnan(value) ? 0 : static_cast<int>(std::clamp(value, -1e7, 1e7)); };
    const auto columnOf = [&](long long k) {
        return static_cast<long long>(
            std::clamp(scale.x0 + scale.pixelsPerSample * (scale.firstPosition + static_cast<double>(k)) + 0.5, -1e15, 1e15));
    };
    const auto rowOf = [&](short value) { return pixel(std::trunc(scale.baseline - scale.pixelsPerUnit * value + 0.5)); };
    const double lowEdge = std::max(scale.leftEdge, -1e7), highEdge = std::min(scale.rightEdge, 1e7);
    const int left = pixel(lowEdge), right = pixel(highEdge);
    const auto cut = [&](long long ka, long long kb, int edge) {
        long x = edge, y = 0;
        CalcLine(QPoint(pixel(static_cast<double>(columnOf(ka))), rowOf(samples[ka])),
                 QPoint(pixel(static_cast<double>(columnOf(kb))), rowOf(samples[kb])), nullptr, nullptr, &x, &y);
        return pixel(static_cast<double>(y));
    };
    // The pen: a polyline being drawn, lifted into lines.
    QPolygon drawn;
    const auto lift = [&] {
        if (!drawn.isEmpty())
            lines.push_back(drawn);
        drawn.clear();
    };
    const auto moveTo = [&](QPoint p) {
        lift();
        drawn << p;
    };
    const auto lineTo = [&](QPoint p) {
        if (drawn.isEmpty() || drawn.back() != p)
            drawn << p;
        if (drawn.size() == 1)
            drawn << p;
    };
    const auto go = [&](QPoint p) { drawn.isEmpty() ? moveTo(p) : lineTo(p); };

    long long firstVisited = n, lastVisited = -1;
    for (long long k = 0; k < n; ++k) {
        if (firstVisited == n && columnOf(k) >= lowEdge)
            firstVisited = k;
        if (columnOf(k) < highEdge + 1.0)
            lastVisited = k;
    }
    const long long from = std::max(firstVisited - 1, 0LL), to = std::min(lastVisited + 1, n - 1);
    for (long long k = from; k <= to;) {
        const short v = samples[k];
        const long long x = columnOf(k);
        if (v == Missing) {
            lift();
            ++k;
        } else if (x < lowEdge) {
            if (!scale.cutLeft)
                go(QPoint(pixel(static_cast<double>(x)), rowOf(v)));
            else if (k + 1 < n && samples[k + 1] != Missing)
                moveTo(QPoint(left, cut(k, k + 1, left)));
            else
                lift();
            ++k;
        } else if (x > highEdge) {
            if (!scale.cutRight)
                go(QPoint(pixel(static_cast<double>(x)), rowOf(v)));
            else if (!drawn.isEmpty() && k > 0 && samples[k - 1] != Missing && columnOf(k - 1) < right)
                lineTo(QPoint(right, cut(k - 1, k, right)));
            break;
        } else {
            long long end = k + 1;
            while (scale.pixelsPerSample < 1.0 && end <= to && columnOf(end) == x)
                ++end;
            const int column = pixel(static_cast<double>(x));
            short low = 32767, high = -32767;
            bool missing = false;
            for (long long i = k; i < end; ++i) {
                missing = missing || samples[i] == Missing;
                if (samples[i] != Missing) {
                    low = std::min(low, samples[i]);
                    high = std::max(high, samples[i]);
                }
            }
            if (end == k + 1) {
                go(QPoint(column, rowOf(v)));
            } else if (missing) {
                lift();
                lines.push_back(QPolygon({QPoint(column, rowOf(high)), QPoint(column, rowOf(low))}));
            } else {
                go(QPoint(column, rowOf(v)));
                for (short value : {low, high, samples[end - 1]})
                    lineTo(QPoint(column, rowOf(value)));
            }
            k = end;
        }
    }
    lift();
    return lines;
}

// How many of n samples lie between the scale's edges, each sample's column worked out on its own.
std::size_t PlainSamplesInView(long long n, const TraceScale& scale)
{
    if (!(scale.pixelsPerSample > 0.0) || !std::isfinite(scale.pixelsPerSample) || !std::isfinite(scale.pixelsPerUnit) ||
        !std::isfinite(scale.x0) || !std::isfinite(scale.baseline))
        return 0;
    const double lowEdge = std::max(scale.leftEdge, -1e7), highEdge = std::min(scale.rightEdge, 1e7);
    std::size_t count = 0;
    for (long long k = 0; k < n; ++k) {
        const double x = std::clamp(
            std::trunc(scale.x0 + scale.pixelsPerSample * (scale.firstPosition + static_cast<double>(k)) + 0.5), -1e15, 1e15);
        count += x >= lowEdge && x < highEdge + 1.0 ? 1 : 0;
    }
    return count;
}

// Where two sets of polylines first differ, or empty.
std::string FirstDifference(const std::vector<QPolygon>& got, const std::vector<QPolygon>& expected)
{
    for (std::size_t line = 0; line < std::min(got.size(), expected.size()); ++line) {
        if (got[line] == expected[line])
            continue;
        const QPolygon& a = got[line];
        const QPolygon& b = expected[line];
        for (qsizetype p = 0; p < std::min(a.size(), b.size()); ++p)
            if (a[p] != b[p])
                return "line " + std::to_string(line) + " point " + std::to_string(p) + ": (" + std::to_string(a[p].x()) +
                       ", " + std::to_string(a[p].y()) + ") instead of (" + std::to_string(b[p].x()) + ", " +
                       std::to_string(b[p].y()) + ")";
        return "line " + std::to_string(line) + " has " + std::to_string(a.size()) + " points instead of " +
               std::to_string(b.size());
    }
    if (got.size() != expected.size())
        return std::to_string(got.size()) + " lines instead of " + std::to_string(expected.size());
    return {};
}

} // namespace

// The polylines are point for point those of the plain reading, over inputs chosen to break a
// faster one: columns of one sample to hundreds (and of exactly as many as are stepped over before
// a search), values that swing from one extreme to the other, flat ones, gaps alone and in runs,
// every kind of edge, scales that turn the picture upside down or flat or overflow it, with and
// without the summary.
TEST(TracePolylines, MatchAPlainReadingSampleBySample)
{
    std::mt19937 random(11);
    const auto withGaps = [&](std::vector<short> samples) {
        for (std::size_t k = 0; k < samples.size(); ++k)
            if (k % 97 == 5 || (k >= 1000 && k < 1013) || random() % 200 == 0)
                samples[k] = Missing;
        return samples;
    };
    const int count = 4000;
    std::vector<std::pair<const char*, std::vector<short>>> patterns;
    patterns.emplace_back("wave", Wave(count, 777.0, 400.0));
    patterns.emplace_back("wave with gaps", withGaps(Wave(count, 333.0, 1200.0)));
    std::vector<short> swing(count), flat(count, 5), saw(count), noise(count);
    for (int k = 0; k < count; ++k) {
        swing[k] = k % 2 ? 32767 : -32767;
        saw[k] = static_cast<short>(k * 37 % 2001 - 1000);
        noise[k] = static_cast<short>(static_cast<int>(random() % 65535) - 32767);
    }
    patterns.emplace_back("extremes in turn", swing);
    patterns.emplace_back("flat", flat);
    patterns.emplace_back("saw with gaps", withGaps(saw));
    patterns.emplace_back("noise with gaps", withGaps(noise));
    patterns.emplace_back("all missing", std::vector<short>(300, Missing));
    patterns.emplace_back("one sample", std::vector<short>{42});

    // Samples a column: 2.6 (a 12-lead page), 1.3 (the view at 5 s a screen), exactly 16, just over
    // and under 16, 64 and 65 (where the summary may answer), hundreds; and fewer than one.
    const double scales[] = {0.384,     0.77,  1.0 / 16, 1.0 / 16.5, 1.0 / 15.5, 1.0 / 17, 1.0 / 64,
                             1.0 / 65, 1.0 / 300, 0.999, 1.0,      1.9,        3.0};
    const double units[] = {0.1, -0.25, 0.0, 1e300};
    const double origins[] = {0.0, -1234.0, 10.3};
    const int positions[] = {0, 7, -3};
    int index = 0;
    for (const auto& [name, samples] : patterns) {
        const CTraceSummary summary(samples.data(), samples.size());
        for (double ps : scales)
            for (int edges = 0; edges < 3; ++edges)
                for (const CTraceSummary* with : {static_cast<const CTraceSummary*>(nullptr), &summary}) {
                    TraceScale scale;
                    scale.x0 = origins[index % 3];
                    scale.baseline = 45.0;
                    scale.pixelsPerSample = ps;
                    scale.pixelsPerUnit = units[index / 3 % 4];
                    scale.firstPosition = positions[index / 12 % 3];
                    ++index;
                    if (edges == 1) { // a strip that cuts the line
                        scale.leftEdge = 5.0;
                        scale.rightEdge = 700.0;
                        scale.cutLeft = scale.cutRight = true;
                    } else if (edges == 2) { // the device's edges
                        scale.leftEdge = -2.0;
                        scale.rightEdge = 802.0;
                    }
                    const TracePolylines fast = MakeTracePolylines(samples.data(), samples.data() + samples.size(), scale, with);
                    EXPECT_EQ(FirstDifference(fast.lines, PlainTracePolylines(samples, scale)), "")
                        << name << ", " << ps << " px a sample, " << scale.pixelsPerUnit << " px a unit, x0 "
                        << scale.x0 << ", first position " << scale.firstPosition << ", edges " << edges
                        << (with ? ", summarised" : "");
                    if (!with) {
                        EXPECT_EQ(TraceSamplesInView(samples.size(), scale),
                                  PlainSamplesInView(static_cast<long long>(samples.size()), scale))
                            << name << ", " << ps << " px a sample, x0 " << scale.x0 << ", first position "
                            << scale.firstPosition << ", edges " << edges;
                    }
                }
    }

    // A long lead on a screen, a gap and spikes in it, through the summary.
    std::vector<short> day = withGaps(Wave(400000, 1234.5, 900.0));
    day[123457] = 32767;
    day[300001] = -32767;
    const CTraceSummary summary(day.data(), day.size());
    for (double ps : {1920.0 / 400000, 1.0 / 64, 1.0 / 63}) {
        TraceScale scale;
        scale.baseline = 100.0;
        scale.pixelsPerSample = ps;
        scale.pixelsPerUnit = 0.05;
        scale.leftEdge = -2.0;
        scale.rightEdge = 1922.0;
        const TracePolylines fast = MakeTracePolylines(day.data(), day.data() + day.size(), scale, &summary);
        EXPECT_EQ(FirstDifference(fast.lines, PlainTracePolylines(day, scale)), "") << "day at " << ps << " px a sample";
        EXPECT_EQ(TraceSamplesInView(day.size(), scale), PlainSamplesInView(static_cast<long long>(day.size()), scale))
            << "day at " << ps << " px a sample";
    }
}

// The panels leave a lead's clip off where it holds the polylines' box widened by the pen's reach
// (two pixels, or the pen's width and one): stroking with such a clip, the tightest one left off,
// puts down exactly the pixels stroking without it does, for thin, wide and dashed pens, dense and
// sparse traces, spikes, dots beside gaps, on opaque and transparent pictures and through the
// offset a panel paints with inside its window.
TEST(TracePolylines, AClipHoldingThePensReachChangesNoPixel)
{
    App();
    std::vector<short> spikes(600);
    for (std::size_t k = 0; k < spikes.size(); ++k)
        spikes[k] = k % 2 ? 32767 : -32767;
    std::vector<short> gaps = Wave(900, 61.0, 700.0);
    for (std::size_t k = 0; k < gaps.size(); k += 7)
        gaps[k] = Missing;
    struct Trace {
        const char* name;
        std::vector<short> samples;
        double ps, pu;
    };
    const Trace traces[] = {
        {"dense wave", Wave(2500, 777.0, 400.0), 0.384, 0.1},
        {"sparse wave", Wave(120, 40.0, 300.0), 3.0, 0.2},
        {"spikes", spikes, 0.77, 0.003},
        {"dots beside gaps", gaps, 1.9, 0.05},
    };
    const std::pair<int, int> pens[] = {{0, 1}, {0, 2}, {0, 3}, {1, 1}}; // style, width
    for (const Trace& trace : traces)
        for (const auto& [style, width] : pens)
            for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
                for (const QPoint offset : {QPoint(0, 0), QPoint(0, 41)}) {
                    TraceScale scale;
                    scale.x0 = 30.0;
                    scale.baseline = 150.0;
                    scale.pixelsPerSample = trace.ps;
                    scale.pixelsPerUnit = trace.pu;
                    scale.leftEdge = -2.0;
                    scale.rightEdge = 2002.0;
                    const TracePolylines polylines =
                        MakeTracePolylines(trace.samples.data(), trace.samples.data() + trace.samples.size(), scale);
                    QRect bounds;
                    for (const QPolygon& line : polylines.lines)
                        bounds |= line.boundingRect();
                    const int reach = std::max(2, width + 1);
                    const auto stroke = [&](bool clipped) {
                        QImage image(2000, 400, format);
                        image.fill(Qt::white);
                        QPainter painter(&image);
                        painter.translate(offset);
                        if (clipped)
                            painter.setClipRegion(QRegion(bounds.adjusted(-reach, -reach, reach, reach)));
                        painter.setPen(MakePen(style, width, 0x00203040));
                        StrokeTrace(&painter, polylines);
                        return image;
                    };
                    EXPECT_TRUE(stroke(true) == stroke(false)) << trace.name << ", pen " << style << " " << width
                                                               << ", format " << format << ", offset " << offset.y();
                }
}
