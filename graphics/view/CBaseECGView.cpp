/*
 * Starts a view in the rhythm layout, stores the recording pointer it is given, and paints a
 * placeholder text for derived views that do not paint themselves.
 */
#include "graphics/view/CBaseECGView.h"

#include <QPainter>

namespace ZEVO::Graphics {

CBaseECGView::CBaseECGView(QWidget* parent)
    : QWidget(parent)
{
    DisplayOptions = DisplayOptionsRhythm;
}

CBaseECGView::~CBaseECGView() = default;

void CBaseECGView::Display(ZEVO::CECGAnnotation*)
{
}

void CBaseECGView::Display(ZEVO::CECGAnnotationSet*)
{
}

void CBaseECGView::Display(ZEVO::CECG* ecg, bool rhythm)
{
    ECG = ecg;
    bRhythm = rhythm;
}

void CBaseECGView::Clear()
{
    ECG = nullptr;
}

void CBaseECGView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The ascent is added because drawText places the baseline.
    painter.drawText(10, 10 + painter.fontMetrics().ascent(), QStringLiteral("Base ECG View"));
}

} // namespace ZEVO::Graphics
