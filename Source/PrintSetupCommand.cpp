// The Print Setup command of the application.
#include "Source/CPlenvorSuite2App.h"

#include "Source/CMainFrame.h"
#include "graphics/report/CPrintSetupDialog.h"

void CPlenvorSuite2App::OnFilePrintSetup()
{
    ZEVO::Graphics::CPrintSetupDialog dialog(m_mainFrame.get());
    dialog.exec();
}
