#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace ZEVO::Graphics {

// Dialog templates give positions in dialog units: a quarter of the dialog font's average
// character width horizontally, an eighth of its height vertically. These turn them into pixels
// for the font the dialog uses.
class DialogUnits
{
public:
    explicit DialogUnits(const QFont& font);

    int X(int units) const;
    int Y(int units) const;
    QRect Rect(int x, int y, int width, int height) const;
    QSize Size(int width, int height) const;

private:
    double m_baseX;
    double m_baseY;
};

// The font a dialog template names ("MS Sans Serif", "MS Shell Dlg", "Tahoma") at its point size;
// every such name resolves to the sans-serif face of this platform.
QFont TemplateFont(int pointSize);

} // namespace ZEVO::Graphics
