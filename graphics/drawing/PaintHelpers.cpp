/*
 * Turns stored option values, such as packed colours, pen numbers and face names, into the Qt
 * objects used for painting. MakePen builds on the colour and style conversions, and MakeFont on
 * the rounding. No state is kept between calls, so their order does not matter.
 */
#include "graphics/drawing/PaintHelpers.h"


#include <algorithm>
#include <cmath>
#include <cstring>

namespace ZEVO::Graphics {

QColor ToQColor(std::uint32_t colour)
{
    // Red sits in the lowest byte: 0x1E7DE6 gives red 230, green 125, blue 30. The top byte is
    // ignored.
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

std::uint32_t FromQColor(const QColor& colour)
{
    return static_cast<std::uint32_t>(colour.red()) | static_cast<std::uint32_t>(colour.green()) << 8 |
           static_cast<std::uint32_t>(colour.blue()) << 16;
}

Qt::PenStyle ToQtPenStyle(std::int32_t style)
{
    switch (style) {
    case 1:
        return Qt::DashLine;
    case 2:
        return Qt::DotLine;
    case 3:
        return Qt::DashDotLine;
    case 4:
        return Qt::DashDotDotLine;
    case 5:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

QPen MakePen(std::int32_t style, std::int32_t width, std::uint32_t colour)
{
    QPen pen(ToQColor(colour));
    pen.setStyle(ToQtPenStyle(style));
    // One-pixel pens are cosmetic: drawn pixel by pixel without the outline stroker.
    pen.setWidth(width > 1 ? std::min(width, 1000) : 0);
    pen.setCosmetic(width <= 1);
    // Only pens of width 0 or 1 get square ends; wider ones get round ends.
    pen.setCapStyle(width > 1 ? Qt::RoundCap : Qt::SquareCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QFont MakeFont(const char* face, int cellHeight, int weight, bool italic)
{
    static const char* const WindowsFaces[] = {"Arial", "Tahoma", "MS Shell Dlg", "MS Shell Dlg 2", "Small Fonts",
                                                "MS Sans Serif"};
    // A null face becomes an empty name, which falls back to Liberation Sans below.
    QString family = face ? QString::fromUtf8(face) : QString();
    for (const char* windows : WindowsFaces)
        if (face && std::strcmp(face, windows) == 0)
            family = QStringLiteral("Liberation Sans");
    if (family.isEmpty())
        family = QStringLiteral("Liberation Sans");
    QFont font(family);
    // A cell is about 1.15 em in Liberation Sans (ascent plus descent).
    const int pixels = cellHeight >= 0 ? RoundHalfAway(cellHeight / 1.149) : -cellHeight;
    // Height 16 gives 16 / 1.149, rounded to 14 pixels; height -12 gives 12. Height 0 is raised to
    // 1, as Qt takes only sizes above zero.
    font.setPixelSize(std::max(1, pixels));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight / 1, 100, 900)));
    font.setItalic(italic);
    return font;
}

int RoundHalfAway(double value)
{
    return static_cast<int>(std::lround(value));
}

} // namespace ZEVO::Graphics
