#include "graphics/view/CMeasurementCaliper.h"

#include "graphics/drawing/PaintHelpers.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace ZEVO::Graphics {

CMeasurementCaliper::CMeasurementCaliper(QWidget* owner)
    : m_owner(owner)
{
}

QString CMeasurementCaliper::Text() const
{
    if (m_noValue)
        return QStringLiteral("--- ") + m_settings.unit;
    return QString::asprintf("%3.3f %s", Value(), m_settings.unit.toUtf8().constData());
}

CMeasurementCaliper::Geometry CMeasurementCaliper::Compute(const CALIPER_SETS& s)
{
    const int X = s.X, Y = s.Y, d = s.gripSize, L = s.armLength, m = s.handleDistance, sp = s.span;
    const int lw = s.labelWidth, lh = s.labelHeight;
    Geometry g;
    if (s.orientation == 0) {
        g.arm1[0] = QPoint(X + d / 2, Y);
        g.arm1[1] = QPoint(X + d / 2, Y + L + d / 2);
        g.line[0] = g.arm1[1];
        g.line[1] = QPoint(X + d / 2 + sp, Y + L + d / 2);
        g.arm2[0] = QPoint(X + d / 2 + sp, Y);
        g.arm2[1] = g.line[1];
        g.grip1 = QRect(QPoint(X, Y + L), QPoint(X + d, Y + L + d));
        g.grip2 = QRect(QPoint(X + sp, Y + L), QPoint(X + sp + d, Y + L + d));
        g.handle = QRect(QPoint(X + sp / 2, Y + L + d / 2 + m), QPoint(X + sp / 2 + d, Y + L + d / 2 + m + d));
        g.connector[0] = QPoint(X + d / 2 + sp / 2, Y + L + d / 2 + 1);
        g.connector[1] = QPoint(X + d / 2 + sp / 2, Y + L + d / 2 + m - 1);
        g.label = s.labelSide == 0 ? QRect(X + d + sp + 10, Y + L, lw, lh) : QRect(X - lw - 10, Y + L, lw, lh);
    } else {
        const int armEnd = X - L - d + d / 2;
        g.arm1[0] = QPoint(X, Y + d / 2);
        g.arm1[1] = QPoint(armEnd, Y + d / 2);
        g.line[0] = g.arm1[1];
        g.line[1] = QPoint(armEnd, Y + d / 2 + sp);
        g.arm2[0] = QPoint(X, Y + d / 2 + sp);
        g.arm2[1] = g.line[1];
        g.grip1 = QRect(QPoint(X - L - d, Y), QPoint(X - L, Y + d));
        g.grip2 = QRect(QPoint(X - L - d, Y + sp), QPoint(X - L, Y + sp + d));
        g.handle = QRect(QPoint(armEnd - m - d, Y + sp / 2), QPoint(armEnd - m, Y + d + sp / 2));
        g.connector[0] = QPoint(armEnd - 1, Y + d / 2 + sp / 2);
        g.connector[1] = QPoint(armEnd - m + 1, Y + d / 2 + sp / 2);
        g.label = s.labelSide == 0 ? QRect(X - L - d - lw / 2, Y + d + sp + 10, lw, lh)
                                   : QRect(X - L + lw / 2 - lw, Y - lh - 10, lw, lh);
    }
    return g;
}

int CMeasurementCaliper::OwnerWidth() const
{
    return m_owner ? m_owner->width() : 0;
}

int CMeasurementCaliper::OwnerHeight() const
{
    return m_owner ? m_owner->height() : 0;
}

void CMeasurementCaliper::CheckPosition()
{
    CALIPER_SETS& s = m_settings;
    const int w = OwnerWidth();
    if (s.orientation == 0) {
        if (s.span > w) {
            m_visible = false;
            return;
        }
        if (s.X < 0)
            s.X = 0;
        if (Compute(s).grip2.right() + 1 > w) {
            s.X = w - s.gripSize - s.span;
            if (s.X < 0) {
                s.X = 0;
                while (s.span > 0 && Compute(s).grip2.right() + 1 > w)
                    --s.span;
            }
        }
    } else {
        if (Compute(s).handle.left() < 0)
            s.X = 2 * (s.armLength + s.gripSize);
        if (s.X > w)
            s.X = w;
        if (s.X > w || Compute(s).handle.left() < 0)
            m_visible = false;
    }
}

void CMeasurementCaliper::Enable(QPainter* dc, int on)
{
    m_visible = on != 0;
    if (m_visible)
        Create(dc);
}

