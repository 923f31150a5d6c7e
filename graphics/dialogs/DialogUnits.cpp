/*
 * Measures the font once, on construction, and scales units by the two stored sizes.
 */
#include "graphics/dialogs/DialogUnits.h"

#include <QFontMetricsF>

#include <cmath>

namespace ZEVO::Graphics {

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    m_baseX = metrics.horizontalAdvance(alphabet) / alphabet.size();
    m_baseY = metrics.height();
}

int DialogUnits::X(int units) const
{
    // With a mean width of 6.5 pixels, 7 units are 11.375 and round to 11.
    return static_cast<int>(std::lround(units * m_baseX / 4.0));
}

int DialogUnits::Y(int units) const
{
    return static_cast<int>(std::lround(units * m_baseY / 8.0));
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const
{
    // Width and height are rounded on their own, so X(x) + X(width) can differ from X(x + width)
    // by a pixel.
    return QRect(X(x), Y(y), X(width), Y(height));
}

QSize DialogUnits::Size(int width, int height) const
{
    return QSize(X(width), Y(height));
}

QFont TemplateFont(int pointSize)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(pointSize);
    return font;
}

} // namespace ZEVO::Graphics
