/*
 * Draws a run of samples into a strip. StripTraceScale turns the layout and the options into a
 * mapping from samples to pixels with a left and a right edge; DrawTrace finds the samples between
 * these edges, then draws the trace and, if asked, sample numbers. A line is left to the polyline
 * functions, while stems and numbers are drawn in loops here. All of them use the same scale, so
 * that they agree on positions.
 */
#include "graphics/drawing/DrawTrace.h"

#include "graphics/drawing/DrawingPrimitives.h"
#include "graphics/drawing/PaintHelpers.h"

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

} // namespace

TraceScale StripTraceScale(QRect strip, double pixelsPerSample, double pixelsPerUnit, int xOffset, int verticalShift,
                           const CSignalOptions& options, int deviceWidth)
{
    const int left = strip.left(), right = strip.left() + strip.width();
    const int top = strip.top(), bottom = strip.top() + strip.height();
    TraceScale scale;
    scale.x0 = static_cast<double>(left) + xOffset;
    // A strip with top 10 and height 25 has its middle at 22.5, cut to 22; a vertical shift of 5
    // raises the baseline to 17.
    scale.baseline = std::trunc((bottom - top) * 0.5 + top) - verticalShift;
    scale.pixelsPerSample = pixelsPerSample;
    scale.pixelsPerUnit = pixelsPerUnit;
    scale.firstPosition = options.FirstSamplePosition;
    // Visited are the samples between the strip's edges (the line is cut there) or, where the
    // device ends first, between the device's edges (the painter clips what lies beyond).
    const bool cut = options.CanGoOutFromBoundary == 0;
    const double deviceLeft = -2.0;
    // A negative width means that no device is known. The scale's initial right edge then applies,
    // so it must be read before it is overwritten below.
    const double deviceRight = deviceWidth >= 0 ? deviceWidth + 2.0 : scale.rightEdge;
    scale.leftEdge = cut ? std::max<double>(left, deviceLeft) : deviceLeft;
    scale.rightEdge = cut ? std::min<double>(right, deviceRight) : deviceRight;
    // The line is cut just where the strip's own edge is the limit. The comparison is exact
    // because max and min return one of their arguments unchanged.
    scale.cutLeft = cut && scale.leftEdge == left;
    scale.cutRight = cut && scale.rightEdge == right;
    return scale;
}

void DrawTrace(QPainter* dc, QRect strip, const short* first, const short* last, double pixelsPerSample,
               double pixelsPerUnit, int xOffset, int verticalShift, const CSignalOptions* options,
               const CTraceSummary* summary)
{
    const CSignalOptions defaults;
    const CSignalOptions& o = options ? *options : defaults;
    if (!dc || !first || !last || last <= first)
        return;
    // The negated comparison refuses NaN too.
    if (!(pixelsPerSample > 0.0) || !std::isfinite(pixelsPerSample) || !std::isfinite(pixelsPerUnit))
        return;
    const QPaintDevice* device = dc->device();
    const TraceScale scale =
        StripTraceScale(strip, pixelsPerSample, pixelsPerUnit, xOffset, verticalShift, o, device ? device->width() : -1);
    const double ps = pixelsPerSample;
    const int baseline = scale.Y(0);
    const auto X = [&](long long k) { return scale.X(k); };
    const auto Y = [&](short value) { return scale.Y(value); };
    // The samples between the visited edges.
    const long long n = last - first;
    const auto firstAtOrRightOf = [&](double edge) {
        // The division gives a starting guess, clamped to 0..n so that the cast is in range; the
        // loops then move it until X itself confirms the edge. The result is n when no sample
        // reaches it.
        long long k = static_cast<long long>(
            std::clamp(std::ceil((edge - 0.5 - scale.x0) / ps - scale.firstPosition), 0.0, static_cast<double>(n)));
        while (k > 0 && X(k - 1) >= edge)
            --k;
        while (k < n && X(k) < edge)
            ++k;
        return k;
    };
    const long long kLo = firstAtOrRightOf(scale.leftEdge);
    // Includes samples on the right edge's pixel. With none visible kHi is below kLo and the loops
    // do not run.
    const long long kHi = firstAtOrRightOf(scale.rightEdge + 1.0) - 1;

    dc->save();
    dc->setRenderHint(QPainter::Antialiasing, false);
    dc->setPen(MakePen(o.PenStyle, o.PenWidth, o.rgbColor));
    dc->setBrush(Qt::NoBrush);

    if (o.SignalStyle == 0) {
        StrokeTrace(dc, MakeTracePolylines(first, last, scale, summary));
    } else if (o.SignalStyle == 1) {
        const int r = o.CircleRadius;
        for (long long k = kLo; k <= kHi; ++k) {
            const short v = first[k];
            if (v == Missing)
                continue;
            const int x = X(k);
            const int y = Y(v);
            // Stems stop at the circle's rim: with baseline 100 and r 3, a sample at y 140 gets a
            // stem from 100 to 137, one at y 60 from 99 to 62.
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
        // Multiples of step are counted from first, not from the visible part, so scrolling does
        // not change which samples are numbered: kLo 7 and step 5 start at 10.
        for (long long k = (kLo + step - 1) / step * step; k <= kHi; k += step) {
            const short v = first[k];
            if (v == Missing)
                continue;
            const int x = X(k);
            const int y = Y(v);
            const QString text = QString::number(o.FirstSampleIsNum + k);
            const int tw = metrics.horizontalAdvance(text);
            int textTop;
            // The text goes on the other side of the baseline from the sample. In style 1 the stem
            // already joins the two, so a tick of one text height leads to the text instead: with
            // baseline 100 and height 12, the tick spans 88 to 100 and the text 76 to 88.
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
