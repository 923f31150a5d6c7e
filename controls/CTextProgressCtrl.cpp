/*
 * Keeps a progress bar's position inside its range and shows a caller's text in place of the
 * percentage. The position lives in the base class, and new positions are clamped or wrapped first
 * because QProgressBar ignores a value outside its range.
 */
#include "controls/CTextProgressCtrl.h"

#include <algorithm>

CTextProgressCtrl::CTextProgressCtrl(QWidget* parent)
    : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
    setAlignment(Qt::AlignCenter);
}

CTextProgressCtrl::~CTextProgressCtrl() = default;

void CTextProgressCtrl::SetRange(int low, int high)
{
    setRange(low, std::max(low, high));
    // When the old value falls outside the new range, QProgressBar resets to one below the
    // minimum; this lifts it back to the low end.
    if (value() < minimum())
        setValue(minimum());
}

int CTextProgressCtrl::SetPos(int pos)
{
    const int previous = value();
    setValue(std::clamp(pos, minimum(), maximum()));
    return previous;
}

int CTextProgressCtrl::SetStep(int step)
{
    const int previous = m_step;
    m_step = step;
    return previous;
}

int CTextProgressCtrl::StepIt()
{
    const int previous = value();
    long long next = static_cast<long long>(previous) + m_step;
    // With range 0 to 100, position 95 and step 10, next is 105 and wraps to 0 + 5 = 5.
    if (next > maximum())
        next = minimum() + (next - maximum());
    // A step longer than the range, or a negative one, can still land outside, and the bar then
    // restarts at the low end.
    if (next > maximum() || next < minimum())
        next = minimum();
    setValue(static_cast<int>(next));
    return previous;
}

void CTextProgressCtrl::SetShowText(bool show)
{
    m_bShowText = show;
    setTextVisible(show);
    update();
}

void CTextProgressCtrl::SetWindowText(const QString& text)
{
    m_windowText = text;
    update();
}

QString CTextProgressCtrl::text() const
{
    return m_bShowText ? m_windowText : QString();
}
