/*
 * Draws a run of samples into a strip, as a joined line or as stems with circles, and optionally
 * writes sample numbers beside them. Geometry turns sample indexes and values into pixels, and the
 * two search functions turn the visible edges back into the range of samples to visit. Where many
 * samples share a column, the line is reduced to their extent, taken from the summary if it covers
 * them. All painting happens between one save and one restore of the painter.
 */
#include "graphics/DrawTrace.h"

#include "graphics/DrawingPrimitives.h"
#include "graphics/PaintHelpers.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace ZEVO::Graphics {

namespace {

constexpr short Missing = -32768;
// Pixel coordinates beyond this are never on any device; keeping them here keeps int arithmetic safe.
constexpr double PixelLimit = 1e7;

// std::clamp passes NaN through and converting NaN to int is undefined, so NaN becomes 0 first.
int ClampPixel(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, -PixelLimit, PixelLimit));
}

// A pen that can be lifted: moves and lines gathered into polylines.
class Path
{
public:
    explicit Path(QPainter* dc)
        : m_dc(dc)
    {
        m_points.reserve(4096);
    }
    // The last polyline is drawn here, so a Path must end before the painter's pen is restored;
    // its block in DrawTrace sees to that.
    ~Path() { Lift(); }

    bool Down() const { return !m_points.isEmpty(); }
    void MoveTo(QPoint p)
    {
        Lift();
        m_points.append(p);
    }
    void LineTo(QPoint p)
    {
        // Repeated points are dropped, but a single point is doubled so that Lift draws a polyline
        // and not a dot.
        if (m_points.isEmpty() || m_points.back() != p)
            m_points.append(p);
        if (m_points.size() == 1)
            m_points.append(p);
    }
    void Lift()
    {
        if (m_points.size() >= 2)
            m_dc->drawPolyline(m_points);
        else if (m_points.size() == 1)
            m_dc->drawPoint(m_points.front());
        m_points.clear();
    }

private:
    QPainter* m_dc;
    QPolygon m_points;
};

struct Geometry {
    double x0;
    double ps;
    double pu;
    double yb;
    int firstPosition;

    // Never falls as k grows, which the searches below rely on. With x0 10, ps 0.25 and
    // firstPosition 0, samples 0 and 1 fall on column 10 and sample 2 on column 11.
    long long X(long long k) const
    {
        const double x = x0 + ps * (firstPosition + static_cast<double>(k)) + 0.5;
        return static_cast<long long>(std::clamp(x, -1e15, 1e15));
    }
    int Y(short value) const { return ClampPixel(std::trunc(yb - pu * value + 0.5)); }
};

// First k in [0, n) with X(k) >= edge (n when none).
long long FirstAtOrRightOf(const Geometry& g, long long n, double edge)
{
    // Solves X for k; the loops then correct what rounding left wrong. In the example at X, edge
    // 11 gives 2 at once. The clamp comes before the cast because the estimate may not fit a long
    // long.
    double estimate = std::ceil((edge - 0.5 - g.x0) / g.ps - g.firstPosition);
    long long k = static_cast<long long>(std::clamp(estimate, -1.0, static_cast<double>(n)));
    k = std::clamp<long long>(k, 0, n);
    while (k > 0 && g.X(k - 1) >= edge)
        --k;
    while (k < n && g.X(k) < edge)
        ++k;
    return k;
}

// Last k in [0, n) with X(k) <= edge (-1 when none).
long long LastAtOrLeftOf(const Geometry& g, long long n, double edge)
{
    // X is a whole number and so are the edges passed here, so X <= edge is the same as X < edge +
    // 1.
    return FirstAtOrRightOf(g, n, edge + 1.0) - 1;
}

