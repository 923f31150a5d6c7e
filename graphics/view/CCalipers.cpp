/*
 * Drives the two measurement calipers drawn over the ECG columns. Mouse events arrive in screen
 * coordinates, are mapped to the overlay and offered to the calipers; the one that moves is fitted
 * to the recording, and its old and new areas repaint. SetScales repeats the fit after a layout,
 * and paintEvent before each drawing, because scrolling moves the recording beneath without a new
 * layout.
 */
#include "graphics/view/CCalipers.h"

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
    // The view sets the scales after every layout: the recording under the calipers may have moved.
    for (CMeasurementCaliper* caliper : {m_voltage.get(), m_time.get()})
        FitToRecording(*caliper);
}

void CCalipers::FitToRecording(CMeasurementCaliper& caliper) const
{
    if (recordedArea) {
        const QRect area = recordedArea(caliper.FirstPoint());
        if (!area.isEmpty())
            caliper.KeepInside(area);
    }
    // KeepInside may have moved the points, so the samples are looked up after it. Both ends need
    // one; without hasSample the flag is false.
    caliper.SetNoValue(hasSample && !(hasSample(caliper.FirstPoint()) && hasSample(caliper.SecondPoint())));
}

QRect CCalipers::Extent(const CMeasurementCaliper& caliper)
{
    const CMeasurementCaliper::Geometry g = caliper.GetGeometry();
    QRect extent = g.grip1 | g.grip2 | g.handle | g.label;
    // An arm may run leftwards or upwards, which gives a rectangle of negative size until
    // normalized.
    for (const QPoint* line : {g.arm1, g.arm2, g.line, g.connector})
        extent |= QRect(line[0], line[1]).normalized();
    // Pen strokes spill over the geometry's points; without this margin a drag would leave traces
    // behind.
    const int pen = caliper.GetParametres().penWidth + 1;
    return extent.adjusted(-pen, -pen, pen, pen);
}

void CCalipers::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (auto [caliper, on] : {std::pair{m_voltage.get(), m_voltageOn}, std::pair{m_time.get(), m_timeOn}})
        if (on)
            FitToRecording(*caliper);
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
    for (CMeasurementCaliper* caliper : {m_voltage.get(), m_time.get()}) {
        // Taken before MouseIsMoving, which shifts the caliper.
        const QRect before = Extent(*caliper);
        // The first caliper that moves ends the loop, so the time caliper is not asked while the
        // voltage caliper follows the mouse.
        if (!caliper->MouseIsMoving(point))
            continue;
        FitToRecording(*caliper);
        // Only what the caliper left and what it covers now repaints: the columns beneath and the overlay.
        const QRect changed = before | Extent(*caliper);
        if (repaintColumns)
            repaintColumns(changed);
        update(changed);
        return;
    }
}

} // namespace ZEVO::Graphics
