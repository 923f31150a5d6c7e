#include "lib-mostrel/CPaneView.h"

#include "lib-mostrel/CTab.h"

#include <QResizeEvent>

namespace ZEVO::Framework {

CPaneView::CPaneView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("IDD_PANEVIEW");
    // 127 by 99 dialog units of an 8-point font: the least a pane should shrink to.
    setMinimumSize(100, 80);
    OnInitialUpdate();
}

CPaneView::~CPaneView()
{
    delete m_tab;
}

void CPaneView::OnInitialUpdate()
{
    delete m_tab;
    m_tab = new CTab(this);
    m_tab->setGeometry(rect());
    m_tab->show();
}

void CPaneView::LoadPages(CCommunicationManager& bus, const std::vector<std::string>& libraries)
{
    if (m_tab != nullptr)
        m_tab->LoadPages(bus, libraries);
}

int CPaneView::WholePagesWidth() const
{
    return m_tab != nullptr ? m_tab->WholePagesWidth() : 0;
}

bool CPaneView::HasPages() const
{
    return m_tab != nullptr && m_tab->NumberOfPages() > 0;
}

void CPaneView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_tab == nullptr)
        return;
    // A sheet without pages keeps its place too, so an empty pane shows an empty sheet.
    if (m_tab->GetPagesNum() > 0)
        m_tab->Resize();
    else
        m_tab->setGeometry(rect());
}

} // namespace ZEVO::Framework
