// The Open URL command of the application: one ECG file fetched into a temporary file and opened
// like a single file of Open ECG.
#include "Source/CPlenvorSuite2App.h"

#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Source/CMainFrame.h"
#include "Source/CURLOpenDlg.h"
#include "download/CDownload.h"
#include "download/OpenUrl.h"

#include <QApplication>

#include <list>

void CPlenvorSuite2App::OnOpenUrl()
{
    std::list<std::string> formats;
    m_kernel->GetInputFileManager()->GetFormatNames(formats);
    if (formats.empty()) {
        ShowMessage("No input plugins loaded. No file can be opened.", QMessageBox::Critical);
        return;
    }
    CURLOpenDlg dialog(m_options, m_mainFrame.get());
    if (dialog.exec() != QDialog::Accepted)
        return;

    // The transfer runs on this thread; the wait cursor is all the window shows meanwhile. It goes
    // before any message box.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ZEVO::Download::CDownload download;
    std::string path;
    std::string error;
    // The temporary file joins the list even when the transfer fails, so it goes at exit.
    const bool fetched = ZEVO::Download::FetchUrlToTemporaryFile(
        download, dialog.GetUrl().toStdString(), dialog.GetTimeout(), m_temporaryFiles, path, error);
    QApplication::restoreOverrideCursor();
    if (!fetched) {
        ShowMessage(error, QMessageBox::Critical);
        return;
    }
    // Only a successful download replaces what was loaded.
    m_pool->CloseAllDocuments(true);
    SendNullData("StartOfParsingInputFiles");
    LoadFile(path, false, false);
    SendNullData("EndOfParsingInputFiles");
}
