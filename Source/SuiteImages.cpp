/*
 * Paints the window icon and the toolbar pictures with QPainter at the moment they are asked for.
 * The window icon is one drawing repeated at three sizes, while the toolbar pictures are standard
 * icons of the running style, placed on transparent images. The strip and the picture for an
 * active filter both get their icons through StandardPixmap, so they share one cell size and one
 * choice between the normal and the disabled look. Colours and icons come from QApplication, so
 * the toolbar functions need the application object to exist.
 */
#include "Source/SuiteImages.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyle>

#include <iterator>

namespace Suite {

QIcon ApplicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The drawing is laid out on a 16 by 16 grid and scaled: at 32 pixels a unit is 2, so the
        // paper starts at pixel 1 and is 30 wide.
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

namespace {

QPixmap StandardPixmap(QStyle::StandardPixmap which, bool disabled)
{
    return QApplication::style()->standardIcon(which).pixmap(ToolbarButtonSize,
                                                             disabled ? QIcon::Disabled : QIcon::Normal);
}

// Shared by the strip and FilterOnImage, so the button keeps the same picture when a filter goes
// on.
const QStyle::StandardPixmap FilterDataPixmap = QStyle::SP_FileDialogContentsView;

} // namespace

QImage ToolbarStrip(bool disabled)
{
    // Open URL fetches a file: the download arrow.
    const QStyle::StandardPixmap buttons[] = {QStyle::SP_DialogOpenButton, QStyle::SP_DirIcon,
                                              QStyle::SP_ArrowDown, FilterDataPixmap,
                                              QStyle::SP_MessageBoxInformation};
    // Five cells of 26 pixels make a strip 130 wide and 26 high; another entry in the array widens
    // it by itself.
    QImage strip(ToolbarButtonSize.width() * static_cast<int>(std::size(buttons)),
                 ToolbarButtonSize.height(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so it is cleared before the first icon is painted.
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    int x = 0;
    for (const QStyle::StandardPixmap button : buttons) {
        painter.drawPixmap(x, 0, StandardPixmap(button, disabled));
        x += ToolbarButtonSize.width();
    }
    return strip;
}

QImage FilterOnImage(bool disabled)
{
    QImage image(ToolbarButtonSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor highlight = QApplication::palette().color(QPalette::Highlight);
    if (disabled)
        highlight.setAlpha(90);
    QColor ground = highlight;
    ground.setAlpha(disabled ? 30 : 70);
    painter.setPen(QPen(highlight, 1.5));
    painter.setBrush(ground);
    // The pen is 1.5 wide and centred on the outline, so the rectangle is inset by half of that,
    // 0.75, to keep the whole line inside the image.
    painter.drawRoundedRect(QRectF(QPointF(0.75, 0.75), QSizeF(ToolbarButtonSize) - QSizeF(1.5, 1.5)), 4, 4);
    painter.drawPixmap(0, 0, StandardPixmap(FilterDataPixmap, disabled));
    // The tick in the lower right corner tells that the loaded set is filtered.
    const int tick = ToolbarButtonSize.width() * 3 / 5;
    // With 26-pixel buttons the tick is 26 * 3 / 5 = 15 pixels wide and starts at 11, ending at
    // the image's edge.
    painter.drawPixmap(ToolbarButtonSize.width() - tick, ToolbarButtonSize.height() - tick,
                       QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton)
                           .pixmap(QSize(tick, tick), disabled ? QIcon::Disabled : QIcon::Normal));
    return image;
}

} // namespace Suite
