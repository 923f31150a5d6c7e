/*
 * Wraps a tab widget with a page count of its own, which can differ from count(): AddPage raises
 * it for a null page too, although that gets no tab. Resize goes by this count.
 */
#include "graphics/dialogs/CResizablePropertySheet.h"

#include "controls/PlainText.h"

#include <QMessageBox>

namespace ZEVO::Graphics {

CResizablePropertySheet::CResizablePropertySheet(const char* caption, QWidget* parent)
    : QTabWidget(parent)
{
    setWindowTitle(QString::fromUtf8(caption ? caption : ""));
}

CResizablePropertySheet::~CResizablePropertySheet() = default;

void CResizablePropertySheet::AddPage(QWidget* page)
{
    ++m_pagesNum;
    if (page)
        addTab(page, page->windowTitle());
}

void CResizablePropertySheet::RemovePage(int index)
{
    --m_pagesNum;
    // Qt takes the tab away but does not delete the page widget.
    removeTab(index);
}

void CResizablePropertySheet::RemovePage(QWidget* page)
{
    --m_pagesNum;
    const int index = indexOf(page);
    if (index >= 0)
        removeTab(index);
}

void CResizablePropertySheet::Resize()
{
    if (m_pagesNum <= 0)
        return;
    QWidget* parent = parentWidget();
    if (!parent) {
        ZEVO::Controls::ShowMessageBox(this, QMessageBox::Warning, QString(),
                                       QStringLiteral("Cannot resize property sheet. Sheet has no parent"));
        return;
    }
    // A child's geometry is given in its parent's coordinates, as contentsRect is.
    setGeometry(parent->contentsRect());
}

long CResizablePropertySheet::OnResizePage(unsigned int, long)
{
    Resize();
    return 0;
}

} // namespace ZEVO::Graphics
