#pragma once

#include "graphics/CMeasurementCaliper.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace ZEVO::Graphics {

// The transparent overlay of the ECG columns that holds the time caliper (red, "sec") and the
// voltage caliper (green, "mV"). The panels beneath pass it their mouse events; it lets the
// mouse through itself.
class CCalipers : public QWidget
{
public:
    explicit CCalipers(QWidget* parent = nullptr);
    ~CCalipers() override;

    // Pixels per millivolt for the voltage caliper, per second for the time caliper.
    void SetScales(double pixelsPerMilliVolt, double pixelsPerSecond);

    // Mouse events in global (screen) coordinates, as the panels pass them on.
    void ButtonDown(QPoint global);
    void ButtonUp(QPoint global);
    void MouseMove(QPoint global);

    int m_voltageOn = 0;
    int m_timeOn = 0;
    std::unique_ptr<CMeasurementCaliper> m_voltage;
    std::unique_ptr<CMeasurementCaliper> m_time;
    std::function<void()> repaintColumns; // asked while a caliper is dragged

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ZEVO::Graphics
