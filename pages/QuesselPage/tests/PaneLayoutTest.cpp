#include "pages/QuesselPage/PaneLayout.h"

#include <gtest/gtest.h>

using ZEVO::QuesselPage::ComparisonPaneRects;

TEST(PaneLayout, PanesShareTheHeightLessTwoPixelsAroundAndBetween)
{
    struct Case {
        int count;
        std::array<QRect, 4> panes;
    };
    const QRect client(0, 0, 1000, 800);
    const std::vector<Case> cases = {
        {0, {}},
        {1, {}},
        // h = 796 / 2 = 398: bands from 2 to 398 and from 400 to 796.
        {2, {QRect(2, 2, 996, 396), QRect(2, 400, 996, 396), QRect(), QRect()}},
        // h = 265: the last band ends at 795, one pixel above the shrunk bottom.
        {3, {QRect(2, 2, 996, 263), QRect(2, 267, 996, 263), QRect(2, 532, 996, 263), QRect()}},
        {4, {QRect(2, 2, 996, 197), QRect(2, 201, 996, 197), QRect(2, 400, 996, 197), QRect(2, 599, 996, 197)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComparisonPaneRects(client, c.count), c.panes) << c.count << " panes";
    // Too small to hold anything: no pane has a size.
    for (const QRect& pane : ComparisonPaneRects(QRect(0, 0, 3, 8), 4))
        EXPECT_TRUE(pane.isEmpty());
}
