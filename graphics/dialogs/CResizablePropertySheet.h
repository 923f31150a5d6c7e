#pragma once

#include <QTabWidget>

namespace ZEVO::Graphics {

// A property sheet (one tab per page) that counts its pages and fills its parent window on Resize.
class CResizablePropertySheet : public QTabWidget
{
    Q_OBJECT

public:
    CResizablePropertySheet(const char* caption, QWidget* parent = nullptr);
    ~CResizablePropertySheet() override;

    // The tab shows the page's window title.
    void AddPage(QWidget* page);
    // The count goes down even when there is no such page.
    void RemovePage(int index);
    void RemovePage(QWidget* page);
    int GetPagesNum() const { return m_pagesNum; }

    // Takes the parent's client size; nothing without pages; a warning without a parent.
    void Resize();

protected:
    long OnResizePage(unsigned int, long);

private:
    int m_pagesNum = 0;
};

} // namespace ZEVO::Graphics
