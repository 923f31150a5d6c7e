#include "graphics/drawing/BitmapFunctions.h"
#include "graphics/drawing/DrawTrace.h"
#include "graphics/drawing/DrawingPrimitives.h"
#include "graphics/drawing/DrawingPrimitives_p.h"
#include "graphics/drawing/PaintHelpers.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include "graphics/tests/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ZEVO::Graphics;
using namespace ZEVO::Graphics::Testing;

namespace {

QRgb Rgb(std::uint32_t colorref)
{
    return ToQColor(colorref).rgb();
}

int CountInRow(const QImage& image, int y, QRgb colour)
{
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        count += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return count;
}

int CountInColumn(const QImage& image, int x, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        count += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return count;
}

} // namespace

// 10 s, 2 mV and 12 leads on 1250 x 1200 pixels (5 pixels a box): 250 columns and 240 rows of thin
// boxes, every fifth line thick from the left edge and from the fifth row line; none on the top edge.
TEST(DrawGrid, DefaultGridHasThePaperBoxCounts)
{
    App();
    QImage image = White(1260, 1210);
    {
        QPainter painter(&image);
        DrawGrid(&painter, QRect(0, 0, 1250, 1200), 10.0f, 2.0f, 12, nullptr);
    }
    const QRgb thin = Rgb(SmoothColor(0x8C8CFF, 0.6666667f));
    const QRgb thick = Rgb(0x8C8CFF);
    EXPECT_EQ(CountInRow(image, 2, thick), 51);  // x = 0, 25, ..., 1250
    EXPECT_EQ(CountInRow(image, 2, thin), 200);
    EXPECT_EQ(CountInColumn(image, 2, thick), 48); // y = 25, 50, ..., 1200 is outside
    EXPECT_EQ(CountInColumn(image, 2, thin), 192);
    EXPECT_EQ(image.pixel(0, 2), thick);
    EXPECT_EQ(image.pixel(5, 2), thin);
    EXPECT_EQ(image.pixel(2, 0), qRgb(255, 255, 255)); // no line on the top edge
    EXPECT_EQ(image.pixel(2, 25), thick);
    EXPECT_EQ(image.pixel(2, 1205), qRgb(255, 255, 255)); // lines end at the area's bottom
    SaveImage(image, "grid_default_10s_2mV_12_leads.png");
}

TEST(DrawGrid, EmphasisDarkensEverySecondThickLine)
{
    App();
    CGridOptions options;
    options.bEmphasizedGrid = true;
    QImage image = White(1260, 1210);
    {
        QPainter painter(&image);
        DrawGrid(&painter, QRect(0, 0, 1250, 1200), 10.0f, 2.0f, 12, &options);
    }
    const QRgb light = Rgb(SmoothColor(0x8C8CFF, 0.33333334f));
    const QRgb dark = Rgb(SmoothColor(0x8C8CFF, -0.25f));
    EXPECT_EQ(CountInRow(image, 2, dark), 26);  // every 400 ms
    EXPECT_EQ(CountInRow(image, 2, light), 25);
    EXPECT_EQ(CountInColumn(image, 2, dark), 24); // every 1 mV
    EXPECT_EQ(image.pixel(50, 2), dark);
    EXPECT_EQ(image.pixel(25, 2), light);
}

// Thin lines closer than LeastPixelsBetweenThinLines are left out; thick ones stay.
TEST(DrawGrid, ThinLinesNeedTheirLeastDistance)
{
    App();
    const QRgb thin = Rgb(SmoothColor(0x8C8CFF, 0.6666667f));
    const QRgb thick = Rgb(0x8C8CFF);
    struct Case {
        int width;
        int least;
        int thinInRow;
        int thickInRow;
    };
    const Case cases[] = {
        {1250, 2, 200, 51}, // 5 pixels apart
        {375, 2, 0, 51},    // 1.5 pixels: some pairs 1 apart
        {500, 2, 0, 51},    // exactly 2: closer than any grid line may stand on a device
        {750, 2, 200, 51},  // exactly 3
        {500, 3, 0, 51},
        {1250, -1, 0, 51},  // negative: never thin lines
    };
    for (const Case& c : cases) {
        CGridOptions options;
        options.LeastPixelsBetweenThinLines = c.least;
        QImage image = White(c.width + 10, 100);
        {
            QPainter painter(&image);
            DrawGrid(&painter, QRect(0, 0, c.width, 100), 10.0f, 1.0f, 1, &options);
        }
        EXPECT_EQ(CountInRow(image, 3, thin), c.thinInRow) << c.width << " " << c.least;
        EXPECT_EQ(CountInRow(image, 3, thick), c.thickInRow) << c.width << " " << c.least;
    }
}

