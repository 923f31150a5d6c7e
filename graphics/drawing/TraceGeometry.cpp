#include "graphics/drawing/TraceGeometry.h"

#include "graphics/drawing/DrawingPrimitives.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ZEVO::Graphics {

namespace {

constexpr short MissingValue = -32768;
// Pixel coordinates beyond this are never on any device; keeping them here keeps int arithmetic safe.
constexpr double PixelLimit = 1e7;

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
    explicit Path(std::vector<QPolygon>& lines)
        : m_lines(lines)
    {
    }
    ~Path() { Lift(); }

    bool Down() const { return !m_points.isEmpty(); }
    void MoveTo(QPoint p)
    {
        Lift();
        m_points.append(p);
    }
    void LineTo(QPoint p)
    {
        if (m_points.isEmpty() || m_points.back() != p)
            m_points.append(p);
        if (m_points.size() == 1)
            m_points.append(p);
    }
    void Lift()
    {
        if (!m_points.isEmpty())
            m_lines.push_back(std::move(m_points));
        m_points = QPolygon();
    }
    // A column's extent standing alone, joined to neither neighbour.
    void Stroke(QPoint from, QPoint to)
    {
        Lift();
        m_lines.push_back(QPolygon({from, to}));
    }

private:
    std::vector<QPolygon>& m_lines;
    QPolygon m_points;
};

struct Geometry {
    double x0;
    double ps;
    double pu;
    double yb;
    int firstPosition;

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
    double estimate = std::ceil((edge - 0.5 - g.x0) / g.ps - g.firstPosition);
    long long k = static_cast<long long>(std::clamp(estimate, -1.0, static_cast<double>(n)));
    k = std::clamp<long long>(k, 0, n);
    while (k > 0 && g.X(k - 1) >= edge)
        --k;
    while (k < n && g.X(k) < edge)
        ++k;
    return k;
}

// The y where the segment from sample a to sample b crosses x = edge.
int CutAt(const Geometry& g, long long ka, short a, long long kb, short b, int edge)
{
    long x = edge, y = 0;
    CalcLine(QPoint(ClampPixel(g.X(ka)), g.Y(a)), QPoint(ClampPixel(g.X(kb)), g.Y(b)), nullptr, nullptr, &x, &y);
    return ClampPixel(static_cast<double>(y));
}

} // namespace

int TraceScale::X(long long k) const
{
    return ClampPixel(x0 + pixelsPerSample * (firstPosition + static_cast<double>(k)) + 0.5);
}

int TraceScale::Y(short value) const
{
    return ClampPixel(std::trunc(baseline - pixelsPerUnit * value + 0.5));
}

std::size_t TracePolylines::PointCount() const
{
    std::size_t count = 0;
    for (const QPolygon& line : lines)
        count += static_cast<std::size_t>(line.size());
    return count;
}

