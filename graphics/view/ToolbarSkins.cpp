#include "graphics/view/ToolbarSkins.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <functional>

namespace ZEVO::Graphics {

namespace {

enum class State { Normal, Pressed, Hover, Disabled };

using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;

QPainterPath Outline(int width, int height)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(0.5, 0.5, width - 1.0, height - 1.0), 3.0, 3.0);
    return path;
}

QImage Face(int width, int height, State state, const Glyph& glyph)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, height);
    switch (state) {
    case State::Pressed:
        fill.setColorAt(0, QColor(176, 196, 222));
        fill.setColorAt(1, QColor(210, 222, 238));
        break;
    case State::Hover:
        fill.setColorAt(0, QColor(250, 252, 255));
        fill.setColorAt(1, QColor(214, 230, 248));
        break;
    default:
        fill.setColorAt(0, QColor(252, 252, 252));
        fill.setColorAt(1, QColor(222, 222, 222));
        break;
    }
    const QPainterPath outline = Outline(width, height);
    painter.fillPath(outline, fill);
    painter.setPen(QPen(state == State::Pressed ? QColor(70, 90, 130) : QColor(140, 140, 140), 1.0));
    painter.drawPath(outline);
    if (glyph) {
        const QColor ink = state == State::Disabled ? QColor(165, 165, 165) : QColor(30, 30, 30);
        const QRectF area = QRectF(3, 3, width - 6, height - 6).translated(state == State::Pressed ? 0.5 : 0, state == State::Pressed ? 0.5 : 0);
        glyph(painter, area, ink);
    }
    return image;
}

QImage Mask(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillPath(Outline(width, height), Qt::black);
    return image;
}

// One ECG complex across the area: baseline, P, QRS, T.
QPainterPath Beat(const QRectF& a, double heightScale = 1.0)
{
    const double y = a.center().y() + a.height() * 0.2, h = a.height() * 0.8 * heightScale;
    const auto at = [&](double fx, double fy) { return QPointF(a.left() + fx * a.width(), y - fy * h); };
    QPainterPath path(at(0.0, 0.0));
    path.lineTo(at(0.15, 0.0));
    path.quadTo(at(0.22, 0.25), at(0.29, 0.0));
    path.lineTo(at(0.38, 0.0));
    path.lineTo(at(0.43, -0.15));
    path.lineTo(at(0.5, 1.0));
    path.lineTo(at(0.56, -0.3));
    path.lineTo(at(0.62, 0.0));
    path.quadTo(at(0.75, 0.4), at(0.88, 0.0));
    path.lineTo(at(1.0, 0.0));
    return path;
}

void Arrow(QPainter& p, QPointF from, QPointF to)
{
    p.drawLine(from, to);
    const QPointF d = (to - from) / std::max(1.0, std::hypot(to.x() - from.x(), to.y() - from.y())) * 3.0;
    const QPointF n(-d.y(), d.x());
    p.drawLine(to, to - d + n);
    p.drawLine(to, to - d - n);
}