// No grid, or distances that cannot be drawn, leave the picture as it was and end.
TEST(DrawGrid, DrawsNothingWhenOffOrUndrawable)
{
    App();
    const QImage blank = White(200, 100);
    CGridOptions off;
    off.DrawGrid = false;
    off.ResolutionLabel = "25 mm/s 10 mm/mV";
    CGridOptions zero;
    zero.GridXThin = 0;
    CGridOptions negative;
    negative.GridYThick = -500;
    for (const CGridOptions* options : {&off, &zero, &negative}) {
        QImage image = blank;
        {
            QPainter painter(&image);
            DrawGrid(&painter, QRect(0, 0, 200, 100), 10.0f, 2.0f, 1, options);
        }
        EXPECT_EQ(image, blank);
    }
    QImage image = blank;
    {
        QPainter painter(&image);
        DrawGrid(&painter, QRect(0, 0, 200, 100), 0.0f, 2.0f, 0, nullptr);
        DrawGrid(&painter, QRect(0, 0, 200, 100), NAN, NAN, 1, nullptr);
    }
    EXPECT_EQ(image, blank);
}

// A whole day on one screen: every family is far too dense, so no paper at all instead of a fill.
TEST(DrawGrid, ADayOnOneScreenDrawsNoPaper)
{
    App();
    const QImage blank = White(1920, 200);
    QImage image = blank;
    {
        QPainter painter(&image);
        DrawGrid(&painter, QRect(0, 0, 1920, 200), 86400.0f, 2.0f, 1, nullptr);
    }
    EXPECT_EQ(image, blank);
}

// Which families a grid draws, by the distance of its boxes on paper and the device's resolution:
// a family closer than 3 device pixels is left out, the others stay.
TEST(DrawGrid, LineFamiliesShownBySpacingAndResolution)
{
    struct Case {
        double mmPerThinBox; // both ways; thick boxes are 5 thin ones, emphasised 10
        double dpi;
        double pixelRatio;
        bool thin, thick, emphasis;
    };
    const Case cases[] = {
        {1.0, 96, 1, true, true, true},    // 25 mm/s on a common screen: 3.8 pixels a box
        {1.0, 72, 1, false, true, true},   // 2.8 pixels: thin lines would turn the paper into a fill
        {0.32, 96, 1, false, true, true},  // the graphics page's "mimic paper" at 1.2 pixels a box
        {0.64, 96, 2, false, true, true},  // 2.4 device pixels on a double-density screen
        {0.8, 96, 2, true, true, true},    // 3.0 device pixels there
        {1.0, 300, 1, true, true, true},   // a 300 dpi report page: 11.8 dots a box
        {0.3, 300, 1, true, true, true},   // 3.5 dots
        {0.06, 300, 1, false, true, true}, // 0.7 dots; thick boxes of 3.5 dots stay
        {0.1, 96, 1, false, false, true},  // thick boxes of 1.9 pixels go, every second thick line stays
        {0.01, 96, 1, false, false, false},
    };
    for (const Case& c : cases) {
        const double pixelsPerBox = c.mmPerThinBox * c.dpi / 25.4 / c.pixelRatio; // painter pixels
        // 10 s of 40 ms boxes across, one lead of 2 mV in 100 µV boxes down.
        const QSize area(static_cast<int>(std::lround(250 * pixelsPerBox)), static_cast<int>(std::lround(20 * pixelsPerBox)));
        CGridOptions options;
        options.bEmphasizedGrid = true;
        const GridPlan plan = PlanGrid(area, 10.0f, 2.0f, 1, options, c.pixelRatio);
        EXPECT_EQ(plan.thin, c.thin) << c.mmPerThinBox << " mm at " << c.dpi << " dpi x" << c.pixelRatio;
        EXPECT_EQ(plan.thick, c.thick) << c.mmPerThinBox << " mm at " << c.dpi << " dpi x" << c.pixelRatio;
        EXPECT_EQ(plan.emphasis, c.emphasis) << c.mmPerThinBox << " mm at " << c.dpi << " dpi x" << c.pixelRatio;
    }
    EXPECT_FALSE(PlanGrid(QSize(1250, 100), 10.0f, 2.0f, 1, [] { CGridOptions o; o.DrawGrid = false; return o; }(), 1).thick);
}

