#pragma once

#include <QColor>

#include <cstdint>

namespace ZEVO::Controls {

// A colour as the option records and the view defaults store it: 0x00BBGGRR (red in the
// lowest byte), so 0x0000FF is red and 0x8C8CFF a light red.
using ColorRef = std::uint32_t;

inline QColor ToQColor(ColorRef color)
{
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

inline ColorRef FromQColor(const QColor& color)
{
    return static_cast<ColorRef>(color.red()) | (static_cast<ColorRef>(color.green()) << 8)
        | (static_cast<ColorRef>(color.blue()) << 16);
}

} // namespace ZEVO::Controls
