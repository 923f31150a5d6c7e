#pragma once

#include <QImage>
#include <QPushButton>
#include <QString>

// A push button drawn from skin images: normal, pressed, hover, disabled and focus, with an
// optional mask that cuts the button's shape. Without a skin it looks like an ordinary push
// button. A checkable button (the "check" buttons of the ECG view's toolbar) stays drawn
// pressed while it is on.
class CxSkinButton : public QPushButton
{
public:
    // How a skin image covers the button.
    enum DrawMode : short { DrawNormal = 0, DrawStretch = 1, DrawTiled = 2 };

    explicit CxSkinButton(QWidget* parent = nullptr);
    CxSkinButton(const QString& text, QWidget* parent);
    ~CxSkinButton() override;

    // Null images stand for "none": a missing pressed, hover or focus image falls back to the
    // normal one, a missing disabled image to the normal one drawn greyed. A non-null mask
    // makes its white pixels transparent, so the button takes the mask's shape. border != 0
    // draws a one-pixel frame around the skin; margin is the inset of the focus frame drawn
    // when there is no focus image.
    void SetSkin(const QImage& normal, const QImage& pressed, const QImage& hover,
                 const QImage& disabled, const QImage& focus, const QImage& mask,
                 short drawMode = DrawStretch, short border = 0, short margin = 4);
    void SetToolTipText(const QString& text);
    bool HasSkin() const { return !m_normal.isNull(); }

    // Which skin image the button shows now (for drawing and for checks).
    enum class Face { Normal, Pressed, Hover, Disabled };
    Face CurrentFace() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateMask();

    QImage m_normal;
    QImage m_pressed;
    QImage m_hover;
    QImage m_disabled;
    QImage m_focus;
    QImage m_mask;
    short m_drawMode = DrawStretch;
    short m_border = 0;
    short m_margin = 4;
};