// The picture of the graphics page's paper at 1.2 pixels a thin box: thick lines on white, not a
// pink fill; and the report's paper at 300 dpi keeps its fine millimetre lines.
TEST(DrawGrid, DensePaperKeepsItsThickLinesOnWhite)
{
    App();
    CGridOptions options;
    options.LeastPixelsBetweenThinLines = 1;
    options.bEmphasizedGrid = true;
    QImage image = White(610, 130);
    {
        QPainter painter(&image);
        DrawGrid(&painter, QRect(0, 0, 600, 120), 10.0f, 2.0f, 1, &options); // 2.4 pixels a 40 ms box
    }
    int white = 0;
    for (int x = 0; x < 600; ++x)
        white += image.pixel(x, 3) == qRgb(255, 255, 255);
    EXPECT_GT(white, 500); // thick lines every 12 pixels, the rest paper
    EXPECT_EQ(image.pixel(2, 3), qRgb(255, 255, 255));
    EXPECT_NE(image.pixel(0, 3), qRgb(255, 255, 255));
    EXPECT_NE(image.pixel(12, 3), qRgb(255, 255, 255));
    SaveImage(image, "grid_dense_paper_thick_lines_only.png");

    // Millimetre lines 11.8 dots apart on a 300 dpi page.
    QImage page = White(600, 300);
    {
        QPainter painter(&page);
        DrawPaperLines(&painter, QRect(0, 0, 590, 290), 300 / 25.4, 300 / 25.4, QPen(Qt::gray, 1));
        DrawPaperLines(&painter, QRect(0, 0, 590, 290), 1.0, 1.0, QPen(Qt::red, 1)); // too dense: nothing
    }
    int lines = 0;
    for (int x = 0; x < 600; ++x)
        lines += page.pixel(x, 5) != qRgb(255, 255, 255);
    EXPECT_EQ(lines, 50); // x = 0, 11.8, ..., 590.6 is past the right edge
}

TEST(DrawGrid, CaptionSitsInTheBottomRightCorner)
{
    App();
    CGridOptions options;
    options.ResolutionLabel = "25 mm/s 10 mm/mV";
    QImage image = White(400, 200);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        DrawGrid(&painter, QRect(0, 0, 400, 200), 2.0f, 2.0f, 2, &options);
    }
    int darkLeft = 400, darkTop = 200;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x)
            if (qGray(image.pixel(x, y)) < 80) {
                darkLeft = std::min(darkLeft, x);
                darkTop = std::min(darkTop, y);
            }
    EXPECT_GT(darkLeft, 250);
    EXPECT_GT(darkTop, 180);
}

// Height 100: 20 pixels wide with 10 pixels of base line either side, shaded inside at 40/255.
TEST(DrawPulse, DefaultPulseHasItsWidthHeightAndShade)
{
    App();
    QImage image = White(120, 160);
    {
        QPainter painter(&image);
        DrawPulse(&painter, QPoint(60, 150), 100, nullptr);
    }
    const QRgb pen = Rgb(0x4646FF);
    EXPECT_EQ(CountInRow(image, 150, pen), 22); // x = 40 .. 50 and 70 .. 80: the foot is open
    EXPECT_EQ(image.pixel(40, 150), pen);
    EXPECT_EQ(image.pixel(60, 150), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(39, 150), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(50, 100), pen); // rising edge
    EXPECT_EQ(image.pixel(70, 100), pen); // falling edge
    EXPECT_EQ(CountInRow(image, 50, pen), 21); // the top, 50 to 70
    EXPECT_EQ(image.pixel(60, 49), qRgb(255, 255, 255));
    const QColor inside = image.pixelColor(60, 100);
    EXPECT_EQ(inside.red(), 255);
    EXPECT_NEAR(inside.green(), 70 * 40 / 255.0 + 255 * 215 / 255.0, 1.0);
}

TEST(ShadeRect, LaysTheColourAtAlpha40)
{
    App();
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        painter.fillRect(QRect(10, 0, 10, 10), Qt::white);
        ShadeRect(&painter, QRect(0, 0, 20, 5), 0xFF0000); // blue
        ShadeRgn(&painter, QRegion(QRect(0, 5, 5, 5)), 0x00FF00);
    }
    EXPECT_NEAR(image.pixelColor(2, 2).blue(), 40, 1);
    EXPECT_EQ(image.pixelColor(2, 2).red(), 0);
    EXPECT_NEAR(image.pixelColor(12, 2).red(), 215, 1);
    EXPECT_EQ(image.pixelColor(12, 2).blue(), 255);
    EXPECT_NEAR(image.pixelColor(2, 7).green(), 40, 1);
    EXPECT_EQ(image.pixel(7, 7), qRgb(0, 0, 0));
}