TracePolylines MakeTracePolylines(const short* first, const short* last, const TraceScale& scale,
                                  const CTraceSummary* summary)
{
    TracePolylines trace;
    if (!first || !last || last <= first)
        return trace;
    if (!(scale.pixelsPerSample > 0.0) || !std::isfinite(scale.pixelsPerSample) || !std::isfinite(scale.pixelsPerUnit) ||
        !std::isfinite(scale.x0) || !std::isfinite(scale.baseline))
        return trace;
    const long long n = last - first;
    const Geometry g{scale.x0, scale.pixelsPerSample, scale.pixelsPerUnit, scale.baseline, scale.firstPosition};
    const double lowEdge = std::max(scale.leftEdge, -PixelLimit), highEdge = std::min(scale.rightEdge, PixelLimit);
    const int left = ClampPixel(lowEdge), right = ClampPixel(highEdge);
    const long long kLo = FirstAtOrRightOf(g, n, lowEdge);
    const long long kHi = FirstAtOrRightOf(g, n, highEdge + 1.0) - 1;
    const bool summarised = summary && first >= summary->Data() && last <= summary->Data() + summary->Size();
    const std::size_t summaryOffset = summarised ? static_cast<std::size_t>(first - summary->Data()) : 0;

    Path path(trace.lines);
    const long long s = std::max<long long>(kLo - 1, 0);
    const long long e = std::min<long long>(kHi + 1, n - 1);
    for (long long k = s; k <= e;) {
        const short v = first[k];
        if (v == MissingValue) {
            path.Lift();
            ++k;
            continue;
        }
        const long long x = g.X(k);
        if (x < lowEdge) {
            if (!scale.cutLeft)
                path.Down() ? path.LineTo(QPoint(ClampPixel(x), g.Y(v))) : path.MoveTo(QPoint(ClampPixel(x), g.Y(v)));
            else if (k + 1 < n && first[k + 1] != MissingValue)
                path.MoveTo(QPoint(left, CutAt(g, k, v, k + 1, first[k + 1], left)));
            else
                path.Lift();
            ++k;
            continue;
        }
        if (x > highEdge) {
            if (!scale.cutRight)
                path.Down() ? path.LineTo(QPoint(ClampPixel(x), g.Y(v))) : path.MoveTo(QPoint(ClampPixel(x), g.Y(v)));
            else if (path.Down() && k > 0 && first[k - 1] != MissingValue && g.X(k - 1) < right)
                path.LineTo(QPoint(right, CutAt(g, k - 1, first[k - 1], k, v, right)));
            break;
        }
        // The samples on this pixel column.
        long long end = k + 1;
        if (g.ps < 1.0)
            end = std::min(FirstAtOrRightOf(g, n, static_cast<double>(x) + 1.0), e + 1);
        const int column = ClampPixel(static_cast<double>(x));
        if (end == k + 1) {
            const QPoint point(column, g.Y(v));
            path.Down() ? path.LineTo(point) : path.MoveTo(point);
            k = end;
            continue;
        }
        CTraceSummary::Extent extent;
        if (summarised && end - k >= 64) {
            extent = summary->Query(summaryOffset + static_cast<std::size_t>(k), summaryOffset + static_cast<std::size_t>(end));
        } else {
            extent.min = std::numeric_limits<short>::max();
            extent.max = std::numeric_limits<short>::min();
            for (long long i = k; i < end; ++i) {
                if (first[i] == MissingValue) {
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
            if (extent.anyValid)
                path.Stroke(QPoint(column, g.Y(extent.max)), QPoint(column, g.Y(extent.min)));
            else
                path.Lift();
        } else {
            const QPoint entry(column, g.Y(v));
            path.Down() ? path.LineTo(entry) : path.MoveTo(entry);
            path.LineTo(QPoint(column, g.Y(extent.min)));
            path.LineTo(QPoint(column, g.Y(extent.max)));
            path.LineTo(QPoint(column, g.Y(first[end - 1])));
        }
        k = end;
    }
    return trace;
}

void StrokeTrace(QPainter* dc, const TracePolylines& trace, int fromX, int toX)
{
    if (!dc)
        return;
    for (const QPolygon& line : trace.lines) {
        if (line.isEmpty() || line.back().x() < fromX || line.front().x() > toX)
            continue;
        // x never decreases along a polyline: the part that shows is one run of its points, with
        // the point before and after it for the segments that enter and leave.
        const auto begin = std::lower_bound(line.begin(), line.end(), fromX, [](const QPoint& p, int x) { return p.x() < x; });
        const auto end = std::upper_bound(begin, line.end(), toX, [](int x, const QPoint& p) { return x < p.x(); });
        const auto from = begin == line.begin() ? begin : begin - 1;
        const auto to = end == line.end() ? end : end + 1;
        const auto count = static_cast<int>(to - from);
        if (count == 1)
            dc->drawPoint(*from);
        else if (count > 1)
            dc->drawPolyline(&*from, count);
    }
}

void StrokeTrace(QPainter* dc, const TracePolylines& trace)
{
    StrokeTrace(dc, trace, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

} // namespace ZEVO::Graphics
