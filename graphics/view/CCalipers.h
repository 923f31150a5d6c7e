#pragma once

#include "graphics/view/CMeasurementCaliper.h"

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

    // Pixels per millivolt for the voltage caliper, per second for the time caliper; both calipers
    // are then kept on the recording.
    void SetScales(double pixelsPerMilliVolt, double pixelsPerSecond);

    // Mouse events in global (screen) coordinates, as the panels pass them on.
    void ButtonDown(QPoint global);
    void ButtonUp(QPoint global);
    void MouseMove(QPoint global);

    int m_voltageOn = 0;
    int m_timeOn = 0;
    std::unique_ptr<CMeasurementCaliper> m_voltage;
    std::unique_ptr<CMeasurementCaliper> m_time;
    // Asked while a caliper is dragged, with the overlay's rectangle that changed.
    std::function<void(const QRect&)> repaintColumns;
    // Set by the view: the recorded part of the overlay at a point (in the column under it, or the
    // nearest one; empty where nothing is recorded), and whether the lead under a point has a
    // recorded sample there.
    std::function<QRect(QPoint)> recordedArea;
    std::function<bool(QPoint)> hasSample;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Keeps the caliper on the recording and decides whether it has a value.
    void FitToRecording(CMeasurementCaliper& caliper) const;
    // The area the caliper covers, label and grips included.
    static QRect Extent(const CMeasurementCaliper& caliper);
};

} // namespace ZEVO::Graphics
