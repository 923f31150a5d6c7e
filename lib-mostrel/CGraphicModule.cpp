/*
 * Gives a page its module name as objectName and holds back building its child widgets until
 * InitializeOnce, reached from showEvent or an earlier caller, runs OnInitDialog.
 */
#include "lib-mostrel/CGraphicModule.h"

#include <QShowEvent>

namespace ZEVO::Framework {

CGraphicModule::CGraphicModule(const char* name, QWidget* parent)
    : QWidget(parent)
    , CModule(name)
{
    setObjectName(QString::fromUtf8(CModule::Name()));
}

CGraphicModule::~CGraphicModule() = default;

bool CGraphicModule::OnInitDialog()
{
    return true;
}

void CGraphicModule::InitializeOnce()
{
    if (!m_bInitialized) {
        // Set before the call, so a show event raised inside OnInitDialog does not start it again.
        m_bInitialized = true;
        OnInitDialog();
    }
}

void CGraphicModule::showEvent(QShowEvent* event)
{
    InitializeOnce();
    QWidget::showEvent(event);
}

} // namespace ZEVO::Framework