// The y where the segment from sample a to sample b crosses x = edge.
int CutAt(const Geometry& g, long long ka, short a, long long kb, short b, int edge)
{
    long x = edge, y = 0;
    CalcLine(QPoint(ClampPixel(g.X(ka)), g.Y(a)), QPoint(ClampPixel(g.X(kb)), g.Y(b)), nullptr, nullptr, &x, &y);
    return ClampPixel(static_cast<double>(y));
}

} // namespace

void DrawTrace(QPainter* dc, QRect strip, const short* first, const short* last, double pixelsPerSample,
               double pixelsPerUnit, int xOffset, int verticalShift, const CSignalOptions* options,
               const CTraceSummary* summary)
{
    const CSignalOptions defaults;
    const CSignalOptions& o = options ? *options : defaults;
    if (!dc || !first || !last || last <= first)
        return;
    // The negated comparison refuses NaN too; the searches divide by pixelsPerSample and need it
    // positive.
    if (!(pixelsPerSample > 0.0) || !std::isfinite(pixelsPerSample) || !std::isfinite(pixelsPerUnit))
        return;
    const long long n = last - first;
    // right and bottom are one past the last pixel, unlike QRect::right() and QRect::bottom().
    const int left = strip.left(), right = strip.left() + strip.width();
    const int top = strip.top(), bottom = strip.top() + strip.height();
    Geometry g;
    g.x0 = static_cast<double>(left) + xOffset;
    g.ps = pixelsPerSample;
    g.pu = pixelsPerUnit;
    // The middle of the strip, moved up by a positive verticalShift: top 10, height 101 and shift
    // 5 give 60 - 5 = 55.
    g.yb = std::trunc((bottom - top) * 0.5 + top) - verticalShift;
    g.firstPosition = o.FirstSamplePosition;
    const int baseline = ClampPixel(g.yb);

    dc->save();
    dc->setRenderHint(QPainter::Antialiasing, false);
    dc->setPen(MakePen(o.PenStyle, o.PenWidth, o.rgbColor));
    dc->setBrush(Qt::NoBrush);

    // Samples beyond the device never show, whatever the options say.
    // Visited are the samples between the strip's edges (the line is cut there) or, where the
    // device ends first, between the device's edges (the painter clips what lies beyond).
    const bool cut = o.CanGoOutFromBoundary == 0;
    const QPaintDevice* device = dc->device();
    const double deviceLeft = -2.0;
    const double deviceRight = device ? device->width() + 2.0 : PixelLimit;
    const double lowEdge = cut ? std::max<double>(left, deviceLeft) : deviceLeft;
    const double highEdge = cut ? std::min<double>(right, deviceRight) : deviceRight;
    const bool cutLeft = cut && lowEdge == left;
    const bool cutRight = cut && highEdge == right;
    const long long kLo = FirstAtOrRightOf(g, n, lowEdge);
    const long long kHi = LastAtOrLeftOf(g, n, highEdge);
    // The trace may be a part of the summarised samples: sample k here is sample summaryOffset + k
    // there. The largest size_t means that no summary can be used.
    const std::size_t summaryOffset =
        summary && first >= summary->Data() && last <= summary->Data() + summary->Size()
            ? static_cast<std::size_t>(first - summary->Data())
            : std::numeric_limits<std::size_t>::max();

    // A summary is of use once a column holds a few hundred samples: each column then reads only
    // blocks of the summary, its bounds moved to block edges (at most 1/16 of a column), and is
    // joined to its neighbour by overlapping their extents.
    const bool summarised = summaryOffset != std::numeric_limits<std::size_t>::max();
    if (o.SignalStyle == 0 && summarised && g.ps <= 1.0 / 256.0 && kLo <= kHi) {
        // The largest block of which at least 16 fit into a column: at 5000 samples per column 16
        // grows to 256 and stops there.
        std::size_t block = 16;
        while (block * 16 * 16 <= 1.0 / g.ps)
            block *= 16;
        // Rounds to the nearest block edge, counted from the start of the summary and not of the
        // trace. With offset 200 and block 16, k 100 is index 300, goes to 304 and comes back as
        // 104.
        const auto snap = [&](long long k) {
            const std::size_t index = summaryOffset + static_cast<std::size_t>(k);
            return static_cast<long long>((index + block / 2) / block * block - summaryOffset);
        };
        std::vector<QLine> strokes;
        strokes.reserve(static_cast<std::size_t>(std::max(0, right - left)) + 2);
        bool joined = false;
        int previousMin = 0, previousMax = 0;
        long long k = kLo;
        while (k <= kHi) {
            const long long x = g.X(k);
            long long end = std::min(FirstAtOrRightOf(g, n, static_cast<double>(x) + 1.0), kHi + 1);
            const long long snapped = snap(end);
            // An edge that would not move past k is ignored, or the loop could stand still; so is
            // one beyond the visible run.
            if (end <= kHi && snapped > k && snapped <= kHi + 1)
                end = snapped;
            const CTraceSummary::Extent extent = summary->Query(summaryOffset + static_cast<std::size_t>(k),
                                                                summaryOffset + static_cast<std::size_t>(end));
            const int column = ClampPixel(static_cast<double>(x));
            if (extent.anyValid) {
                int high = g.Y(extent.max), low = g.Y(extent.min);
                // Stretches the stroke to touch the previous column: after y 30 to 40, a column of
                // 10 to 20 is drawn from 10 to 30.
                if (joined && !extent.anyMissing) {
                    high = std::min(high, previousMin);
                    low = std::max(low, previousMax);
                }
                strokes.emplace_back(column, high, column, low);
                // The column's own extent is kept, not the stretched one, or the stretching would
                // carry on from column to column.
                previousMin = g.Y(extent.min);
                previousMax = g.Y(extent.max);
            }
            joined = extent.anyValid && !extent.anyMissing;
            k = end;
        }
        dc->drawLines(strokes.data(), static_cast<int>(strokes.size()));
    } else if (o.SignalStyle == 0) {
        Path path(dc);
        // One sample beyond either edge is visited as well, so that the line reaches the edges
        // even when no sample lies between them.
        const long long s = std::max<long long>(kLo - 1, 0);
        const long long e = std::min<long long>(kHi + 1, n - 1);
        for (long long k = s; k <= e;) {
            const short v = first[k];
            if (v == Missing) {
                path.Lift();
                ++k;
                continue;
            }
            const long long x = g.X(k);
            // Only sample kLo - 1 can be here. With a cut, the line starts where the segment to
            // the next sample crosses the edge, which takes a valid next sample.
            if (x < lowEdge) {
                if (!cutLeft) {
                    path.Down() ? path.LineTo(QPoint(ClampPixel(x), g.Y(v))) : path.MoveTo(QPoint(ClampPixel(x), g.Y(v)));
                } else if (k + 1 < n && first[k + 1] != Missing) {
                    path.MoveTo(QPoint(left, CutAt(g, k, v, k + 1, first[k + 1], left)));
                } else {
                    path.Lift();
                }
                ++k;
                continue;
            }
            if (x > highEdge) {
                if (!cutRight)
                    path.Down() ? path.LineTo(QPoint(ClampPixel(x), g.Y(v))) : path.MoveTo(QPoint(ClampPixel(x), g.Y(v)));
                else if (path.Down() && k > 0 && first[k - 1] != Missing && g.X(k - 1) < right)
                    path.LineTo(QPoint(right, CutAt(g, k - 1, first[k - 1], k, v, right)));
                break;
            }
            // The samples on this pixel column.
            long long end = k + 1;
            if (g.ps < 1.0) {
                end = FirstAtOrRightOf(g, n, static_cast<double>(x) + 1.0);
                end = std::min(end, e + 1);
            }
            const int column = ClampPixel(static_cast<double>(x));
            if (end == k + 1) {
                const QPoint point(column, g.Y(v));
                path.Down() ? path.LineTo(point) : path.MoveTo(point);
                k = end;
                continue;
            }
            CTraceSummary::Extent extent;
            if (summarised && end - k >= 64) {
                extent = summary->Query(summaryOffset + static_cast<std::size_t>(k),
                                        summaryOffset + static_cast<std::size_t>(end));
            } else {
                extent.min = std::numeric_limits<short>::max();
                extent.max = std::numeric_limits<short>::min();
                for (long long i = k; i < end; ++i) {
                    if (first[i] == Missing) {
                        extent.anyMissing = true;
                        continue;
                    }
                    extent.anyValid = true;
                    extent.min = std::min(extent.min, first[i]);
                    extent.max = std::max(extent.max, first[i]);
                }
            }
            if (extent.anyMissing) {
                // A gap in this column: its valid samples stand alone, joined to neither neighbour.
                path.Lift();
                if (extent.anyValid)
                    dc->drawLine(column, g.Y(extent.max), column, g.Y(extent.min));
            } else {
                // Enters at the first sample and leaves at the last, so the joins to the
                // neighbours use true values. Samples 3, 9, -2, 5 give the points 3, -2, 9, 5:
                // four at most, however many samples the column holds.
                const QPoint entry(column, g.Y(v));
                path.Down() ? path.LineTo(entry) : path.MoveTo(entry);
                path.LineTo(QPoint(column, g.Y(extent.min)));
                path.LineTo(QPoint(column, g.Y(extent.max)));
                path.LineTo(QPoint(column, g.Y(first[end - 1])));
            }
            k = end;
        }
    } else if (o.SignalStyle == 1) {
        const int r = o.CircleRadius;
        for (long long k = kLo; k <= kHi; ++k) {
            const short v = first[k];
            if (v == Missing)
                continue;
            const int x = ClampPixel(static_cast<double>(g.X(k)));
            const int y = g.Y(v);
            // The stem stops at the circle: with baseline 100 and radius 3 it runs from 100 to 117
            // for y 120, and from 99 to 82 for y 80.
            if (y > baseline)
                dc->drawLine(x, baseline, x, y - r);
            else
                dc->drawLine(x, baseline - 1, x, y + r - 1);
            dc->drawEllipse(QPoint(x, y), r, r);
        }
    }

    if (o.WriteNumAfterNSample > 0) {
        const long long step = o.WriteNumAfterNSample;
        const QFontMetrics metrics(dc->font());
        const int th = metrics.height();
        // The first multiple of step at or after kLo, so the choice of numbered samples does not
        // depend on the visible part: kLo 7 and step 5 give 10.
        for (long long k = (kLo + step - 1) / step * step; k <= kHi; k += step) {
            const short v = first[k];
            if (v == Missing)
                continue;
            const int x = ClampPixel(static_cast<double>(g.X(k)));
            const int y = g.Y(v);
            const QString text = QString::number(o.FirstSampleIsNum + k);
            const int tw = metrics.horizontalAdvance(text);
            int textTop;
            // The number goes on the other side of the baseline from the sample. In style 1 a tick
            // of one text height leads to it: for a sample below baseline 100 and text height 12
            // the text starts at 76, otherwise at 88.
            if (y > baseline) {
                textTop = o.SignalStyle == 1 ? baseline - 2 * th : baseline - th;
                if (o.SignalStyle == 1)
                    dc->drawLine(x, baseline, x, baseline - th);
                else
                    dc->drawLine(x, baseline, x, y);
            } else {
                textTop = o.SignalStyle == 1 ? baseline + th : baseline;
                if (o.SignalStyle == 1)
                    dc->drawLine(x, baseline, x, baseline + th);
                else
                    dc->drawLine(x, baseline - 1, x, y);
            }
            dc->drawText(QRect(x - tw / 2, textTop, tw, th), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
        }
    }
    dc->restore();
}

} // namespace ZEVO::Graphics
