// Open and Execute: a study folder is loaded, the chosen modules run their job on it and a state
// file may be written at the end.
#include "Source/CPlenvorSuite2App.h"

#include "Lib-PluginSystem/CDocumentPool.h"
#include "Source/CBatchDlg.h"
#include "Source/CMainFrame.h"
#include "graphics/dialogs/DialogResult.h"

void CPlenvorSuite2App::OnOpenAndExecute()
{
    CBatchDlg dialog(m_mainFrame.get());
    // A job can run only in a module that is registered on the bus, so the dialog hides the choice
    // of one that is not there.
    dialog.m_hideValidation = !m_bus.IsModuleRegistered("ValidationPage");
    dialog.m_hideScoring = !m_bus.IsModuleRegistered("QualificationPage");
    if (dialog.DoModal() != ZEVO::Graphics::IDOK)
        return;

    std::string stateFile;
    if (dialog.m_saveState != 0) {
        ShowMessage("Please select the name and location of the output state file.", QMessageBox::Information);
        // The file is chosen before the long work starts. The folder is not remembered (second
        // argument false), so the folder offered by the Save and Load commands stays as it was.
        if (const std::optional<std::string> chosen = ChooseStateFile(true, false)) {
            stateFile = *chosen;
        } else {
            ShowMessage("State file will not be automatically saved", QMessageBox::Information);
            // Clearing the choice skips the save at the end, where stateFile would still be empty;
            // the study is loaded and the jobs run all the same.
            dialog.m_saveState = 0;
        }
    }
    ShowMessage("Please select the location of the data folder.", QMessageBox::Information);
    OnOpenStudy();
    if (m_pool->GetDocumentCount(false) == 0) {
        ShowMessage("No ECGs opened", QMessageBox::Information);
        return;
    }
    if (dialog.m_runScoring != 0)
        SendNullData("ExecuteJob", "QualificationPage");
    if (dialog.m_runValidation != 0)
        SendNullData("ExecuteJob", "ValidationPage");
    // Comes after both jobs were sent, since the state file also holds the modules' states.
    if (dialog.m_saveState != 0)
        SaveStateToFile(stateFile.c_str());
}
