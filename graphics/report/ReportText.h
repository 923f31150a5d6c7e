#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>

namespace ZEVO::Graphics {

// Text on printed report pages, placed by its top-left corner as the page layouts give it.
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
