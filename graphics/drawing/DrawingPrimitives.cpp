/*
 * Draws ECG paper, calibration pulses, rulers, arrows, framed text boxes and shading with a
 * QPainter. Each drawing function replaces null options with a default record where it takes
 * options, leaves at once on a null painter, and then holds a PainterState, so that an early
 * return also puts the caller's pen, brush, font and hints back. Grid drawing runs in two steps:
 * PlanGrid decides from the spacings which line families are far enough apart, and DrawLines
 * places the lines of each family by index through GridLines. Arrows share ArrowLine for the shaft
 * and head sizes and ArrowHead for the heads, and the pulse is shaded through ShadeRect, which
 * hands over to ShadeRgn. CalcLine is plain arithmetic and needs no painter.
 */
#include "graphics/drawing/DrawingPrimitives.h"

#include "graphics/drawing/BitmapFunctions.h"
#include "graphics/drawing/DrawingPrimitives_p.h"
#include "graphics/drawing/PaintHelpers.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numeric>

namespace ZEVO::Graphics {

namespace {

// Saves the painter's state for one call and puts it back at the end.
class PainterState
{
public:
    // The painter must not be null, so callers test it first. The save comes before the hint is
    // changed, which lets the restore bring back the caller's antialiasing too.
    explicit PainterState(QPainter* painter)
        : m_painter(painter)
    {
        m_painter->save();
        m_painter->setRenderHint(QPainter::Antialiasing, false);
    }
    ~PainterState() { m_painter->restore(); }
    // A copy would restore a second time and take a state off the painter's stack that belongs to
    // the caller.
    PainterState(const PainterState&) = delete;
    PainterState& operator=(const PainterState&) = delete;

private:
    // Borrowed: the painter has to outlive this object, because the destructor still uses it.
    QPainter* m_painter;
};

// Lines of one direction of the grid: line i lies at origin + round(length x i / count).
struct GridLines {
    int origin;
    int length;
    // Number of intervals in length; it may be fractional, as when the area ends between two
    // lines. It must not be 0 when At is called.
    double count;

