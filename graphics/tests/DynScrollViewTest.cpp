/*
 * Drives a scrolling grid of cells through its public calls and compares window positions, scroll
 * sizes and cell lookups with worked-out pixel values. Cells are appended to a column and stack
 * downwards there; zooming changes the size of the cells and zooming out brings the first layout
 * back. The view shares ownership of its cells with whoever holds an ElementPtr, and a label lives
 * as long as its cell. App() comes first in each test because Qt widgets need an application
 * object.
 */
#include "graphics/tests/GuiTestSupport.h"
#include "graphics/view/CDynScrollView.h"

#include <QLabel>
#include <QPointer>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace ZEVO::Graphics;
using namespace ZEVO::Graphics::Testing;

namespace {

// Returns a label without a parent, so the caller must hand it to a view's Append, whose cell then
// decides when it is deleted.
QLabel* Cell(const QString& text)
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    label->setStyleSheet(QStringLiteral("background: #dde6f0; border: 1px solid #789"));
    return label;
}

} // namespace

// Cells 100 x 80 with gaps of 5: where each window goes and how large the scroll area grows.
TEST(DynScrollView, PlacesCellsInColumnsWithGaps)
{
    App();
    CDynScrollView view(2, 100, 80, 5);
    view.resize(300, 240);
    view.OnInitialUpdate();
    EXPECT_EQ(view.ScrollSize(), QSize(200, 80));
    struct Case {
        unsigned column;
        const char* name;
        QRect geometry;
        int columns;
    };
    // With a gap on both sides of a cell, column c starts at 5 + c x 110 and row r at 5 + r x 90,
    // so "c" sits at x = 115 and the third row at y = 185.
    const Case cases[] = {
        {0, "a", QRect(5, 5, 100, 80), 1},
        {0, "b", QRect(5, 95, 100, 80), 1},
        {1, "c", QRect(115, 5, 100, 80), 2},
        {0, nullptr, QRect(5, 185, 100, 80), 2},
    };
    for (const Case& c : cases) {
        QLabel* label = Cell(c.name ? c.name : "unnamed");
        EXPECT_EQ(view.Append(label, c.column, c.name), c.columns);
        EXPECT_EQ(label->geometry(), c.geometry) << (c.name ? c.name : "unnamed");
    }
    // Two columns of 110 by three rows of 90, gaps included; the size before the first cell was 2
    // x 100 by 80, without gaps.
    EXPECT_EQ(view.ScrollSize(), QSize(220, 270));
    EXPECT_EQ(view.Rows(0), 3u);
    EXPECT_EQ(view.Element(1, 0)->Name, "c");
    EXPECT_EQ(view.Element(0, 2)->Name, "");
    EXPECT_EQ(view.Element(0, 3), nullptr);
    EXPECT_EQ(view.Element(2, 0), nullptr);
    view.show();
    SaveImage(view.grab().toImage(), "dyn_scroll_view_cells.png");

    std::vector<QString> visited;
    view.ApplyToAll([&visited](CDynScrollView::ElementPtr cell) { visited.push_back(cell->Name); });
    // Column by column, top to bottom, not in order of appending: "c" went in before the unnamed
    // cell.
    EXPECT_EQ(visited, (std::vector<QString>{"a", "b", "", "c"}));
}

TEST(DynScrollView, MissingColumnsAreAddedEmpty)
{
    App();
    CDynScrollView view(1, 100, 80, 5);
    view.Append(Cell("0"), 0);
    view.Append(Cell("2"), 2);
    EXPECT_EQ(view.Columns(), 2u);
    EXPECT_EQ(view.Element(2, 0), nullptr); // column 2 exists, but 2 is not below Columns()
    // Asking for a missing column is not a plain lookup: Rows(5) and ApplyTo(7) each raise
    // Columns() by one, so the order of these checks matters.
    EXPECT_EQ(view.Rows(5), 0u);
    EXPECT_EQ(view.Columns(), 3u);
    int calls = 0;
    view.ApplyTo(7, [&calls](CDynScrollView::ElementPtr) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(view.Columns(), 4u);
}

// Zooming in gives every cell the visible size and scrolls to the chosen one; out restores the grid.
TEST(DynScrollView, ZoomsInOnACellAndOut)
{
    App();
    CDynScrollView view(2, 100, 80, 5);
    view.resize(400, 300);
    view.show();
    for (const char* name : {"I", "II", "III"})
        view.Append(Cell(name), 0, name);
    view.Append(Cell("V1"), 1, "V1");
    const QSize before = view.ScrollSize();

    view.ZoomIn("no such cell");
    EXPECT_EQ(view.ScrollSize(), before);
    EXPECT_EQ(view.Element(0, 1)->Rect.size(), QSize(100, 80));

    view.ZoomIn("II");
    const QRect cell = view.Element(0, 1)->Rect;
    EXPECT_GT(cell.width(), 100);
    // Rect leaves the gaps out, so row 1 starts at exactly one cell height; the window's own
    // position includes them.
    EXPECT_EQ(cell.topLeft(), QPoint(0, cell.height()));
    EXPECT_EQ(view.Element(1, 0)->Window->x(), 3 * 5 + cell.width());
    // The window in row 1 starts at 5 + height + 10, and the scroll bar stops at its maximum if
    // that is further than it can go.
    EXPECT_EQ(view.verticalScrollBar()->value(), std::min(view.verticalScrollBar()->maximum(), 5 + cell.height() + 10));
    SaveImage(view.grab().toImage(), "dyn_scroll_view_zoomed.png");

    view.ZoomOut();
    EXPECT_EQ(view.ScrollSize(), before);
    EXPECT_EQ(view.Element(0, 1)->Window->geometry(), QRect(5, 95, 100, 80));
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
}

// A cell's window goes with the last reference to its cell, unless it is gone already.
TEST(DynScrollView, WindowsGoWithTheirCells)
{
    App();
    CDynScrollView view(1, 100, 80, 5);
    QPointer<QLabel> kept = Cell("kept");
    QPointer<QLabel> dropped = Cell("dropped");
    QPointer<QLabel> deleted = Cell("deleted");
    view.Append(kept, 0);
    view.Append(dropped, 0);
    view.Append(deleted, 1);
    // The cell of this label stays in the view, so Clear() meets a window that has already gone
    // and must not delete it again.
    delete deleted.data();
    // This second reference keeps the row 0 cell, and with it its label, alive through Clear()
    // until the reset.
    CDynScrollView::ElementPtr held;
    view.ApplyTo(0, [&held](CDynScrollView::ElementPtr cell) {
        if (cell->Row == 0)
            held = cell;
    });
    view.Clear();
    EXPECT_EQ(view.Columns(), 0u);
    EXPECT_TRUE(dropped.isNull());
    ASSERT_FALSE(kept.isNull());
    held.reset();
    EXPECT_TRUE(kept.isNull());
}
