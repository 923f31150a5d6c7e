#pragma once

#include "graphics/CPrintReportView.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

namespace ZEVO::Graphics {

struct CPrintReportView::Pens
{
    QPen frame;
    QPen heavy;
    QPen marker;
    QPen coarseGrid;
    QPen fineGrid;
};

struct CPrintReportView::Fonts
{
    QFont title;
    QFont footer;
    QFont label;
    QFont annotation;
    QFont box;
    QFont boxTitle;
};

namespace ReportText {

// "Arial" at a height in device units (the cell height), resolved to the metric-compatible face.
QFont MakeFont(int height, int weight, bool italic = false);
QFontMetrics Metrics(QPainter* dc);
int Width(QPainter* dc, const QString& text);
int Height(QPainter* dc);
// Draws text with its top-left corner at (x, y), as the page layouts place it.
void TextOut(QPainter* dc, int x, int y, const QString& text);

} // namespace ReportText

} // namespace ZEVO::Graphics
