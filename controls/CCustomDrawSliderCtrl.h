#pragma once

#include "controls/ColorRef.h"

#include <QSlider>
#include <QString>

// A trackbar whose channel is drawn in a primary colour and whose thumb in a highlight
// colour, with an optional caption: left of the channel in a horizontal trackbar, over it in a
// vertical one.
class CCustomDrawSliderCtrl : public QSlider
{
public:
    explicit CCustomDrawSliderCtrl(QWidget* parent = nullptr);
    ~CCustomDrawSliderCtrl() override;

    void SetRange(int low, int high, bool redraw = false);
    void SetPos(int pos);
    int GetPos() const { return value(); }
    int GetRangeMin() const { return minimum(); }
    int GetRangeMax() const { return maximum(); }
    // A frequency of 0 or less draws no ticks.
    void SetTicFreq(int frequency);
    // Answers the previous line size.
    int SetLineSize(int size);
    void SetPrimaryColor(ZEVO::Controls::ColorRef color);
    void SetHiliteColor(ZEVO::Controls::ColorRef color);
    void SetText(const QString& text);
    ZEVO::Controls::ColorRef GetPrimaryColor() const { return m_primary; }
    ZEVO::Controls::ColorRef GetHiliteColor() const { return m_hilite; }
    QString GetText() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void initStyleOption(QStyleOptionSlider* option) const override;

private:
    // Pixels at the left kept for the caption.
    int TextRoom() const;

    ZEVO::Controls::ColorRef m_primary = 0xC0C0C0;
    ZEVO::Controls::ColorRef m_hilite = 0x808080;
    QString m_text;
};
