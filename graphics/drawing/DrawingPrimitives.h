#pragma once

#include "graphics/options/CArrowOptions.h"
#include "graphics/options/CGridOptions.h"
#include "graphics/options/CPulseOptions.h"
#include "graphics/options/CReportRectOptions.h"

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>

class QPen;

#include <cstdint>
#include <string>
#include <vector>

class QPainter;

// The calibrated background and decorations of ECG pictures, on any painter (widget, image,
// printer, PDF). Coordinates are device pixels, y grows downwards. A rectangle covers the pixels
// from left to left + width - 1 and top to top + height - 1; its "right" and "bottom" below are
// left + width and top + height. A null options pointer stands for the record's defaults. Every
// function puts back the painter's pen, brush and font; grid lines are drawn without
// antialiasing so that they fall on whole pixels.
namespace ZEVO::Graphics {

// Millimetre paper over area, which covers `seconds` horizontally and `leads` strips of
// `millivolts` each vertically: thin lines every GridXThin ms and GridYThin µV (left out when
// closer than LeastPixelsBetweenThinLines or than LeastGridSpacing device pixels), thick lines every GridXThick ms and GridYThick µV
// counted from the area's left and top edges, the caption in the bottom right corner. Grid
// distances of 0 or below draw no lines.
void DrawGrid(QPainter* dc, QRect area, float seconds, float millivolts, int leads, const CGridOptions* options);

// Grid lines closer than this many device pixels are not drawn, on any device: paper would turn into a fill.
constexpr double LeastGridSpacing = 3.0;
// Whether a family of lines dx apart across and dy apart down (painter pixels; a spacing that is
// not finite and positive means no lines that way) is far enough apart on a device of that pixel ratio.
bool GridFamilyShown(double dx, double dy, double devicePixelRatio);

// Which line families DrawGrid draws on an area of that size: thin lines when both their
// spacings fit and they keep LeastPixelsBetweenThinLines apart; thick and emphasised lines
// whenever their own spacings fit, so paper keeps its thick lines where the thin ones are too dense.
struct GridPlan {
    bool thin = false;
    bool thick = false;
    bool emphasis = false;
    double thinX = 0.0; // pixels between thin lines across and down
    double thinY = 0.0;
};
GridPlan PlanGrid(QSize area, float seconds, float millivolts, int leads, const CGridOptions& options,
                  double devicePixelRatio);

// Lines of one family with the pen: vertical ones every xStep pixels from the area's left edge up
// to its right, horizontal ones every yStep pixels from its top edge down; nothing when the
// family is denser than LeastGridSpacing. The printed report's paper uses it, as DrawGrid does.
void DrawPaperLines(QPainter* dc, QRect area, double xStep, double yStep, const QPen& pen);

// The rectangular calibration pulse `height` pixels high, standing with the middle of its foot on
// base, with a flat base line before and after it.
void DrawPulse(QPainter* dc, QPoint base, int height, const CPulseOptions* options);

// A time ruler strip over area covering `seconds`: a 100 ms scale bar with its label and a tick
// every 100 ms, long at whole seconds. Nothing when the area is not wider than high.
void DrawRuler(QPainter* dc, QRect area, float seconds);

// A line with a head at both ends and an optional text beside its middle (text may be null).
void DrawDoubleArrow(QPainter* dc, QPoint from, QPoint to, const char* text, const CArrowOptions* options);
// A line with one head at `to`.
void DrawLineArrow(QPainter* dc, QPoint from, QPoint to, const CArrowOptions* options);

// A framed box titled on its top edge holding lines "caption\tvalue" (or plain lines): the font
// shrinks until the lines fit, values too wide for their column are split over two lines (taking
// the place of the first empty line when there is one). lines may be rewritten; may be null.
void DrawReportRect(QPainter* dc, QRect area, const char* title, std::vector<std::string>* lines,
                    const CReportRectOptions* options);

// Lays the colour (0x00BBGGRR) over the region or rectangle at a constant alpha of 40/255.
void ShadeRgn(QPainter* dc, const QRegion& region, unsigned long colour);
void ShadeRect(QPainter* dc, const QRect& rectangle, unsigned long colour);
constexpr int ShadeAlpha = 0x28;

// The straight line through p1 and p2: slope and intercept where the pointers are not null, and,
// when both x and y are given, y := the line's y at *x (rounded). With p1.x == p2.x the line is
// taken as horizontal through p1. Returns 1.
int CalcLine(QPoint p1, QPoint p2, double* slope, double* intercept, long* x, long* y);

} // namespace ZEVO::Graphics