TEST(CalcLine, GivesSlopeInterceptAndY)
{
    double slope = 0, intercept = 0;
    long x = 4, y = 0;
    EXPECT_EQ(CalcLine(QPoint(0, 0), QPoint(10, 5), &slope, &intercept, &x, &y), 1);
    EXPECT_DOUBLE_EQ(slope, 0.5);
    EXPECT_DOUBLE_EQ(intercept, 0.0);
    EXPECT_EQ(y, 2);
    CalcLine(QPoint(3, 7), QPoint(3, 20), &slope, nullptr, &x, &y); // no line: level through p1
    EXPECT_TRUE(std::isfinite(slope));
    EXPECT_EQ(y, 7);
}

// 10 s on an 800-pixel ruler: ticks 8 pixels apart, long at whole seconds, none under the label.
TEST(DrawRuler, TicksEvery100ms)
{
    App();
    QImage image = White(820, 30);
    {
        QPainter painter(&image);
        DrawRuler(&painter, QRect(10, 0, 800, 20), 10.0f);
    }
    const QRgb black = qRgb(0, 0, 0);
    const int ticks = CountInRow(image, 8, black); // a row the scale bar and label leave alone
    EXPECT_GE(ticks, 90);
    EXPECT_LE(ticks, 100);
    EXPECT_EQ(image.pixel(10 + 160, 8), black);
    EXPECT_NE(image.pixel(10 + 164, 8), black);
    EXPECT_EQ(image.pixel(10 + 160, 3), black);  // long tick at 2 s starts at top + 3
    EXPECT_NE(image.pixel(10 + 168, 3), black);  // short ticks start at top + 5
    EXPECT_EQ(image.pixel(10 + 168, 5), black);

    const QImage blank = White(50, 50);
    QImage tall = blank;
    {
        QPainter painter(&tall);
        DrawRuler(&painter, QRect(0, 0, 20, 20), 1.0f);
    }
    EXPECT_EQ(tall, blank);
}

// The ruler's ticks by column against every tick of the plain walk (tick k at trunc(k x q), long
// every tenth), for rulers from half a second to a day and past it on one screen: the same columns,
// each long where any of its ticks is; with every tick asked for, every tick in order.
TEST(DrawRuler, TicksByColumnAreTheColumnsOfEveryTick)
{
    struct Tick {
        long long d;
        bool tenth;
        bool operator==(const Tick&) const = default;
    };
    for (const int width : {37, 1903})
        for (const float seconds : {0.5f, 7.3f, 10.0f, 99.9f, 600.0f, 3600.0f, 86400.0f, 86400.5f})
            for (const int labelWidth : {0, 33}) {
                SCOPED_TRACE(std::to_string(width) + " px, " + std::to_string(seconds) + " s, label " +
                             std::to_string(labelWidth));
                const double q = static_cast<float>(width / seconds) / 10.0; // as the ruler works it out
                std::vector<Tick> every, plain, byColumn;
                for (long long k = 0;; ++k) {
                    const auto d = static_cast<long long>(k * q);
                    if (d >= width)
                        break;
                    if (d < labelWidth)
                        continue;
                    every.push_back({d, k % 10 == 0});
                    if (!plain.empty() && plain.back().d == d)
                        plain.back().tenth = plain.back().tenth || k % 10 == 0;
                    else
                        plain.push_back({d, k % 10 == 0});
                }
                std::vector<Tick> all;
                ForEachRulerTick(width, q, labelWidth, true, [&](long long d, bool tenth) { all.push_back({d, tenth}); });
                ForEachRulerTick(width, q, labelWidth, false,
                                 [&](long long d, bool tenth) { byColumn.push_back({d, tenth}); });
                ASSERT_EQ(all, every);
                ASSERT_EQ(byColumn, plain);
            }
}

