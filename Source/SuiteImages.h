#pragma once

#include "controls/ColorRef.h"

#include <QIcon>
#include <QImage>
#include <QSize>

namespace Suite {

// The program's pictures, drawn at run time: the window icon and the toolbar strip of the
// Open ECG and About buttons.
inline const QSize ToolbarButtonSize(26, 26);
// The strips are drawn on a transparent ground; no pixel has the mask colour.
constexpr ZEVO::Controls::ColorRef ToolbarMaskColor = 0xFF00FF;

QIcon ApplicationIcon();
QImage ToolbarStrip(bool disabled);

} // namespace Suite