    // Each position is worked out from the origin, not from the line before, so rounding errors do
    // not add up: length 100 and count 3 give offsets 33, 67 and 100. The product is formed in
    // double, which keeps it from overflowing an int.
    int At(long long i) const { return origin + RoundHalfAway(length * static_cast<double>(i) / count); }
};

// Draws, with the painter's pen, the lines i = first, first + step, ... up to last whose index
// `keep` accepts. Lines closer than a pixel cover every pixel between the first and the last, so
// they are drawn as one filled band; a line on the pixel of the previous one is not drawn again.
void DrawLines(QPainter* dc, const GridLines& lines, long long first, long long last, long long step,
               const std::function<bool(long long)>& keep, bool vertical, int from, int to)
{
    // This test also protects the divisions by count below: DrawGrid passes last = -1 when its
    // count is unusable, so the function leaves before it divides.
    if (first > last || step <= 0 || to <= from)
        return;
    // Solid lines are filled spans: the same pixels as the line, at a fraction of the cost.
    const QPen pen = dc->pen();
    // Dashed and dotted pens need drawLine, as a filled span would lose their pattern.
    const bool solid = pen.style() == Qt::SolidLine;
    const int penWidth = std::max(1, pen.width());
    const auto draw = [&](int position) {
        if (solid) {
            // Centres the span on the position: width 3 covers position - 1 to position + 1, while
            // width 2 covers position and position + 1.
            const int near = position - (penWidth - 1) / 2;
            if (vertical)
                dc->fillRect(near, from, penWidth, to - from, pen.color());
            else
                dc->fillRect(from, near, to - from, penWidth, pen.color());
        } else if (vertical) {
            // The end point of drawLine belongs to the line, so to - 1 makes it cover the same
            // range as the filled span, in which `to` is exclusive.
            dc->drawLine(position, from, position, to - 1);
        } else {
            dc->drawLine(from, position, to - 1, position);
        }
    };
    const double spacing = lines.length * static_cast<double>(step) / lines.count;
    // The band needs at least four lines and ignores `keep`, because at this density the lines
    // left out would be covered by their neighbours anyway.
    if (spacing < 1.0 && (last - first) / step > 2) {
        const int a = lines.At(first), b = lines.At(last);
        if (vertical)
            dc->fillRect(QRect(QPoint(a - (penWidth - 1) / 2, from), QPoint(b + penWidth / 2, to - 1)), pen.color());
        else
            dc->fillRect(QRect(QPoint(from, a - (penWidth - 1) / 2), QPoint(to - 1, b + penWidth / 2)), pen.color());
        return;
    }
    int previous = 0;
    // Needed beside `previous`, since 0 is also a real position and the first line there must not
    // be taken for a repeat.
    bool drawn = false;
    for (long long i = first; i <= last; i += step) {
        if (!keep(i))
            continue;
        const int position = lines.At(i);
        if (drawn && position == previous)
            continue;
        draw(position);
        previous = position;
        drawn = true;
    }
}

// True when two consecutive rounded positions of lines 0 .. end differ by less than least.
bool TooClose(const GridLines& lines, long long end, bool inclusive, int least)
{
    // A least distance of 0 switches this test off; the limit in GridFamilyShown still applies.
    if (least <= 0)
        return false;
    if (lines.length / lines.count >= least + 1.0)
        return false; // every rounded distance is at least trunc of the exact one
    int previous = lines.At(0);
    // Compares rounded positions, because lines that are far enough apart on average can still
    // round closer together: with least = 3 and a spacing of 2.8 they fall on 0, 3, 6 and 8, and
    // the last gap of 2 is too small.
    for (long long i = 1; inclusive ? i <= end : i < end; ++i) {
        const int position = lines.At(i);
        if (position - previous < least)
            return true;
        previous = position;
    }
    return false;
}

long long Gcd(long long a, long long b)
{
    return std::gcd(a, b);
}

// Skin of the ruler: 2 x 12 pixels, a blue-grey border above and below and a pale blue gradient.
QImage RulerSkin(bool leftBorder, bool rightBorder)
{
    QImage skin(2, 12, QImage::Format_RGB32);
    const QColor border(0x7F, 0x9D, 0xB9);
    for (int y = 0; y < 12; ++y) {
        QColor colour = border;
        if (y == 1) {
            colour = QColor(0xE4, 0xE4, 0xFF);
        } else if (y > 1 && y < 11) {
            // Integer steps from 0xA4 at y = 2 to 0xEA at y = 10, so the gradient runs from darker
            // to lighter downwards; y = 6 gives 164 + 70 x 4 / 8 = 199.
            const int level = 0xA4 + (0xEA - 0xA4) * (y - 2) / 8;
            colour = QColor(level, level, 0xFF);
        }
        for (int x = 0; x < 2; ++x)
            skin.setPixelColor(x, y, colour);
    }
    // Runs after the gradient because it overwrites one whole column of it with the border colour.
    for (int y = 0; y < 12; ++y) {
        if (leftBorder)
            skin.setPixelColor(0, y, border);
        if (rightBorder)
            skin.setPixelColor(1, y, border);
    }
    return skin;
}

// A value of 0 or more is a length in pixels; a negative one is a percentage of reference,
// truncated: -25 of 200 gives 50.
int Percent(int value, int reference)
{
    return value >= 0 ? value : static_cast<int>(reference / 100.0 * -value);
}

// Style 0 strokes an open head, 1 strokes a closed triangle and 2 fills one without an outline;
// other values draw no head. Styles 0 and 1 use the pen ArrowLine has set.
void ArrowHead(QPainter* dc, QPoint tip, QPoint base1, QPoint base2, const CArrowOptions& o)
{
    switch (o.HeadStyle) {
    case 0:
        dc->drawLine(tip, base1);
        dc->drawLine(tip, base2);
        break;
    case 1:
        dc->drawPolyline(QPolygon({tip, base1, base2, tip}));
        break;
    case 2: {
        // The inner save keeps the arrow's pen: without it the second head of a double arrow and
        // its caption would be drawn with no pen.
        dc->save();
        dc->setPen(Qt::NoPen);
        dc->setBrush(ToQColor(o.rgbFillColor));
        dc->drawPolygon(QPolygon({tip, base1, base2}), Qt::OddEvenFill);
        dc->restore();
        break;
    }
    default:
        break;
    }
}

// The line of an arrow and the size of its heads: length d along the arrow, width e across it.
struct ArrowGeometry {
    bool alongX;
    int d;
    int half;      // trunc(e x 0.5)
    int minusHalf; // trunc(e x -0.5)
};

// Draws the arrow's line and works out its heads; a non-negative head length and width are
// multiplied by sign.
ArrowGeometry ArrowLine(QPainter* dc, QPoint from, QPoint to, const CArrowOptions& o, int sign)
{
    dc->setPen(MakePen(o.PenStyle, o.PenWidth, o.rgbColor));
    dc->drawLine(from, to);
    ArrowGeometry g;
    // Only an exactly vertical line has its heads laid out along y; the others use the x axis and
    // the x extent.
    g.alongX = from.x() != to.x();
    const int extent = g.alongX ? to.x() - from.x() : to.y() - from.y();
    // A negative length is a percentage of the signed extent, so it takes its sign from the
    // direction of the arrow and needs no `sign`: extent 200 and -10 give d = 20.
    g.d = o.HeadLength >= 0 ? o.HeadLength * sign : static_cast<int>(extent / 100.0 * -o.HeadLength);
    // A negative width is a percentage of the head's length: d = 20 and -50 give e = 10, hence
    // half = 5 and minusHalf = -5.
    const int e = o.HeadWidth >= 0 ? o.HeadWidth * sign : static_cast<int>(g.d / 100.0 * -o.HeadWidth);
    g.half = static_cast<int>(e * 0.5);
    g.minusHalf = static_cast<int>(e * -0.5);
    return g;
}

} // namespace

// Both directions must fit or the whole family is dropped. A spacing of 2 painter pixels passes at
// a pixel ratio of 2, where it is 4 device pixels, but not at 1. An unusable ratio counts as 1.
bool GridFamilyShown(double dx, double dy, double devicePixelRatio)
{
    const double ratio = devicePixelRatio > 0.0 && std::isfinite(devicePixelRatio) ? devicePixelRatio : 1.0;
    // A direction without lines (no finite positive spacing) does not stand in the way.
    const auto fits = [ratio](double spacing) {
        return !(std::isfinite(spacing) && spacing > 0.0) || spacing * ratio >= LeastGridSpacing;
    };
    return fits(dx) && fits(dy);
}

// Turns the time and voltage spans into counts of thin intervals and those into pixel spacings.
// For example, 10 s at 40 ms make 250 columns, 4 pixels apart on a width of 1000, and a thick
// distance of 200 ms then gives 20 pixels.
GridPlan PlanGrid(QSize area, float seconds, float millivolts, int leads, const CGridOptions& o, double devicePixelRatio)
{
    GridPlan plan;
    if (!o.DrawGrid)
        return plan;
    const bool spacingOk = o.GridXThin > 0 && o.GridXThick > 0 && o.GridYThin > 0 && o.GridYThick > 0;
    const double nx = spacingOk ? seconds * 1000.0 / o.GridXThin : 0.0;
    const double ny = spacingOk ? leads * (millivolts * 1000.0 / o.GridYThin) : 0.0;
    // The upper bound keeps the later conversions to long long within range, and the finite test
    // keeps out NaN and infinity. DrawGrid repeats these tests and has to agree with them.
    const bool columnsOk = std::isfinite(nx) && nx > 0.0 && nx < 1e12;
    const bool rowsOk = std::isfinite(ny) && ny > 0.0 && ny < 1e12;
    // A direction without usable lines gets spacing 0, which GridFamilyShown lets pass, so the
    // other direction can still be drawn.
    plan.thinX = columnsOk ? area.width() / nx : 0.0;
    plan.thinY = rowsOk ? area.height() / ny : 0.0;
    const double thickX = spacingOk ? plan.thinX * o.GridXThick / o.GridXThin : 0.0;
    const double thickY = spacingOk ? plan.thinY * o.GridYThick / o.GridYThin : 0.0;

    // A negative least distance turns the thin lines off altogether.
    plan.thin = o.LeastPixelsBetweenThinLines >= 0 && GridFamilyShown(plan.thinX, plan.thinY, devicePixelRatio);
    // The least distance is counted in the device's own pixels.
    const double ratio = devicePixelRatio > 0.0 && std::isfinite(devicePixelRatio) ? devicePixelRatio : 1.0;
    const GridLines xs{0, static_cast<int>(std::lround(area.width() * ratio)), nx};
    const GridLines ys{0, static_cast<int>(std::lround(area.height() * ratio)), ny};
    if (plan.thin && columnsOk && TooClose(xs, static_cast<long long>(std::ceil(nx)), false, o.LeastPixelsBetweenThinLines))
        plan.thin = false;
    if (plan.thin && rowsOk && TooClose(ys, static_cast<long long>(std::floor(ny)), true, o.LeastPixelsBetweenThinLines))
        plan.thin = false;
    plan.thick = GridFamilyShown(thickX, thickY, devicePixelRatio);
    plan.emphasis = o.bEmphasizedGrid && GridFamilyShown(2.0 * thickX, 2.0 * thickY, devicePixelRatio);
    return plan;
}

void DrawGrid(QPainter* dc, QRect area, float seconds, float millivolts, int leads, const CGridOptions* options)
{
    const CGridOptions defaults;
    const CGridOptions& o = options ? *options : defaults;
    if (!dc || !o.DrawGrid)
        return;
    PainterState state(dc);
    // Kept for the caption, which is written in the caller's pen after the grid pens have replaced
    // it.
    const QPen callerPen = dc->pen();
    const QPen thinPen = MakePen(o.ThinPenStyle, o.ThinWidth, SmoothColor(o.rgbGridColor, 0.6666667f));
    const QPen thickPen =
        MakePen(o.ThickPenStyle, o.ThickWidth, SmoothColor(o.rgbGridColor, o.bEmphasizedGrid ? 0.33333334f : 0.0f));
    const QPen emphasisPen = MakePen(o.ThickPenStyle, o.ThickWidth, SmoothColor(o.rgbGridColor, -0.25f));

    const int left = area.left(), top = area.top();
    const int right = left + area.width(), bottom = top + area.height();
    const bool spacingOk = o.GridXThin > 0 && o.GridXThick > 0 && o.GridYThin > 0 && o.GridYThick > 0;
    const double nx = spacingOk ? seconds * 1000.0 / o.GridXThin : 0.0;
    const double ny = spacingOk ? leads * (millivolts * 1000.0 / o.GridYThin) : 0.0;
    const bool columnsOk = std::isfinite(nx) && nx > 0.0 && nx < 1e12;
    const bool rowsOk = std::isfinite(ny) && ny > 0.0 && ny < 1e12;
    const GridLines xs{left, area.width(), nx};
    const GridLines ys{top, area.height(), ny};
    // The index -1 makes every DrawLines call for this direction return without drawing.
    const long long lastColumn = columnsOk ? static_cast<long long>(nx) : -1;
    const long long lastRow = rowsOk ? static_cast<long long>(std::floor(ny)) : -1;
    const QPaintDevice* device = dc->device();
    const GridPlan plan = PlanGrid(area.size(), seconds, millivolts, leads, o, device ? device->devicePixelRatioF() : 1.0);

    // Line i is thick when i x thin distance is a multiple of the thick distance: every m-th line.
    const long long mx = spacingOk ? o.GridXThick / Gcd(o.GridXThin, o.GridXThick) : 1;
    // With thin lines every 100 and thick ones every 500, the greatest common divisor is 100 and
    // every 5th line is thick; the emphasised step below doubles the thick distance and gives
    // every 10th.
    const long long my = spacingOk ? o.GridYThick / Gcd(o.GridYThin, o.GridYThick) : 1;
    const long long ex = spacingOk ? 2LL * o.GridXThick / Gcd(o.GridXThin, 2LL * o.GridXThick) : 1;
    const long long ey = spacingOk ? 2LL * o.GridYThick / Gcd(o.GridYThin, 2LL * o.GridYThick) : 1;
    const auto any = [](long long) { return true; };

    if (plan.thin) {
        dc->setPen(thinPen);
        // Skips the indices that belong to thick lines, so that a thin line does not lie under a
        // thick one. Index 0, the area's edge, is left out as well.
        DrawLines(dc, xs, 1, lastColumn, 1, [mx](long long i) { return i % mx != 0; }, true, top, bottom);
        DrawLines(dc, ys, 1, lastRow, 1, [my](long long j) { return j % my != 0; }, false, left, right);
    }
    // Set even when no thick lines are drawn, because the boundary rectangle below uses the pen
    // that is current by then.
    dc->setPen(thickPen);
    if (plan.thick) {
        DrawLines(dc, xs, 0, lastColumn, mx, any, true, top, bottom);
        // Rows start one step below the top edge, while the columns above include the left edge.
        DrawLines(dc, ys, my, lastRow, my, any, false, left, right);
    }
    if (plan.emphasis) {
        dc->setPen(emphasisPen);
        // Emphasised lines go over thick lines already drawn at the same positions, so they must
        // come after them.
        DrawLines(dc, xs, 0, lastColumn, ex, any, true, top, bottom);
        DrawLines(dc, ys, ey, lastRow, ey, any, false, left, right);
    } else if (o.bEmphasizedGrid) {
        dc->setPen(emphasisPen);
    }
    // The frame takes the emphasis pen when bEmphasizedGrid is set, whether or not those lines
    // fitted, and the thick pen otherwise.
    if (o.bDrawBoundaryRect)
        dc->drawPolyline(QPolygon({QPoint(left, top), QPoint(right, top), QPoint(right, bottom),
                                   QPoint(left, bottom), QPoint(left, top)}));

    if (!o.ResolutionLabel.empty()) {
        dc->setPen(callerPen);
        dc->setFont(MakeFont("Arial", o.FontSize));
        const QString caption = QString::fromStdString(o.ResolutionLabel);
        const QFontMetrics metrics(dc->font());
        const int width = metrics.horizontalAdvance(caption);
        dc->drawText(QRect(right - width, bottom - metrics.height(), width, metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, caption);
    }
}

void DrawPaperLines(QPainter* dc, QRect area, double xStep, double yStep, const QPen& pen)
{
    // Written as !(step > 0) so that NaN is refused together with zero and negative steps.
    if (!dc || !(xStep > 0.0) || !(yStep > 0.0) || !std::isfinite(xStep) || !std::isfinite(yStep))
        return;
    const QPaintDevice* device = dc->device();
    if (!GridFamilyShown(xStep, yStep, device ? device->devicePixelRatioF() : 1.0))
        return;
    PainterState state(dc);
    dc->setPen(pen);
    const int width = area.width(), height = area.height();
    const double columns = width / xStep, rows = height / yStep;
    if (columns >= 1e9 || rows >= 1e9)
        return;
    const auto any = [](long long) { return true; };
    // Vertical lines at every step up to the right edge, horizontal ones from the top edge on.
    DrawLines(dc, GridLines{area.left(), width, columns}, 0, static_cast<long long>(columns), 1, any, true, area.top(),
              area.top() + height + 1);
    // The last index leaves out a line exactly on the bottom edge: a height of 100 with a step of
    // 10 gives rows 0 to 9, a height of 105 rows 0 to 10. The lines run one pixel further than the
    // area's width, up to its right edge.
    DrawLines(dc, GridLines{area.top(), height, rows}, 0, static_cast<long long>(std::ceil(rows)) - 1, 1, any, false,
              area.left(), area.left() + width + 1);
}

void DrawPulse(QPainter* dc, QPoint base, int height, const CPulseOptions* options)
{
    const CPulseOptions defaults;
    const CPulseOptions& o = options ? *options : defaults;
    if (!dc)
        return;
    PainterState state(dc);
    // Both lengths may be percentages of the pulse's height, see Percent.
    const int a = Percent(o.BaseLength, height);
    const int w = Percent(o.PulseWidth, height);
    const int x = base.x() - w / 2, y = base.y();
    if (o.bShaded)
        ShadeRect(dc, QRect(x, y - height, w, height), o.rgbColor);
    dc->setPen(MakePen(o.PenStyle, o.PenWidth, o.rgbColor));
    // The outline is drawn after the shading, so its lines stay at full colour: flat foot, rise,
    // top, fall, flat foot.
    dc->drawPolyline(QPolygon({QPoint(x - a, y), QPoint(x, y), QPoint(x, y - height), QPoint(x + w, y - height),
                               QPoint(x + w, y), QPoint(x + w + a, y)}));
}

void DrawRuler(QPainter* dc, QRect area, float seconds)
{
    if (!dc || area.height() >= area.width() || !(seconds > 0.0f) || !std::isfinite(seconds))
        return;
    PainterState state(dc);
    const int left = area.left(), top = area.top();
    const int right = left + area.width(), bottom = top + area.height();
    // Built once, on the first call that gets this far, and reused afterwards.
    static const QImage leftCap = RulerSkin(true, false), body = RulerSkin(false, false),
                        rightCap = RulerSkin(false, true);
    dc->drawImage(QRect(left, top, 2, 12), leftCap);
    dc->drawImage(QRect(left + 2, top, area.width() - 4, area.height()), body);
    dc->drawImage(QRect(right - 2, top, 2, 12), rightCap);

    const QFont callerFont = dc->font();
    dc->setPen(QPen(Qt::black, 1));
    dc->setFont(MakeFont("Small Fonts", 10));
    const float p = area.width() / seconds;
    // Pixels per 100 ms: 900 pixels for 10 s give p = 90 and q = 9.
    const double q = p / 10.0;
    const int x0 = left + 3;
    const int x1 = static_cast<int>(q + x0);
    dc->drawLine(x0, top + 3, x0, bottom - 5);
    dc->drawLine(x1, top + 4, x1, bottom - 5);
    dc->drawLine(x0, bottom - 7, x1 - 1, bottom - 7);
    dc->drawLine(x0, bottom - 6, x1 - 1, bottom - 6);
    const QString label = QStringLiteral("100 ms");
    // drawText at a point takes the baseline, so adding the ascent puts the top of the text one
    // pixel below the strip's top.
    dc->drawText(QPoint(left + static_cast<int>(q + 8), top + 1 + QFontMetrics(dc->font()).ascent()), label);
    dc->setFont(callerFont);
    // Measured in the caller's font, which has just been set back, and not in the smaller one the
    // label was drawn with.
    const int labelWidth = QFontMetrics(callerFont).horizontalAdvance(label);
    // The ticks that fall on one column are all black and opaque, and a short tick lies within a
    // long one: the column's one long tick, or one short one, puts down the same pixels. A painter
    // that blends lines gets every tick.
    const bool blends = dc->testRenderHint(QPainter::Antialiasing) ||
                        dc->compositionMode() != QPainter::CompositionMode_SourceOver || dc->opacity() != 1.0;
    ForEachRulerTick(right - left, q, labelWidth, blends, [&](long long d, bool tenth) {
        // The inset from the top and bottom edges: in a strip 12 pixels high a tenth tick covers
        // rows 3 to 8, the others rows 5 and 6.
        const int m = tenth ? 3 : 5;
        dc->drawLine(static_cast<int>(left + d), top + m, static_cast<int>(left + d), bottom - m - 1);
    });
}

void DrawDoubleArrow(QPainter* dc, QPoint from, QPoint to, const char* text, const CArrowOptions* options)
{
    const CArrowOptions defaults;
    const CArrowOptions& o = options ? *options : defaults;
    if (!dc)
        return;
    PainterState state(dc);
    const auto [alongX, d, half, minusHalf] = ArrowLine(dc, from, to, o, 1);
    if (alongX) {
        // The base of this head lies at +d from its tip and that of the other at -d, so one signed
        // length serves both ends.
        ArrowHead(dc, from, QPoint(from.x() + d, from.y() - half), QPoint(from.x() + d, from.y() - minusHalf), o);
        ArrowHead(dc, to, QPoint(to.x() - d, to.y() - half), QPoint(to.x() - d, to.y() - minusHalf), o);
    } else {
        ArrowHead(dc, from, QPoint(from.x() - half, from.y() + d), QPoint(from.x() - minusHalf, from.y() + d), o);
        ArrowHead(dc, to, QPoint(to.x() - half, to.y() - d), QPoint(to.x() - minusHalf, to.y() - d), o);
    }
    if (text) {
        const QString caption = QString::fromUtf8(text);
        const QFontMetrics metrics(dc->font());
        const int width = metrics.horizontalAdvance(caption), height = metrics.height();
        QPoint at;
        if (alongX) {
            const int leftY = from.x() < to.x() ? from.y() : to.y();
            // Centres the text on the line's middle and sets it above the left end: ends at x = 10
            // and 61 with a text 20 wide give 10 + 26 - 10 = 26.
            at = QPoint(std::min(from.x(), to.x()) + static_cast<int>(std::abs(to.x() - from.x()) / 2.0 + 0.5) -
                            static_cast<int>(width / 2.0 + 0.5),
                        leftY - height);
        } else {
            const int upperX = from.y() < to.y() ? from.x() : to.x();
            // Beside a vertical line the text starts 5 pixels to the right and is centred on the
            // line's height.
            at = QPoint(upperX + 5, std::min(from.y(), to.y()) +
                                        static_cast<int>(std::abs(to.y() - from.y()) / 2.0 + 0.5) - height / 2);
        }
        dc->drawText(QRect(at, QSize(width, height)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, caption);
    }
}

void DrawLineArrow(QPainter* dc, QPoint from, QPoint to, const CArrowOptions* options)
{
    const CArrowOptions defaults;
    const CArrowOptions& o = options ? *options : defaults;
    if (!dc)
        return;
    PainterState state(dc);
    const auto [alongX, d, half, minusHalf] = ArrowLine(dc, from, to, o, to.y() - from.y() >= 0 ? 1 : -1);
    if (alongX)
        ArrowHead(dc, to, QPoint(to.x() - d, to.y() + minusHalf), QPoint(to.x() - d, to.y() + half), o);
    else
        ArrowHead(dc, to, QPoint(to.x() + minusHalf, to.y() - d), QPoint(to.x() + half, to.y() - d), o);
}

void DrawReportRect(QPainter* dc, QRect area, const char* title, std::vector<std::string>* lines,
                    const CReportRectOptions* options)
{
    const CReportRectOptions defaults;
    const CReportRectOptions& o = options ? *options : defaults;
    if (!dc)
        return;
    PainterState state(dc);
    const int left = area.left(), top = area.top();
    const int right = left + area.width();
    const int W = area.width(), H = area.height();
    dc->setPen(MakePen(o.PenStyle, o.PenWidth, o.rgbColor));
    dc->setBrush(Qt::NoBrush);
    // An outline drawn with a one-pixel pen covers one pixel more than the rectangle's size, hence
    // W - 1 and H - 1. Other shape values draw no frame.
    if (o.FrameShape == 0)
        dc->drawRect(QRect(left, top, W - 1, H - 1));
    else if (o.FrameShape == 1)
        dc->drawRoundedRect(QRect(left, top, W - 1, H - 1), (2 * H / 5) / 2.0, (2 * W / 16) / 2.0,
                            Qt::AbsoluteSize);

    dc->setPen(ToQColor(o.rgbTextColor));
    const QFont bold = MakeFont(o.FontName.c_str(), o.FontHeight, 700);
    QFont normal = MakeFont(o.FontName.c_str(), o.FontHeight, 400);

    const int xt = left + (2 * W) / 21;
    if (title) {
        const QString caption = QStringLiteral(" ") + QString::fromUtf8(title) + QStringLiteral(" ");
        const QFontMetrics metrics(bold);
        // Centred on the top edge and filled with white, so the title interrupts the frame; the
        // added spaces leave a gap at both ends.
        const QRect box(xt, top - metrics.height() / 2, metrics.horizontalAdvance(caption), metrics.height());
        dc->fillRect(box, Qt::white);
        dc->setFont(bold);
        dc->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, caption);
    }
    if (!lines || lines->empty())
        return;

    // The font shrinks one pixel at a time down to this height, then draws with what it has.
    constexpr int SmallestFont = 4;
    // Returning false at the smallest size is what ends the two loops below when the text cannot
    // fit.
    const auto shrink = [&normal]() {
        if (normal.pixelSize() <= SmallestFont)
            return false;
        normal.setPixelSize(normal.pixelSize() - 1);
        return true;
    };
    const auto count = static_cast<int>(lines->size());
    while (count * QFontMetrics(normal).height() >= H && shrink()) {
    }
    // All lines share one font, so the widest one decides. The size only goes down, and the height
    // reached in the loop above therefore still fits.
    for (const std::string& line : *lines)
        while (QFontMetrics(normal).horizontalAdvance(QString::fromStdString(line)) + (xt - left) >= W && shrink()) {
        }
    // Taken only now, since metrics describe the font as it was when they were made and would not
    // follow a later shrink.
    const QFontMetrics metrics(normal);

    // Values too wide for their column go on over a second line; a value splits no further once it
    // is seven characters or fewer (three spaces and half of it would come back as wide).
    const int column = right - xt;
    const int divisor = o.TabDivisor != 0 ? o.TabDivisor : 2;
    // Width left for values: a column of 190 with divisor 2 leaves 95.
    const int limit = column - column / divisor;
    // The splitting works on a copy that is written back afterwards, so a caller who passes the
    // same vector again starts from the lines already split.
    std::vector<std::string> result(*lines);
    // The bound on the size stops the splitting from growing the list without end.
    for (std::size_t k = 0; k < result.size() && result.size() < 1000; ++k) {
        const auto tab = result[k].find('\t');
        if (tab == std::string::npos)
            continue;
        std::string value = result[k].substr(tab + 1);
        value.erase(std::remove(value.begin(), value.end(), '\t'), value.end());
        if (metrics.horizontalAdvance(QString::fromStdString(value)) < limit || value.size() <= 7)
            continue;
        const std::size_t half = value.size() / 2;
        result[k] = result[k].substr(0, tab + 1) + value.substr(0, half);
        std::size_t next = k + 1; // the new line, examined next
        // The leading tab gives the new line an empty caption, which puts the rest in the value
        // column. A wide value of 10 characters becomes 5 and 3 + 5 = 8; if still too wide, that
        // becomes 4 and 3 + 4 = 7, where it stops.
        result.insert(result.begin() + static_cast<long>(next), "\t   " + value.substr(half));
        // Using up an empty line keeps the number of lines, and with it the height the font was
        // fitted to.
        const auto empty = std::find(result.begin(), result.end(), std::string());
        if (empty != result.end()) {
            // An empty line above the new one moves it up by one.
            if (static_cast<std::size_t>(empty - result.begin()) < next)
                --next;
            result.erase(empty);
        }
        k = next - 1;
    }
    *lines = result;

    const int lh = metrics.height();
    // Centres the block of lines in the box, using the count after splitting.
    const int y0 = top + (H - static_cast<int>(result.size()) * lh) / 2;
    dc->setFont(normal);
    for (std::size_t k = 0; k < result.size(); ++k) {
        const int y = y0 + static_cast<int>(k) * lh;
        const std::string& line = result[k];
        const auto tab = line.find('\t');
        const auto put = [&](int x, const std::string& text) {
            dc->drawText(QRect(x, y, std::max(1, right - x), lh), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                         QString::fromStdString(text));
        };
        if (tab == std::string::npos) {
            put(xt, line);
            continue;
        }
        const std::string caption = line.substr(0, tab);
        std::string value = line.substr(tab + 1);
        value.erase(std::remove(value.begin(), value.end(), '\t'), value.end());
        put(xt, caption);
        // The value starts at the column's division, or right after the caption when that is
        // wider, so the two do not overlap.
        put(xt + std::max(column / divisor, metrics.horizontalAdvance(QString::fromStdString(caption))), value);
    }
}

void ShadeRgn(QPainter* dc, const QRegion& region, unsigned long colour)
{
    if (!dc || region.isEmpty())
        return;
    PainterState state(dc);
    QColor shade = ToQColor(static_cast<std::uint32_t>(colour));
    shade.setAlpha(ShadeAlpha);
    // The caller may have set another mode, in which the alpha would not lay the colour over the
    // picture.
    dc->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The rectangles of a QRegion do not overlap, so each pixel is blended once and the shade
    // stays even.
    for (const QRect& rectangle : region)
        dc->fillRect(rectangle, shade);
}

// Normalising turns a rectangle with negative width or height around; as a region it would
// otherwise be empty.
void ShadeRect(QPainter* dc, const QRect& rectangle, unsigned long colour)
{
    ShadeRgn(dc, QRegion(rectangle.normalized()), colour);
}

// For p1 = (0, 10) and p2 = (4, 20) the slope is 2.5 and the intercept 10; *x = 3 gives 17.5,
// stored as 18. x is only read, and y is left alone unless both pointers are given.
int CalcLine(QPoint p1, QPoint p2, double* slope, double* intercept, long* x, long* y)
{
    const double dx = p2.x() - p1.x();
    const double m = dx != 0.0 ? (p2.y() - p1.y()) / dx : 0.0;
    const double b = p1.y() - m * p1.x();
    if (slope)
        *slope = m;
    if (intercept)
        *intercept = b;
    if (x && y)
        *y = static_cast<long>(p1.y() - m * p1.x() + m * static_cast<double>(*x) + 0.5);
    return 1;
}

} // namespace ZEVO::Graphics
