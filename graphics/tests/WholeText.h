#pragma once

#include <QComboBox>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace ZEVO::Graphics::Testing {

// Whether the box's text field, as its style lays it out, holds the current text uncut.
inline bool ShowsWholeText(const QComboBox& box)
{
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.currentText = box.currentText();
    const QRect field = box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box);
    return QFontMetrics(box.font()).horizontalAdvance(box.currentText()) <= field.width();
}

} // namespace ZEVO::Graphics::Testing
