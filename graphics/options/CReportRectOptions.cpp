#include "graphics/options/CReportRectOptions.h"

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>

namespace ZEVO::Graphics {

CReportRectOptions::CReportRectOptions()
{
    Defaults();
}

void CReportRectOptions::Defaults()
{
    FrameShape = 1;
    rgbColor = 0;
    PenStyle = 0;
    PenWidth = 1;
    rgbTextColor = 0;
    // Without an application there is no system font to ask: the usual 16-pixel cell.
    FontHeight = QGuiApplication::instance() ? QFontInfo(QGuiApplication::font()).pixelSize() : 16;
    FontName = "Tahoma";
    TabDivisor = 2;
}

} // namespace ZEVO::Graphics
