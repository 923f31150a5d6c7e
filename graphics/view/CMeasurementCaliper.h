#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>

class QPainter;
class QWidget;

namespace ZEVO::Graphics {

// The settings of one caliper, passed by value between the view and the pages.
struct CALIPER_SETS {
    std::int32_t orientation = 0; // 0 horizontal (time), 1 vertical (voltage)
    double scale = 1.0;           // pixels per unit
    QString unit;
    double maximum = -1.0;        // largest value in units; -1 no limit
    std::int32_t X = 150;
    std::int32_t Y = 10;
    std::int32_t gripSize = 5;
    std::int32_t armLength = 100;
    std::int32_t handleDistance = 50;
    std::int32_t span = 25;       // pixels between the arms; the value is span / scale
    std::int32_t labelHeight = 20;
    std::int32_t labelWidth = 50;
    std::int32_t labelSide = 0;   // 0 after the far grip, 1 before the near grip
    std::uint32_t lineColour = 0;
    std::uint32_t labelColour = 0x00FFFF; // yellow
    std::uint32_t textColour = 0;
    std::int32_t penWidth = 1;
};

// A draggable caliper: two arms ending in grips joined by a measuring line, a handle to move it
// and a label with the measured value ("0.400 sec").
class CMeasurementCaliper
{
public:
    // The geometry of the current settings, in the owner's coordinates.
    struct Geometry {
        QPoint arm1[2], line[2], arm2[2], connector[2];
        QRect grip1, grip2, handle, label;
    };

    explicit CMeasurementCaliper(QWidget* owner);
    virtual ~CMeasurementCaliper() = default;

    void SetParametres(CALIPER_SETS settings) { m_settings = std::move(settings); }
    CALIPER_SETS GetParametres() const { return m_settings; }

    // Draws the caliper when visible, after keeping it inside the owner's width.
    void Create(QPainter* dc);
    // Makes the caliper visible or not.
    void Enable(QPainter* dc, int on);
    bool IsVisible() const { return m_visible; }
    // Shown or not, without drawing (the overlay's switches, before a mouse event).
    void SetVisible(bool visible) { m_visible = visible; }

    // 1 when the press hit a grip or the handle (a drag starts).
    int LftMouseBtnDown(QPoint point);
    void LftMouseBtnUp() { m_drag = 0; }
    // 1 while a drag moved the caliper.
    int MouseIsMoving(QPoint point);

    double Value() const { return m_settings.scale != 0.0 ? m_settings.span / m_settings.scale : 0.0; }
    // "%3.3f %s" of the value and the unit; "--- " and the unit while the caliper has no value.
    QString Text() const;
    // A caliper whose points lie over missing samples has no value to show.
    void SetNoValue(bool none) { m_noValue = none; }
    bool HasValue() const { return !m_noValue; }

    // The two measured points: the ends of the measuring line, in the owner's coordinates.
    QPoint FirstPoint() const { return Compute(m_settings).line[0]; }
    QPoint SecondPoint() const { return Compute(m_settings).line[1]; }
    // Keeps both measured points inside area along the caliper's axis: while a grip is dragged the
    // span gives way, otherwise the whole caliper moves. An area narrower than 2 pixels changes nothing.
    void KeepInside(const QRect& area);
    Geometry GetGeometry() const { return Compute(m_settings); }
    // The label's side after a drag step (drag 1 moving, 2 first grip, 3 second grip) over an owner
    // of width x height pixels: it goes before the near grip when after the far grip it would leave
    // the owner (moving, second grip), and back after the far grip when before the near grip it
    // would start before 0 (moving, first grip); otherwise it keeps its side.
    static int LabelSide(const CALIPER_SETS& settings, int drag, int width, int height);

private:
    static Geometry Compute(const CALIPER_SETS& s);
    void CheckPosition();
    int OwnerWidth() const;
    int OwnerHeight() const;

    CALIPER_SETS m_settings;
    QWidget* m_owner;
    int m_drag = 0; // 0 none, 1 moving, 2 first grip, 3 second grip
    QPoint m_last;
    bool m_visible = false;
    bool m_noValue = false;
};

} // namespace ZEVO::Graphics