Glyph GlyphFor(int id)
{
    switch (id) {
    case 329: // rhythm / representative beat: one averaged beat over a faint rhythm
        return [](QPainter& p, const QRectF& a, const QColor& ink) {
            p.setPen(QPen(ink, 1.3));
            p.drawPath(Beat(a));
        };
    case 320: // superimposition: three traces on one baseline
        return [](QPainter& p, const QRectF& a, const QColor& ink) {
            for (int k = 0; k < 3; ++k) {
                p.setPen(QPen(k == 0 ? ink : (k == 1 ? QColor(200, 40, 40) : QColor(40, 90, 200)), 1.0));
                p.drawPath(Beat(a, 1.0 - 0.25 * k));
            }
        };
    case 324: // pan: arrows in four directions
        return [](QPainter& p, const QRectF& a, const QColor& ink) {
            p.setPen(QPen(ink, 1.2));
            const QPointF c = a.center();
            const double rx = a.width() / 2, ry = a.height() / 2;
            Arrow(p, c, c + QPointF(rx, 0));
            Arrow(p, c, c - QPointF(rx, 0));
            Arrow(p, c, c + QPointF(0, ry));
            Arrow(p, c, c - QPointF(0, ry));
        };
    case 325: // annotations: a shaded region between two marks over a beat
        return [](QPainter& p, const QRectF& a, const QColor& ink) {
            const QRectF region(a.left() + a.width() * 0.38, a.top(), a.width() * 0.26, a.height());
            p.fillRect(region, QColor(255, 220, 60));
            p.setPen(QPen(QColor(0, 0, 220), 1.0));
            p.drawLine(region.topLeft(), region.bottomLeft());
            p.drawLine(region.topRight(), region.bottomRight());
            p.setPen(QPen(ink, 1.1));
            p.drawPath(Beat(a));
        };
    case 326: // time caliper: two arms and a horizontal measure, in the caliper's red
        return [](QPainter& p, const QRectF& a, const QColor& ink) {
            const QColor red = ink == QColor(30, 30, 30) ? QColor(220, 0, 0) : ink;
            p.setPen(QPen(red, 1.3));
            const double x1 = a.left() + 1, x2 = a.right() - 1, y = a.bottom() - 2;
            p.drawLine(QPointF(x1, a.top()), QPointF(x1, y));
            p.drawLine(QPointF(x2, a.top()), QPointF(x2, y));
            Arrow(p, QPointF((x1 + x2) / 2, y), QPointF(x2, y));
            Arrow(p, QPointF((x1 + x2) / 2, y), QPointF(x1, y));
        };
    case 327: // voltage caliper: two arms and a vertical measure, in the caliper's green
        return [](QPainter& p, const QRectF& a, const QColor& ink) {
            const QColor green = ink == QColor(30, 30, 30) ? QColor(0, 150, 0) : ink;
            p.setPen(QPen(green, 1.3));
            const double y1 = a.top(), y2 = a.bottom(), x = a.left() + 3;
            p.drawLine(QPointF(x, y1), QPointF(a.right(), y1));
            p.drawLine(QPointF(x, y2), QPointF(a.right(), y2));
            Arrow(p, QPointF(x, (y1 + y2) / 2), QPointF(x, y1));
            Arrow(p, QPointF(x, (y1 + y2) / 2), QPointF(x, y2));
        };
    case 57607: // print: a printer with a sheet
        return [](QPainter& p, const QRectF& a, const QColor& ink) {
            p.setPen(QPen(ink, 1.0));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(a.left() + a.width() * 0.25, a.top(), a.width() * 0.5, a.height() * 0.45));
            p.setBrush(QColor(ink.red(), ink.green(), ink.blue(), 60));
            p.drawRoundedRect(QRectF(a.left(), a.top() + a.height() * 0.35, a.width(), a.height() * 0.45), 1.5, 1.5);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(a.left() + a.width() * 0.25, a.top() + a.height() * 0.65, a.width() * 0.5, a.height() * 0.35));
            p.setBrush(Qt::NoBrush);
        };
    case 316: // display options: three sliders
        return [](QPainter& p, const QRectF& a, const QColor& ink) {
            p.setPen(QPen(ink, 1.0));
            const double knobs[] = {0.7, 0.3, 0.55};
            for (int k = 0; k < 3; ++k) {
                const double y = a.top() + a.height() * (0.15 + 0.35 * k);
                p.drawLine(QPointF(a.left(), y), QPointF(a.right(), y));
                p.setBrush(ink);
                p.drawRect(QRectF(a.left() + a.width() * knobs[k] - 1.5, y - 2, 3, 4));
                p.setBrush(Qt::NoBrush);
            }
        };
    default: // the layout buttons: their captions are the symbol
        return {};
    }
}

// Ids whose disabled look is a picture of its own; the others are drawn greyed.
bool HasDisabledFace(int id)
{
    return id == 326 || id == 327 || id == 57607 || id == 329;
}

} // namespace

ToolbarSkin MakeToolbarSkin(int commandId, int width, int height)
{
    const Glyph glyph = GlyphFor(commandId);
    ToolbarSkin skin;
    skin.normal = Face(width, height, State::Normal, glyph);
    skin.pressed = Face(width, height, State::Pressed, glyph);
    skin.hover = Face(width, height, State::Hover, glyph);
    if (HasDisabledFace(commandId))
        skin.disabled = Face(width, height, State::Disabled, glyph);
    skin.mask = Mask(width, height);
    return skin;
}

namespace {

QCursor DrawHand(bool closed)
{
    QPixmap picture(24, 24);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.2));
    painter.setBrush(Qt::white);
    QPainterPath hand;
    if (closed) {
        // A fist: the palm with four bent knuckles on top.
        hand.addRoundedRect(QRectF(5, 9, 14, 11), 4, 4);
        for (int k = 0; k < 4; ++k)
            hand.addEllipse(QRectF(5.5 + 3.3 * k, 6.5, 3.6, 4.5));
    } else {
        // An open hand: the palm, four raised fingers and the thumb to the left.
        hand.addRoundedRect(QRectF(6, 11, 12, 10), 4, 4);
        for (int k = 0; k < 4; ++k)
            hand.addRoundedRect(QRectF(6.2 + 3.0 * k, 2.5 + (k == 0 || k == 3 ? 2 : 0), 2.8, 10), 1.4, 1.4);
        hand.addRoundedRect(QRectF(2, 11, 6, 3), 1.4, 1.4);
    }
    painter.drawPath(hand.simplified());
    painter.end();
    return QCursor(picture, 12, 12);
}

} // namespace

QCursor PanCursor(bool closed)
{
    // Drawn once: the panels ask at every mouse move.
    static const QCursor open = DrawHand(false);
    static const QCursor fist = DrawHand(true);
    return closed ? fist : open;
}

} // namespace ZEVO::Graphics
