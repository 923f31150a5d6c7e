#pragma once

#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ZEVO::Graphics {

// A scrolling view that arranges child windows in columns of equal cells, gap pixels round each
// cell, and can enlarge every cell to the visible area (zoom in on one) and go back (zoom out).
class CDynScrollView : public QScrollArea
{
public:
    // One cell. The window is not the view's, but it is destroyed with the last reference to its
    // element when it still exists.
    struct TElement {
        TElement() = default;
        TElement(const TElement&) = delete;
        TElement& operator=(const TElement&) = delete;
        ~TElement();

        QPointer<QWidget> Window;
        QRect Rect; // the cell without its gaps, in scroll coordinates
        int Row = 0;
        int Column = 0;
        QString Name;
    };
    using ElementPtr = std::shared_ptr<TElement>;

    // initialColumns is used only for the first scroll size; sizes and gap in pixels.
    CDynScrollView(int initialColumns, int cellWidth, int cellHeight, int gap, QWidget* parent = nullptr);
    ~CDynScrollView() override;

    virtual void OnInitialUpdate();

    // Adds a cell at the end of column, its window moved into the view; name may be null.
    // Answers the number of columns.
    int Append(QWidget* window, unsigned column, const char* name = nullptr);
    // Null when column >= Columns() or row is past the column's cells.
    TElement* Element(unsigned column, unsigned row) const;
    // The cells of column (a missing column is added, empty).
    unsigned Rows(unsigned column);
    unsigned Columns() const { return static_cast<unsigned>(m_columns.size()); }

    // Every cell takes the size of the visible area; the view scrolls to the given cell.
    void ZoomIn(short row, short column);
    // The same for the first cell (columns ascending, rows in order) with exactly that name.
    void ZoomIn(const char* name);
    void ZoomOut();

    // Calls f for each cell of column in row order (a missing column is added, empty).
    void ApplyTo(unsigned column, const std::function<void(ElementPtr)>& f);
    void ApplyToAll(const std::function<void(ElementPtr)>& f);
    // Removes all columns and cells.
    void Clear();

    // The whole scroll size (for tests and owners).
    QSize ScrollSize() const;

protected:
    void CalculateRect(TElement& element, int width, int height) const;
    void PosElement(TElement& element) const;
    void GetSize(QSize& size) const;

private:
    void SetScrollSize(const QSize& size);
    // Every cell takes width x height and its place; the scroll size follows.
    void Resize(int width, int height);

    int m_initialColumns;
    int m_cellWidth;
    int m_cellHeight;
    int m_gap;
    std::map<unsigned, std::vector<ElementPtr>> m_columns;
    QWidget* m_canvas;
};

} // namespace ZEVO::Graphics
