#pragma once

// The bare cost of the pixels an ECG picture puts down, the reference its drawing goals are held
// to in the same run: Qt's painter putting down the picture's own lines on the same kind of
// device, and nothing else. Paper lines are one-pixel fills (the cheapest line Qt's painter puts
// across a picture); the trace's segments go through a plain one-pixel pen.
#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <vector>

namespace BareDrawing {

// The lines of paper of columns x rows small squares over area, thin and thick alike: columns + 1
// down and rows + 1 across.
inline void PaperLines(QPainter& painter, QRect area, int columns, int rows)
{
    const QColor ink(0xF0, 0x80, 0x80);
    for (int i = 0; i <= columns; ++i)
        painter.fillRect(area.left() + static_cast<int>(std::lround(area.width() * static_cast<double>(i) / columns)),
                         area.top(), 1, area.height(), ink);
    for (int j = 0; j <= rows; ++j)
        painter.fillRect(area.left(), area.top() + static_cast<int>(std::lround(area.height() * static_cast<double>(j) / rows)),
                         area.width(), 1, ink);
}

// The polylines through a cosmetic one-pixel pen.
inline void Polylines(QPainter& painter, const std::vector<QPolygon>& lines)
{
    QPen pen(Qt::black);
    pen.setCosmetic(true);
    pen.setWidth(0);
    painter.setPen(pen);
    for (const QPolygon& line : lines)
        painter.drawPolyline(line);
}

// Line segments of polylines, a dot counting as one.
inline double Segments(const std::vector<QPolygon>& lines)
{
    double segments = 0.0;
    for (const QPolygon& line : lines)
        segments += static_cast<double>(std::max<qsizetype>(1, line.size() - 1));
    return segments;
}

} // namespace BareDrawing