// A day on one screen: the ruler draws one tick a column, and its picture is that of every tick.
TEST(DrawRuler, ADayOnOneScreenLooksAsEveryTickDoes)
{
    App();
    const QRect area(10, 0, 1900, 12);
    const double q = static_cast<float>(area.width() / 86400.0f) / 10.0;
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const auto draw = [&](bool everyTick) {
            QImage image(QSize(1920, 14) * ratio, QImage::Format_RGB32);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setPen(QPen(Qt::black, 1));
            int lines = 0;
            ForEachRulerTick(area.width(), q, 30, everyTick, [&](long long d, bool tenth) {
                const int m = tenth ? 3 : 5, x = static_cast<int>(area.left() + d);
                painter.drawLine(x, area.top() + m, x, area.top() + area.height() - m - 1);
                ++lines;
            });
            return std::pair{image, lines};
        };
        const auto [every, ticks] = draw(true);
        const auto [byColumn, lines] = draw(false);
        EXPECT_GT(ticks, 400 * area.width());
        EXPECT_LE(lines, area.width());
        ASSERT_EQ(byColumn, every);
    }
    QImage ruler = White(1920, 14);
    {
        QPainter painter(&ruler);
        DrawRuler(&painter, area, 86400.0f);
    }
    SaveImage(ruler, "ruler_a_day_on_one_screen.png");
}

// Four lines, the second too wide for its column and the fourth empty: the second is split and
// its rest takes the empty line's place; without an empty line there are five.
TEST(DrawReportRect, SplitsWideValuesIntoTheEmptyLine)
{
    App();
    const std::string wide = "Sinus rhythm with first degree block";
    for (bool withEmpty : {true, false}) {
        std::vector<std::string> lines = {"Name:\tDoe", "Comment:\t" + wide, "Age:\t42"};
        lines.push_back(withEmpty ? "" : "Sex:\tF");
        QImage image = White(300, 120);
        {
            QPainter painter(&image);
            DrawReportRect(&painter, QRect(5, 10, 280, 100), "Patient", &lines, nullptr);
        }
        ASSERT_EQ(lines.size(), withEmpty ? 4u : 5u);
        EXPECT_EQ(lines[0], "Name:\tDoe");
        EXPECT_EQ(lines[1].substr(0, 9), "Comment:\t");
        EXPECT_EQ(lines[2].substr(0, 4), "\t   ");
        EXPECT_EQ(lines[1].substr(9) + lines[2].substr(4), wide);
        EXPECT_EQ(lines[3], "Age:\t42");
        if (withEmpty)
            SaveImage(image, "report_rect_with_split_value.png");
    }
    std::vector<std::string> none;
    QImage image = White(300, 120);
    QPainter painter(&image);
    DrawReportRect(&painter, QRect(5, 10, 280, 100), "Empty", &none, nullptr); // frame and title only
    EXPECT_TRUE(none.empty());
}

// An empty line takes the place of the first continuation wherever it stands: the lines come out
// as they do without it, and a continuation that is still too wide is split again.
TEST(DrawReportRect, EmptyLineAnywhereGivesTheSameSplitLines)
{
    App();
    const std::string wide = "Sinus rhythm with first degree block";
    const std::string longer = "Sinus rhythm with first degree AV block, left axis deviation and "
                               "nonspecific T wave abnormality in the lateral leads";
    struct Case {
        const char* name;
        std::vector<std::string> lines; // holds one empty line
        int width;
    };
    const Case cases[] = {
        {"empty line after the wide value", {"Name:\tDoe", "Comment:\t" + wide, "Age:\t42", ""}, 280},
        {"empty line before the wide value", {"", "Name:\tDoe", "Comment:\t" + wide, "Age:\t42"}, 280},
        {"empty line first, value split more than once", {"", "Comment:\t" + longer}, 120},
        {"empty line between, value split more than once", {"Name:\tDoe", "", "Comment:\t" + longer}, 120},
        {"empty line last, value split more than once", {"Comment:\t" + longer, ""}, 120},
    };
    const auto draw = [](std::vector<std::string> lines, int width) {
        QImage image = White(width + 10, 400);
        QPainter painter(&image);
        DrawReportRect(&painter, QRect(5, 10, width, 380), "Patient", &lines, nullptr);
        return lines;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> plain;
        for (const std::string& line : c.lines)
            if (!line.empty())
                plain.push_back(line);
        const std::vector<std::string> expected = draw(plain, c.width);
        ASSERT_GT(expected.size(), plain.size()); // something was split
        EXPECT_EQ(draw(c.lines, c.width), expected);

        // The pieces put together give the value back.
        std::string value;
        for (const std::string& line : expected) {
            const auto tab = line.find('\t');
            if (line.rfind("Comment:\t", 0) == 0)
                value = line.substr(tab + 1);
            else if (line.rfind("\t   ", 0) == 0)
                value += line.substr(4);
        }
        EXPECT_TRUE(value == wide || value == longer) << value;
        if (value == longer) {
            EXPECT_GT(expected.size(), plain.size() + 1) << "the continuation was split again";
        }
    }
}
