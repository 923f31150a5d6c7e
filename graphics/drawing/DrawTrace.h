#pragma once

#include "graphics/drawing/CTraceSummary.h"
#include "graphics/drawing/TraceGeometry.h"
#include "graphics/options/CSignalOptions.h"

#include <QRect>

class QPainter;

namespace ZEVO::Graphics {

// Draws one lead's samples [first, last) into strip. Sample k lies at
// x = trunc(strip.left + xOffset + pixelsPerSample x (FirstSamplePosition + k) + 0.5) and
// y = trunc(baseline - pixelsPerUnit x value + 0.5), the baseline being the strip's middle raised by
// verticalShift pixels. The line breaks at every missing sample (-32768): no line leads to or
// from one. Unless CanGoOutFromBoundary is set, the line is cut at the strip's left and right
// edges. Only the samples that can show are visited; where several fall on one pixel column the
// column shows exactly their extent (see MakeTracePolylines, whose polylines the line style
// strokes). A summary that holds these samples gives the extent of dense columns without reading
// them. A null options pointer draws with the defaults.
void DrawTrace(QPainter* dc, QRect strip, const short* first, const short* last, double pixelsPerSample,
               double pixelsPerUnit, int xOffset, int verticalShift, const CSignalOptions* options,
               const CTraceSummary* summary = nullptr);

// Where DrawTrace puts the samples of a strip, for a device deviceWidth pixels wide (-1: unknown).
TraceScale StripTraceScale(QRect strip, double pixelsPerSample, double pixelsPerUnit, int xOffset, int verticalShift,
                           const CSignalOptions& options, int deviceWidth);

} // namespace ZEVO::Graphics
