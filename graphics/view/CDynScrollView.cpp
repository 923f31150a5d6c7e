/*
 * Lays out child windows as columns of equal cells on a canvas widget that the scroll area moves.
 * Append adds a cell, and Resize gives all cells a new size for zooming; both go through
 * CalculateRect, which places a cell as if there were no gaps, and PosElement, which adds the gaps
 * and shows the window. The canvas then takes the size that GetSize sums up. Cells are shared, so
 * a callback may keep one after Clear.
 */
#include "graphics/view/CDynScrollView.h"

#include <QScrollBar>
#include <QStyle>

namespace ZEVO::Graphics {

CDynScrollView::TElement::~TElement()
{
    // The pointer turns null when Qt has already destroyed the window with its parent, and
    // deleting null does nothing.
    delete Window.data();
}

CDynScrollView::CDynScrollView(int initialColumns, int cellWidth, int cellHeight, int gap, QWidget* parent)
    : QScrollArea(parent)
    , m_initialColumns(initialColumns)
    , m_cellWidth(cellWidth)
    , m_cellHeight(cellHeight)
    , m_gap(gap)
    , m_canvas(new QWidget)
{
    setWidgetResizable(false);
    setWidget(m_canvas);
    m_canvas->resize(0, 0);
}

CDynScrollView::~CDynScrollView()
{
    Clear();
}

void CDynScrollView::OnInitialUpdate()
{
    setFrameShape(QFrame::Panel); // the dialog frame
    SetScrollSize(QSize(m_cellWidth * m_initialColumns, m_cellHeight));
}

void CDynScrollView::SetScrollSize(const QSize& size)
{
    m_canvas->resize(size);
}

QSize CDynScrollView::ScrollSize() const
{
    return m_canvas->size();
}

void CDynScrollView::CalculateRect(TElement& element, int width, int height) const
{
    const int left = element.Column * width, top = element.Row * height;
    element.Rect = QRect(QPoint(left, top), QSize(width, height));
}

void CDynScrollView::PosElement(TElement& element) const
{
    if (!element.Window)
        return;
    // Each cell has a gap on both sides, so neighbours stand two gaps apart. With a gap of 5 and
    // cells 100 wide, column 1 has Rect.left() 100 and its window starts at 5 * 3 + 100 = 115.
    element.Window->setGeometry(m_gap * (2 * element.Column + 1) + element.Rect.left(),
                                m_gap * (2 * element.Row + 1) + element.Rect.top(), element.Rect.width(),
                                element.Rect.height());
    element.Window->show();
}

void CDynScrollView::GetSize(QSize& size) const
{
    size = QSize(0, 0);
    bool firstColumn = true;
    for (const auto& [column, cells] : m_columns) {
        for (std::size_t row = 0; row < cells.size(); ++row) {
            const QRect& rect = cells[row]->Rect;
            if (firstColumn)
                size.rheight() += rect.height() + 2 * m_gap;
            if (row == 0)
                size.rwidth() += rect.width() + 2 * m_gap;
        }
        firstColumn = false;
    }
}

int CDynScrollView::Append(QWidget* window, unsigned column, const char* name)
{
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    auto element = std::make_shared<TElement>();
    element->Window = window;
    element->Column = static_cast<int>(column);
    if (name)
        element->Name = QString::fromUtf8(name);
    std::vector<ElementPtr>& cells = m_columns[column];
    element->Row = static_cast<int>(cells.size());
    CalculateRect(*element, m_cellWidth, m_cellHeight);
    cells.push_back(element);
    // setParent hides a widget, so PosElement, which shows it, has to come afterwards.
    if (window && window->parentWidget() != m_canvas)
        window->setParent(m_canvas);
    PosElement(*element);
    QSize size;
    GetSize(size);
    SetScrollSize(size);
    viewport()->update();
    return static_cast<int>(m_columns.size());
}

CDynScrollView::TElement* CDynScrollView::Element(unsigned column, unsigned row) const
{
    if (column >= Columns())
        return nullptr;
    const auto cells = m_columns.find(column);
    if (cells == m_columns.end() || row >= cells->second.size())
        return nullptr;
    return cells->second[row].get();
}

unsigned CDynScrollView::Rows(unsigned column)
{
    return static_cast<unsigned>(m_columns[column].size());
}

void CDynScrollView::ZoomIn(short row, short column)
{
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QRect client = contentsRect();
    // Room for both scroll bars is taken off, since the enlarged cells can bring them up.
    const int w = client.width() - bar, h = client.height() - bar;
    Resize(w, h);
    // The same place that PosElement gives the cell: with a gap of 5 and w 300, column 2 starts at
    // 5 + 600 + 20 = 625. The bars clamp to their range, so Resize must come first.
    horizontalScrollBar()->setValue(m_gap + column * w + 2 * m_gap * column);
    verticalScrollBar()->setValue(m_gap + row * (h + 2 * m_gap));
    viewport()->update();
}

void CDynScrollView::ZoomIn(const char* name)
{
    if (!name)
        return;
    const QString wanted = QString::fromUtf8(name);
    for (const auto& [number, cells] : m_columns)
        for (const ElementPtr& cell : cells)
            if (cell->Name == wanted) {
                ZoomIn(static_cast<short>(cell->Row), static_cast<short>(cell->Column));
                return;
            }
}

void CDynScrollView::ZoomOut()
{
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    Resize(m_cellWidth, m_cellHeight);
    viewport()->update();
}

void CDynScrollView::Resize(int width, int height)
{
    for (auto& [number, cells] : m_columns)
        for (const ElementPtr& cell : cells) {
            CalculateRect(*cell, width, height);
            PosElement(*cell);
        }
    QSize size;
    GetSize(size);
    SetScrollSize(size);
}

void CDynScrollView::ApplyTo(unsigned column, const std::function<void(ElementPtr)>& f)
{
    // A copy: f may hold on to cells while the view changes.
    const std::vector<ElementPtr> cells = m_columns[column];
    for (const ElementPtr& cell : cells)
        f(cell);
}

void CDynScrollView::ApplyToAll(const std::function<void(ElementPtr)>& f)
{
    // The numbers are copied because f may add or remove columns, which would upset a walk of the
    // map itself. A column that f removes before its turn is added again, empty, by ApplyTo.
    std::vector<unsigned> numbers;
    for (const auto& entry : m_columns)
        numbers.push_back(entry.first);
    for (unsigned number : numbers)
        ApplyTo(number, f);
}

void CDynScrollView::Clear()
{
    // Windows whose elements are still held elsewhere stay until the last holder lets go or the
    // canvas is destroyed.
    m_columns.clear();
}

} // namespace ZEVO::Graphics
