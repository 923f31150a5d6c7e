// The Filter Data command of the application.
#include "Source/CPlenvorSuite2App.h"

#include "Lib-PluginSystem/CDocumentPool.h"
#include "Source/CDataFilter.h"
#include "Source/CDirectoryFilter.h"

void CPlenvorSuite2App::OnFilterData()
{
    // With one document left the dialog still opens while a filter is on, to reset it.
    if (CDataFilter::Instance(&m_bus)->IsFilterActive() || m_pool->GetDocumentCount(false) > 1) {
        CDirectoryFilter dialog;
        dialog.exec();
        return;
    }
    ShowMessage("Two or more ECGs need to be loaded prior to applying a filter.", QMessageBox::Warning);
}
