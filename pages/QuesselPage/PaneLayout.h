#pragma once

#include <QRect>

#include <array>

namespace ZEVO::QuesselPage {

// Where the comparison page puts its four panes: the client area less 2 pixels on every side,
// cut into `count` bands of equal height h (truncated) stacked from the top; pane k spans the
// band's top to k * h, so neighbours are 2 pixels apart. With fewer than two panes in use, or for
// the panes beyond `count`, the rectangle is empty at (0, 0).
std::array<QRect, 4> ComparisonPaneRects(const QRect& client, int count);

} // namespace ZEVO::QuesselPage
