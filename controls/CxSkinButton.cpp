/*
 * Paints a push button from images picked by its current state. SetSkin stores the images and
 * settings, reshapes the widget through UpdateMask and asks for a repaint; paintEvent then draws
 * the face, the focus mark, the frame and the text, each over the one before. Without a normal
 * image, painting is left to QPushButton.
 */
#include "controls/CxSkinButton.h"

#include <QBitmap>
#include <QPainter>
#include <QResizeEvent>

CxSkinButton::CxSkinButton(QWidget* parent)
    : QPushButton(parent)
{
    // Makes Qt repaint when the mouse enters or leaves; the hover face needs this, since the face
    // is chosen only while painting.
    setAttribute(Qt::WA_Hover);
}

CxSkinButton::CxSkinButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setAttribute(Qt::WA_Hover);
}

CxSkinButton::~CxSkinButton() = default;

void CxSkinButton::SetSkin(const QImage& normal, const QImage& pressed, const QImage& hover,
                           const QImage& disabled, const QImage& focus, const QImage& mask,
                           short drawMode, short border, short margin)
{
    m_normal = normal;
    m_pressed = pressed;
    m_hover = hover;
    m_disabled = disabled;
    m_focus = focus;
    m_mask = mask;
    m_drawMode = drawMode;
    m_border = border;
    m_margin = margin;
    UpdateMask();
    update();
}

void CxSkinButton::SetToolTipText(const QString& text)
{
    setToolTip(text);
}

CxSkinButton::Face CxSkinButton::CurrentFace() const
{
    // The order of the tests sets the priority: a disabled button that is checked shows Disabled,
    // and a pressed one under the mouse shows Pressed.
    if (!isEnabled())
        return Face::Disabled;
    if (isDown() || isChecked())
        return Face::Pressed;
    if (underMouse())
        return Face::Hover;
    return Face::Normal;
}

void CxSkinButton::UpdateMask()
{
    if (m_mask.isNull()) {
        // A new skin without a mask has to undo the shape an earlier one gave the widget.
        clearMask();
        return;
    }
    // Fast scaling copies pixels without blending. Smooth scaling would tint white pixels along
    // the edges, and only exact white counts as outside. In the other draw modes the mask keeps
    // its own size.
    const QImage scaled = m_drawMode == DrawStretch
        ? m_mask.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
        : m_mask;
    // The mask's white pixels lie outside the button.
    setMask(QBitmap::fromImage(
        scaled.createMaskFromColor(qRgb(255, 255, 255), Qt::MaskInColor)));
}

void CxSkinButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    // A stretched mask is made for one widget size, so a new size needs a new one.
    if (!m_mask.isNull())
        UpdateMask();
}

void CxSkinButton::paintEvent(QPaintEvent* event)
{
    if (!HasSkin()) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = rect();
    const auto drawImage = [&](const QImage& image) {
        switch (m_drawMode) {
        case DrawStretch:
            painter.drawImage(area, image);
            break;
        case DrawTiled:
            painter.drawTiledPixmap(area, QPixmap::fromImage(image));
            break;
        default:
            painter.drawImage(QPoint(0, 0), image);
            break;
        }
    };

    const Face face = CurrentFace();
    const bool greyed = face == Face::Disabled && m_disabled.isNull();
    const QImage* image = &m_normal;
    if (face == Face::Pressed && !m_pressed.isNull())
        image = &m_pressed;
    else if (face == Face::Hover && !m_hover.isNull())
        image = &m_hover;
    else if (face == Face::Disabled && !m_disabled.isNull())
        image = &m_disabled;
    drawImage(greyed ? image->convertToFormat(QImage::Format_Grayscale8) : *image);

    if (hasFocus()) {
        if (!m_focus.isNull()) {
            // Drawn over the face in the same draw mode, so the face stays visible only where this
            // image is transparent or does not reach.
            drawImage(m_focus);
        } else {
            QPen pen(palette().color(QPalette::WindowText));
            pen.setStyle(Qt::DotLine);
            painter.setPen(pen);
            // drawRect with a one-pixel pen covers one pixel more than the rectangle's width,
            // hence the extra -1. For a width of 80 and margin 4 the frame runs from pixel 4 to
            // 75, leaving 4 free on each side.
            painter.drawRect(area.adjusted(m_margin, m_margin, -m_margin - 1, -m_margin - 1));
        }
    }
    if (m_border != 0) {
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
    if (!text().isEmpty()) {
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::ButtonText));
        painter.setFont(font());
        // The text moves with the face, as on a pressed push button.
        const QRect textArea = face == Face::Pressed ? area.translated(1, 1) : area;
        painter.drawText(textArea, Qt::AlignCenter, text());
    }
}