void CMeasurementCaliper::Create(QPainter* dc)
{
    if (!m_visible || !dc)
        return;
    CheckPosition();
    if (!m_visible)
        return;
    const Geometry g = Compute(m_settings);
    dc->save();
    const QColor line = ToQColor(m_settings.lineColour);
    dc->setPen(MakePen(0, m_settings.penWidth, m_settings.lineColour));
    dc->fillRect(g.grip1, line);
    dc->fillRect(g.grip2, line);
    dc->fillRect(g.handle, line);
    dc->setBrush(ToQColor(m_settings.labelColour));
    dc->drawRect(g.label.adjusted(0, 0, -1, -1));
    dc->setBrush(Qt::NoBrush);
    dc->drawLine(g.arm1[0], g.arm1[1]);
    dc->drawLine(g.line[0], g.line[1]);
    dc->drawLine(g.arm2[0], g.arm2[1]);
    dc->drawLine(g.connector[0], g.connector[1]);
    // The label's font shrinks from 24 pixels until the text fits, down to 6.
    const QString text = Text();
    int height = 24;
    QFont font = MakeFont("Arial", height);
    while (height > 6) {
        const QFontMetrics metrics(font);
        if (metrics.horizontalAdvance(text) <= g.label.width() - 2 && metrics.height() <= g.label.height() - 2)
            break;
        font = MakeFont("Arial", --height);
    }
    dc->setFont(font);
    dc->setPen(ToQColor(m_settings.textColour));
    dc->drawText(g.label.topLeft() + QPoint(1, 1 + QFontMetrics(font).ascent()), text);
    dc->restore();
}

void CMeasurementCaliper::KeepInside(const QRect& area)
{
    CALIPER_SETS& s = m_settings;
    const bool horizontal = s.orientation == 0;
    const int low = horizontal ? area.left() : area.top();
    const int high = horizontal ? area.right() : area.bottom();
    if (high - low < 2)
        return;
    int& position = horizontal ? s.X : s.Y;
    const int half = s.gripSize / 2;
    s.span = std::clamp(s.span, 1, high - low);
    int first = position + half;
    if (first < low) {
        if (m_drag == 2)
            s.span = std::max(1, s.span - (low - first));
        position += low - first;
        first = low;
    }
    if (first + s.span > high) {
        if (m_drag == 3)
            s.span = std::max(1, high - first);
        else
            position -= first + s.span - high;
    }
}

int CMeasurementCaliper::LabelSide(const CALIPER_SETS& settings, int drag, int width, int height)
{
    const bool horizontal = settings.orientation == 0;
    CALIPER_SETS side = settings;
    side.labelSide = 0;
    const QRect after = Compute(side).label;
    side.labelSide = 1;
    const QRect before = Compute(side).label;
    const bool afterLeaves = horizontal ? after.right() >= width : after.bottom() >= height;
    const bool beforeLeaves = horizontal ? before.left() < 0 : before.top() < 0;
    if ((drag == 1 || drag == 3) && afterLeaves)
        return 1;
    if ((drag == 1 || drag == 2) && beforeLeaves)
        return 0;
    return settings.labelSide;
}

int CMeasurementCaliper::LftMouseBtnDown(QPoint point)
{
    if (!m_visible) {
        m_drag = 0;
        return 0;
    }
    const Geometry g = Compute(m_settings);
    m_drag = g.grip1.contains(point) ? 2 : g.grip2.contains(point) ? 3 : g.handle.contains(point) ? 1 : 0;
    m_last = point;
    return m_drag != 0 ? 1 : 0;
}

int CMeasurementCaliper::MouseIsMoving(QPoint point)
{
    if (m_drag == 0 || !m_visible)
        return 0;
    CALIPER_SETS& s = m_settings;
    const bool horizontal = s.orientation == 0;
    const int w = OwnerWidth(), h = OwnerHeight();
    const int d = s.gripSize;
    const int limit = s.maximum != -1.0 && s.scale > 0.0 ? static_cast<int>(s.maximum * s.scale) : -1;
    if (m_drag == 1) {
        const Geometry g = Compute(s);
        const QPoint target = point - QPoint(d / 2, d / 2);
        s.X += target.x() - g.handle.left();
        s.Y += target.y() - g.handle.top();
        if (horizontal) {
            s.X = std::max(0, std::min(s.X, w - d - s.span - 1));
            s.Y = std::max(0, s.Y);
            const int handleBottom = Compute(s).handle.bottom();
            if (handleBottom >= h)
                s.Y -= handleBottom - h + 1;
        } else {
            const int handleLeft = Compute(s).handle.left();
            if (handleLeft < 0)
                s.X -= handleLeft;
            s.X = std::min(s.X, w);
            s.Y = std::max(0, std::min(s.Y, h - d - s.span - 1));
        }
    } else if (m_drag == 3) {
        const int along = horizontal ? point.x() - d / 2 - s.X : point.y() - d / 2 - s.Y;
        const int room = horizontal ? w - d - s.X - 1 : h - d - s.Y - 1;
        s.span = std::clamp(along, 1, std::max(1, room));
        if (limit >= 0)
            s.span = std::min(s.span, limit);
    } else if (m_drag == 2) {
        int& position = horizontal ? s.X : s.Y;
        const int wanted = std::max(0, horizontal ? point.x() - d / 2 : point.y() - d / 2);
        const int secondGrip = position + s.span;
        int moved = std::min(wanted, secondGrip - 1);
        int span = secondGrip - moved;
        if (limit >= 0 && span > limit) {
            span = limit;
            moved = secondGrip - span;
        }
        position = moved;
        s.span = span;
    }
    s.labelSide = LabelSide(s, m_drag, w, h);
    m_last = point;
    return 1;
}

} // namespace ZEVO::Graphics
