/*
 * Paints a fixed picture of ECG paper in layers: background, grid, then four rows of a trace
 * computed from a formula. The result is returned by value and nothing is kept between calls.
 */
#include "graphics/dialogs/SuitePicture.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ZEVO::Graphics {

QPixmap SuitePicture()
{
    constexpr int width = 168;
    constexpr int height = 225;
    QPixmap picture(width, height);
    picture.fill(QColor(255, 244, 240));
    QPainter painter(&picture);
    // 1 mm squares of 4 pixels, bold every 5 mm.
    for (int x = 0; x <= width; x += 4) {
        painter.setPen(QPen(QColor(240, 180, 170), x % 20 == 0 ? 1.5 : 0.5));
        painter.drawLine(x, 0, x, height);
    }
    for (int y = 0; y <= height; y += 4) {
        painter.setPen(QPen(QColor(240, 180, 170), y % 20 == 0 ? 1.5 : 0.5));
        painter.drawLine(0, y, width, y);
    }
    // Three beats per row: P wave, QRS complex, T wave; 25 mm/s at 4 px/mm makes a beat 80 px.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(20, 20, 20), 1.4));
    for (int row = 0; row < 4; ++row) {
        const double baseline = 36 + row * 52;
        QPainterPath path;
        path.moveTo(0, baseline);
        for (int x = 1; x <= width; ++x) {
            // Each row starts 17 pixels further into the 80-pixel beat, so the peaks at t = 30
            // fall at x = 30 and 110 in row 0 but at 13 and 93 in row 1.
            const double t = std::fmod(x + row * 17, 80.0);
            double y = 0;
            // y grows downwards, so subtracting raises the trace.
            y -= 4 * std::exp(-std::pow((t - 14) / 4.0, 2));
            y += 5 * std::exp(-std::pow((t - 27) / 1.2, 2));
            y -= 30 * std::exp(-std::pow((t - 30) / 1.3, 2));
            y += 8 * std::exp(-std::pow((t - 33) / 1.2, 2));
            y -= 7 * std::exp(-std::pow((t - 52) / 6.0, 2));
            path.lineTo(x, baseline + y);
        }
        painter.drawPath(path);
    }
    return picture;
}

} // namespace ZEVO::Graphics
