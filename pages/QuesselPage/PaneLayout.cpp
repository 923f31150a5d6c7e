/*
 * Turns a client rectangle and a pane count into band rectangles by arithmetic alone, touching no
 * widget.
 */
#include "pages/QuesselPage/PaneLayout.h"

namespace ZEVO::QuesselPage {

std::array<QRect, 4> ComparisonPaneRects(const QRect& client, int count)
{
    std::array<QRect, 4> panes{};
    if (count < 2 || count > 4)
        return panes;
    // Edges as a Windows rectangle: right and bottom lie just outside.
    const int left = client.left() + 2, top = client.top() + 2;
    const int right = client.left() + client.width() - 2, bottom = client.top() + client.height() - 2;
    const int h = (bottom - top) / count;
    for (int k = 0; k < count; ++k) {
        // The bottom counts from client.top(), not top, which leaves the gap: with h = 398, pane 0
        // ends at 398 and pane 1 starts at 400.
        const int paneTop = top + k * h, paneBottom = client.top() + (k + 1) * h;
        // QRect's corner constructor includes both corners, hence the - 1.
        if (paneBottom > paneTop && right > left)
            panes[static_cast<std::size_t>(k)] = QRect(QPoint(left, paneTop), QPoint(right - 1, paneBottom - 1));
    }
    return panes;
}

} // namespace ZEVO::QuesselPage
