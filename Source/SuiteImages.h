#pragma once

#include "controls/ColorRef.h"

#include <QIcon>
#include <QImage>
#include <QSize>

namespace Suite {

// The program's pictures, drawn at run time: the window icon and the toolbar's images, taken
// from the style's standard icons.
inline const QSize ToolbarButtonSize(26, 26);
// The strips are drawn on a transparent ground; no pixel has the mask colour.
constexpr ZEVO::Controls::ColorRef ToolbarMaskColor = 0xFF00FF;

QIcon ApplicationIcon();
// One image per button, left to right: Open ECG, Open Study, Open URL, Filter Data, About.
QImage ToolbarStrip(bool disabled);
// The Filter Data button while a filter is on: its image on a highlighted ground, with a tick.
QImage FilterOnImage(bool disabled);

} // namespace Suite
