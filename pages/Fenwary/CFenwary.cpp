#include "pages/Fenwary/CFenwary.h"

#include "lib-mostrel/CCommunicationManager.h"

#include <QResizeEvent>

namespace ZEVO::Fenwary {

CFenwary::CFenwary()
    : CGraphicModule("Fenwary")
{
    setWindowTitle("Study Tree");
}

CFenwary::~CFenwary()
{
    // The tree is a member: take it out of the page before the page deletes its children.
    m_tree.setParent(nullptr);
}

void CFenwary::OnRegister()
{
    GetProperty<ZEVO::Framework::CCommunicationManager*>("CommManager")->RegisterModule(&m_tree);
}

void CFenwary::OnUnRegister()
{
    GetProperty<ZEVO::Framework::CCommunicationManager*>("CommManager")->UnRegisterModule(&m_tree);
}

bool CFenwary::OnInitDialog()
{
    m_tree.Create(QRect(0, 0, 1, 1), this);
    m_tree.SetSortAscending(false);
    m_tree.Resize(width(), height());
    return true;
}

void CFenwary::resizeEvent(QResizeEvent* event)
{
    CGraphicModule::resizeEvent(event);
    m_tree.Resize(event->size().width(), event->size().height());
}

} // namespace ZEVO::Fenwary
