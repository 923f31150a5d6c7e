/*
 * Keeps the three colours and paints the whole box from them on a paint event, so a setter only
 * has to store and ask for a repaint.
 */
#include "controls/CColorEdit.h"

#include <QPainter>

using ZEVO::Controls::ColorRef;
using ZEVO::Controls::ToQColor;

CColorEdit::CColorEdit(QWidget* parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setMinimumSize(24, 16);
}

CColorEdit::~CColorEdit() = default;

void CColorEdit::SetColor(ColorRef color, ColorRef background, ColorRef frame)
{
    m_color = color;
    m_background = background;
    m_frame = frame;
    update();
}

void CColorEdit::SetSingleColor(ColorRef color)
{
    SetColor(color, 0xFFFFFF, 0);
}

QSize CColorEdit::sizeHint() const
{
    return QSize(60, fontMetrics().height() + 8);
}

void CColorEdit::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect field = contentsRect();
    painter.fillRect(field, ToQColor(m_background));
    // One pixel more comes off at the right and bottom because drawRect's outline reaches one
    // pixel past the rectangle, which leaves a gap of 3 on each side.
    const QRect swatch = field.adjusted(3, 3, -4, -4);
    painter.setPen(ToQColor(m_frame));
    painter.setBrush(isEnabled() ? ToQColor(m_color) : ToQColor(m_color).lighter(130));
    painter.drawRect(swatch);
}
