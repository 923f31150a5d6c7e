/*
 * Measures and draws text in the painter's current font, so callers set that font before asking
 * for sizes.
 */
#include "graphics/report/ReportText.h"

#include <algorithm>

namespace ZEVO::Graphics {

namespace ReportText {

QFont MakeFont(int height, int weight, bool italic)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    // Qt refuses pixel sizes below 1.
    font.setPixelSize(std::max(1, height));
    font.setWeight(weight >= 700 ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    return font;
}

QFontMetrics Metrics(QPainter* dc)
{
    // Passing the device gives metrics at its resolution, not the screen's.
    return QFontMetrics(dc->font(), dc->device());
}

int Width(QPainter* dc, const QString& text)
{
    return Metrics(dc).horizontalAdvance(text);
}

int Height(QPainter* dc)
{
    return Metrics(dc).height();
}

void TextOut(QPainter* dc, int x, int y, const QString& text)
{
    // drawText takes the baseline: y 100 with ascent 12 draws at 112.
    dc->drawText(x, y + Metrics(dc).ascent(), text);
}

} // namespace ReportText

} // namespace ZEVO::Graphics
