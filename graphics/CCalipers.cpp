#include "graphics/CCalipers.h"

#include <QPainter>

namespace ZEVO::Graphics {

CCalipers::CCalipers(QWidget* parent)
    : QWidget(parent)
    , m_voltage(std::make_unique<CMeasurementCaliper>(this))
    , m_time(std::make_unique<CMeasurementCaliper>(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    CALIPER_SETS voltage = m_voltage->GetParametres();
    voltage.orientation = 1;
    voltage.unit = QStringLiteral("mV");
    voltage.lineColour = 0x00FF00;
    m_voltage->SetParametres(voltage);
    CALIPER_SETS time = m_time->GetParametres();
    time.orientation = 0;
    time.unit = QStringLiteral("sec");
    time.lineColour = 0x0000FF;
    m_time->SetParametres(time);
}

CCalipers::~CCalipers() = default;

void CCalipers::SetScales(double pixelsPerMilliVolt, double pixelsPerSecond)
{
    CALIPER_SETS voltage = m_voltage->GetParametres();
    voltage.scale = pixelsPerMilliVolt;
    m_voltage->SetParametres(voltage);
    CALIPER_SETS time = m_time->GetParametres();
    time.scale = pixelsPerSecond;
    m_time->SetParametres(time);
}

void CCalipers::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_voltage->Enable(&painter, m_voltageOn);
    m_time->Enable(&painter, m_timeOn);
}

void CCalipers::ButtonDown(QPoint global)
{
    m_voltage->SetVisible(m_voltageOn != 0);
    m_time->SetVisible(m_timeOn != 0);
    const QPoint point = mapFromGlobal(global);
    m_voltage->LftMouseBtnDown(point);
    m_time->LftMouseBtnDown(point);
}

void CCalipers::ButtonUp(QPoint)
{
    m_voltage->LftMouseBtnUp();
    m_time->LftMouseBtnUp();
}

void CCalipers::MouseMove(QPoint global)
{
    const QPoint point = mapFromGlobal(global);
    const bool moved = m_voltage->MouseIsMoving(point) || m_time->MouseIsMoving(point);
    if (moved) {
        // Only the overlay and the columns beneath it repaint, on this thread.
        if (repaintColumns)
            repaintColumns();
        update();
    }
}

} // namespace ZEVO::Graphics
