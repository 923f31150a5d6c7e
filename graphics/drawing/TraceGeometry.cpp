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
// Samples of one pixel column stepped over one by one before its end is searched for instead.
constexpr long long ColumnStep = 16;

int ClampPixel(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, -PixelLimit, PixelLimit));
}

// A pen that can be lifted: moves and lines gathered into polylines. The points of the polyline
// being drawn gather in a buffer that keeps its room from one polyline to the next; a lifted
// polyline gets a list of just its own size.
class Path
{
public:
    explicit Path(std::vector<QPolygon>& lines)
        : m_lines(lines)
    {
    }

    bool Down() const { return !m_points.empty(); }
    void MoveTo(QPoint p)
    {
        Lift();
        m_points.push_back(p);
    }
    void LineTo(QPoint p)
    {
        if (m_points.empty() || m_points.back() != p)
            m_points.push_back(p);
        if (m_points.size() == 1)
            m_points.push_back(p);
    }
    void Lift()
    {
        if (m_points.empty())
            return;
        m_lines.emplace_back(QList<QPoint>(m_points.begin(), m_points.end()));
        m_points.clear();
    }
    // A column's extent standing alone, joined to neither neighbour.
    void Stroke(QPoint from, QPoint to)
    {
        Lift();
        m_lines.push_back(QPolygon({from, to}));
    }

private:
    std::vector<QPolygon>& m_lines;
    std::vector<QPoint> m_points;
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
    // ClampPixel of the value truncated: the cast truncates, and the bounds are whole numbers.
    int Y(short value) const { return ClampPixel(yb - pu * value + 0.5); }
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

// Whether the scale puts samples anywhere: a step of no width, or numbers that are not finite, draw nothing.
bool Drawable(const TraceScale& scale)
{
    return scale.pixelsPerSample > 0.0 && std::isfinite(scale.pixelsPerSample) && std::isfinite(scale.pixelsPerUnit) &&
           std::isfinite(scale.x0) && std::isfinite(scale.baseline);
}

// The samples of n between the scale's edges: [first, last] (last < first when none).
struct SamplesInView {
    long long first;
    long long last;
};

SamplesInView InView(const Geometry& g, long long n, const TraceScale& scale)
{
    const double lowEdge = std::max(scale.leftEdge, -PixelLimit), highEdge = std::min(scale.rightEdge, PixelLimit);
    return {FirstAtOrRightOf(g, n, lowEdge), FirstAtOrRightOf(g, n, highEdge + 1.0) - 1};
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
    if (!Drawable(scale))
        return trace;
    const long long n = last - first;
    const Geometry g{scale.x0, scale.pixelsPerSample, scale.pixelsPerUnit, scale.baseline, scale.firstPosition};
    const double lowEdge = std::max(scale.leftEdge, -PixelLimit), highEdge = std::min(scale.rightEdge, PixelLimit);
    const int left = ClampPixel(lowEdge), right = ClampPixel(highEdge);
    const auto [kLo, kHi] = InView(g, n, scale);
    const bool summarised = summary && first >= summary->Data() && last <= summary->Data() + summary->Size();
    const std::size_t summaryOffset = summarised ? static_cast<std::size_t>(first - summary->Data()) : 0;

    Path path(trace.lines);
    const long long s = std::max<long long>(kLo - 1, 0);
    const long long e = std::min<long long>(kHi + 1, n - 1);
    // Y does not increase with the value where pixelsPerUnit >= 0, and does not decrease where it
    // is negative: the rows of a column's smallest and largest values are the extremes of its rows.
    const bool rowsFall = !(g.pu < 0.0);
    // The column of sample knownK, worked out while the previous column's end was looked for.
    long long knownK = -1, knownX = 0;
    for (long long k = s; k <= e;) {
        const short v = first[k];
        if (v == MissingValue) {
            path.Lift();
            ++k;
            continue;
        }
        const long long x = k == knownK ? knownX : g.X(k);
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
        // The samples on this pixel column (X(k) <= x: X never decreases): a few are stepped over
        // one by one; where the column holds more, the search finds its end at a cost that does
        // not grow with their number.
        long long end = k + 1;
        if (g.ps < 1.0) {
            const long long stop = std::min(k + ColumnStep, e + 1);
            for (; end < stop; ++end) {
                const long long next = g.X(end);
                if (next > x) {
                    knownK = end;
                    knownX = next;
                    break;
                }
            }
            if (end == k + ColumnStep && end <= e && knownK != end)
                end = std::min(FirstAtOrRightOf(g, n, static_cast<double>(x) + 1.0), e + 1);
        }
        const int column = ClampPixel(static_cast<double>(x));
        const int entry = g.Y(v);
        if (end == k + 1) {
            const QPoint point(column, entry);
            path.Down() ? path.LineTo(point) : path.MoveTo(point);
            k = end;
            continue;
        }
        // The rows of the column's smallest and largest values and of its last sample.
        bool anyMissing = false;
        int rowOfMin = entry, rowOfMax = entry, lastRow = entry;
        if (summarised && end - k >= 64) {
            const CTraceSummary::Extent extent =
                summary->Query(summaryOffset + static_cast<std::size_t>(k), summaryOffset + static_cast<std::size_t>(end));
            anyMissing = extent.anyMissing;
            rowOfMin = g.Y(extent.min);
            rowOfMax = g.Y(extent.max);
            lastRow = g.Y(first[end - 1]);
        } else {
            int low = entry, high = entry;
            for (long long i = k + 1; i < end; ++i) {
                if (first[i] == MissingValue) {
                    anyMissing = true;
                    continue;
                }
                lastRow = g.Y(first[i]);
                low = std::min(low, lastRow);
                high = std::max(high, lastRow);
            }
            rowOfMin = rowsFall ? high : low;
            rowOfMax = rowsFall ? low : high;
        }
        if (anyMissing) {
            // A gap in this column: its valid samples (the first is one) stand alone, joined to
            // neither neighbour.
            path.Stroke(QPoint(column, rowOfMax), QPoint(column, rowOfMin));
        } else {
            const QPoint point(column, entry);
            path.Down() ? path.LineTo(point) : path.MoveTo(point);
            path.LineTo(QPoint(column, rowOfMin));
            path.LineTo(QPoint(column, rowOfMax));
            path.LineTo(QPoint(column, lastRow));
        }
        k = end;
    }
    path.Lift();
    return trace;
}

std::size_t TraceSamplesInView(std::size_t count, const TraceScale& scale)
{
    if (count == 0 || !Drawable(scale))
        return 0;
    const Geometry g{scale.x0, scale.pixelsPerSample, scale.pixelsPerUnit, scale.baseline, scale.firstPosition};
    const auto [kLo, kHi] = InView(g, static_cast<long long>(count), scale);
    return kHi < kLo ? 0 : static_cast<std::size_t>(kHi - kLo + 1);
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
