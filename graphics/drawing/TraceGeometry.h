#pragma once

#include "graphics/drawing/CTraceSummary.h"

#include <QPoint>
#include <QPolygon>

#include <vector>

class QPainter;

// The geometry of a trace, apart from its painting: samples, scale and strip become device
// polylines in a pure step that the screen keeps until data, scale or size change, and that the
// printed report's strips share; stroking them is a separate, cheap step.
namespace ZEVO::Graphics {

// Where one lead's samples go. Sample k lies at x = trunc(x0 + pixelsPerSample x (firstPosition + k) + 0.5)
// and y = trunc(baseline - pixelsPerUnit x value + 0.5).
struct TraceScale {
    double x0 = 0.0;
    double baseline = 0.0;
    double pixelsPerSample = 0.0;
    double pixelsPerUnit = 0.0;
    int firstPosition = 0;
    // Only samples between these columns are visited. An edge that cuts ends the line where the
    // segment to the next sample crosses it; one that does not (the device's edge) lets the line
    // run on to the first sample beyond, for the painter to clip.
    double leftEdge = -1e7;
    double rightEdge = 1e7;
    bool cutLeft = false;
    bool cutRight = false;

    bool operator==(const TraceScale&) const = default;

    // The device column of sample k and the device row of a value, kept to where int arithmetic is safe.
    int X(long long k) const;
    int Y(short value) const;
};

// The trace as polylines running left to right (x never decreases along one). A missing sample
// (-32768) ends a polyline; a polyline of one point is a dot. Where several samples fall on one
// pixel column, the column holds the point of the first, of the smallest and of the largest
// value and of the last, so the column shows exactly the samples' extent.
struct TracePolylines {
    std::vector<QPolygon> lines;

    bool empty() const { return lines.empty(); }
    std::size_t PointCount() const;
};

// The pure step: no painter, no state. A summary that holds [first, last) gives the extent of
// columns of many samples without reading them; without one they are scanned.
TracePolylines MakeTracePolylines(const short* first, const short* last, const TraceScale& scale,
                                  const CTraceSummary* summary = nullptr);

// How many of count samples lie between the scale's edges: those MakeTracePolylines reads one by
// one without a summary (with the one beyond each edge, at most two more).
std::size_t TraceSamplesInView(std::size_t count, const TraceScale& scale);

// Strokes the polylines with the painter's pen, only the parts that can show between columns
// fromX and toX (inclusive).
void StrokeTrace(QPainter* dc, const TracePolylines& trace, int fromX, int toX);
void StrokeTrace(QPainter* dc, const TracePolylines& trace);

} // namespace ZEVO::Graphics
