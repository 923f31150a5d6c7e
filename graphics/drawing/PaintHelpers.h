#pragma once

#include <QColor>
#include <QFont>
#include <QPen>

#include <cstdint>

class QPainter;

// The small pieces every drawing function of the library shares: colours as the options hold
// them, pen styles by their numbers, fonts by face name and cell height.
namespace ZEVO::Graphics {

// 0x00BBGGRR into an opaque colour.
QColor ToQColor(std::uint32_t colour);
// An opaque colour into 0x00BBGGRR.
std::uint32_t FromQColor(const QColor& colour);

// Pen styles by number: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none, others solid.
Qt::PenStyle ToQtPenStyle(std::int32_t style);
// A pen of style, width in pixels (0 and 1 are one pixel) and colour, with square ends.
QPen MakePen(std::int32_t style, std::int32_t width, std::uint32_t colour);

// A font of the face (the usual Windows faces resolve to Liberation Sans) whose line height is
// about cellHeight pixels; a negative height gives the character height instead.
QFont MakeFont(const char* face, int cellHeight, int weight = 400, bool italic = false);

// Rounds halves away from zero, into int.
int RoundHalfAway(double value);

} // namespace ZEVO::Graphics
