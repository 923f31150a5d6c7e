/*
 * Paints a slider in colours of its own and leaves range, position and mouse handling to QSlider.
 * The setters for colours and caption store the value and ask for a repaint; the layout is worked
 * out anew each time. initStyleOption takes the caption's room off the style option, and
 * paintEvent asks the style for groove and thumb with that same option, so the thumb is drawn
 * where the mouse finds it.
 */
#include "controls/CCustomDrawSliderCtrl.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

using ZEVO::Controls::ColorRef;
using ZEVO::Controls::ToQColor;

CCustomDrawSliderCtrl::CCustomDrawSliderCtrl(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    setTickPosition(QSlider::NoTicks);
}

CCustomDrawSliderCtrl::~CCustomDrawSliderCtrl() = default;

void CCustomDrawSliderCtrl::SetRange(int low, int high, bool redraw)
{
    // A high below low is raised to it: SetRange(5, 2) gives the range 5 to 5.
    setRange(low, std::max(low, high));
    if (redraw)
        update();
}

void CCustomDrawSliderCtrl::SetPos(int pos)
{
    setValue(pos);
}

void CCustomDrawSliderCtrl::SetTicFreq(int frequency)
{
    setTickInterval(std::max(frequency, 0));
    setTickPosition(frequency > 0 ? QSlider::TicksBelow : QSlider::NoTicks);
    update();
}

int CCustomDrawSliderCtrl::SetLineSize(int size)
{
    const int previous = singleStep();
    setSingleStep(size);
    return previous;
}

void CCustomDrawSliderCtrl::SetPrimaryColor(ColorRef color)
{
    m_primary = color;
    update();
}

void CCustomDrawSliderCtrl::SetHiliteColor(ColorRef color)
{
    m_hilite = color;
    update();
}

void CCustomDrawSliderCtrl::SetText(const QString& text)
{
    m_text = text;
    update();
}

int CCustomDrawSliderCtrl::TextRoom() const
{
    if (m_text.isEmpty() || orientation() != Qt::Horizontal)
        return 0;
    // The 8 pixels part the caption from the channel. The cap leaves the channel at least half the
    // width: at width 100, a text 70 wide gets 50, not 78.
    return std::min(width() / 2, fontMetrics().horizontalAdvance(m_text) + 8);
}

void CCustomDrawSliderCtrl::initStyleOption(QStyleOptionSlider* option) const
{
    QSlider::initStyleOption(option);
    // The caption keeps the left part to itself; channel and thumb, and the mouse on them, the rest.
    option->rect.setLeft(option->rect.left() + TextRoom());
}

void CCustomDrawSliderCtrl::paintEvent(QPaintEvent*)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = ToQColor(m_primary);
    const QColor hilite = ToQColor(m_hilite);

    // Channel: a flat bar through the middle of the groove, filled up to the thumb.
    const bool horizontal = orientation() == Qt::Horizontal;
    QRect channel = groove;
    if (horizontal) {
        channel.setHeight(4);
        // Centred on the thumb across the slider's direction, so the thin bar runs through the
        // thumb's middle wherever the style puts the groove.
        channel.moveCenter(QPoint(groove.center().x(), handle.center().y()));
    } else {
        channel.setWidth(4);
        channel.moveCenter(QPoint(handle.center().x(), groove.center().y()));
    }
    painter.setPen(primary.darker(150));
    painter.setBrush(primary);
    painter.drawRoundedRect(channel, 2, 2);

    if (tickPosition() != QSlider::NoTicks && tickInterval() > 0 && maximum() > minimum()) {
        painter.setPen(palette().color(QPalette::WindowText));
        // The thumb's centre travels the groove less one thumb. With a groove of 100, a thumb of
        // 10 and the range 0 to 100, the span is 90, so value 50 has offset 45 and its tick stands
        // at 5 + 45 = 50.
        const int span = horizontal ? groove.width() - handle.width()
                                    : groove.height() - handle.height();
        // Counted in long long, since an int would overflow on the step past a maximum near
        // INT_MAX.
        for (long long v = minimum(); v <= maximum(); v += tickInterval()) {
            const int offset = QStyle::sliderPositionFromValue(
                minimum(), maximum(), static_cast<int>(v), span, option.upsideDown);
            if (horizontal) {
                const int x = groove.left() + handle.width() / 2 + offset;
                painter.drawLine(x, rect().bottom() - 3, x, rect().bottom());
            } else {
                const int y = groove.top() + handle.height() / 2 + offset;
                painter.drawLine(rect().right() - 3, y, rect().right(), y);
            }
        }
    }

    if (!m_text.isEmpty()) {
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText));
        if (TextRoom() > 0)
            painter.drawText(rect().adjusted(2, 0, 0, 0).intersected(QRect(0, 0, TextRoom(), height())),
                             Qt::AlignLeft | Qt::AlignVCenter, m_text);
        else
            painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

    // The thumb comes last, so that it covers the channel and a vertical slider's caption.
    painter.setPen(hilite.darker(160));
    painter.setBrush(isEnabled() ? hilite : hilite.lighter(140));
    painter.drawRoundedRect(handle.adjusted(1, 1, -1, -1), 3, 3);
}
