#include "Source/SuiteImages.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace Suite {

QIcon ApplicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal unit = size / 16.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFF, 0xF4, 0xF4));
        painter.drawRoundedRect(QRectF(0.5 * unit, 0.5 * unit, 15 * unit, 15 * unit), 2 * unit, 2 * unit);
        // One heartbeat across the paper.
        QPainterPath beat;
        beat.moveTo(1 * unit, 9 * unit);
        beat.lineTo(5 * unit, 9 * unit);
        beat.lineTo(6.5 * unit, 3 * unit);
        beat.lineTo(8 * unit, 13 * unit);
        beat.lineTo(9.5 * unit, 7 * unit);
        beat.lineTo(10.5 * unit, 9 * unit);
        beat.lineTo(15 * unit, 9 * unit);
        painter.setPen(QPen(QColor(0xC0, 0x10, 0x20), 1.2 * unit, Qt::SolidLine, Qt::RoundCap,
                            Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(beat);
        icon.addPixmap(pixmap);
    }
    return icon;
}

QImage ToolbarStrip(bool disabled)
{
    const QStyle* style = QApplication::style();
    QImage strip(ToolbarButtonSize.width() * 2, ToolbarButtonSize.height(),
                 QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    const QIcon::Mode mode = disabled ? QIcon::Disabled : QIcon::Normal;
    painter.drawPixmap(0, 0, style->standardIcon(QStyle::SP_DialogOpenButton).pixmap(ToolbarButtonSize, mode));
    painter.drawPixmap(ToolbarButtonSize.width(), 0,
                       style->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(ToolbarButtonSize, mode));
    return strip;
}

} // namespace Suite
