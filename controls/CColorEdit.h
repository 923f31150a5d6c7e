#pragma once

#include "controls/ColorRef.h"

#include <QFrame>

// A box that shows one colour (the colour fields of the option pages). The page sets the
// colour and reads back the colour last set.
class CColorEdit : public QFrame
{
public:
    explicit CColorEdit(QWidget* parent = nullptr);
    ~CColorEdit() override;

    // The box shows color as a swatch on a field of background, framed in frame.
    void SetColor(ZEVO::Controls::ColorRef color, ZEVO::Controls::ColorRef background,
                  ZEVO::Controls::ColorRef frame);
    // The box shows color alone, on a white field with a black frame.
    void SetSingleColor(ZEVO::Controls::ColorRef color);
    ZEVO::Controls::ColorRef GetColor() const { return m_color; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ZEVO::Controls::ColorRef m_color = 0;
    ZEVO::Controls::ColorRef m_background = 0xFFFFFF;
    ZEVO::Controls::ColorRef m_frame = 0;
};
