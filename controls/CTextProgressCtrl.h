#pragma once

#include <QProgressBar>
#include <QString>

// A progress bar that, with text display on, draws its window text inside the bar (for
// example "3 of 10") instead of a percentage.
class CTextProgressCtrl : public QProgressBar
{
public:
    explicit CTextProgressCtrl(QWidget* parent = nullptr);
    ~CTextProgressCtrl() override;

    void SetRange(int low, int high);
    // Answers the previous position; a position outside the range is clamped to it.
    int SetPos(int pos);
    int GetPos() const { return value(); }
    // Answers the previous step.
    int SetStep(int step);
    // Advances by the step, wrapping to the low end past the high end as a Windows bar does;
    // answers the previous position.
    int StepIt();
    void SetShowText(bool show);
    bool GetShowText() const { return m_bShowText; }

    void SetWindowText(const QString& text);
    QString GetWindowText() const { return m_windowText; }

    // What the bar shows: the window text with text display on, nothing otherwise.
    QString text() const override;

private:
    QString m_windowText;
    int m_step = 10;
    bool m_bShowText = false;
};
