// The suite state file commands: Save State, Load State, and the save and load behind them.
#include "Source/CPlenvorSuite2App.h"

#include "Lib-PluginSystem/CDocumentPool.h"
#include "Source/CMainFrame.h"
#include "Source/CStateFile.h"
#include "Source/CWaitCursor.h"
#include "core/LogLevel.h"
#include "graphics/dialogs/CFileBrowser.h"
#include "graphics/dialogs/DialogResult.h"

using ZEVO::Logging::WARNING;

// The common frame of saving and loading: the caller passes only the step that differs, and
// exceptions from it end here as a false result. Callers need not report a failure again, because
// it has been logged and shown by the time this returns.
bool CPlenvorSuite2App::RunStateFileOperation(const std::function<void(CStateFile&)>& operation,
                                              const char* fallbackText, const std::string& studyFolder,
                                              std::string* failure)
{
    // The text is stored in failure before the box opens, so it is already set while the user
    // still reads the message.
    const auto report = [&](const std::string& text) {
        Log(WARNING, text);
        if (failure != nullptr)
            *failure = text;
        ShowMessage(text, QMessageBox::Critical);
    };
    const CWaitCursor wait;
    try {
        // The state file does not know the progress dialog: it hands its jobs to this callback,
        // which runs them through RunJobs and returns the dialog's result.
        CStateFile stateFile(&m_bus, studyFolder.empty() ? m_options.LastDataFolder : studyFolder,
                             [this](const std::string& title, CStateFile::JobList jobs) {
                                 return RunJobs(title, std::move(jobs));
                             });
        operation(stateFile);
        return true;
    } catch (const std::runtime_error& error) {
        // Errors of the file system library derive from std::runtime_error too, so their own text
        // is shown. Other exceptions, such as std::bad_alloc, get the fallback text below.
        report(error.what());
    } catch (...) {
        report(fallbackText);
    }
    return false;
}

bool CPlenvorSuite2App::SaveStateToFile(const char* path, const std::string& studyFolder, std::string* failure)
{
    return RunStateFileOperation([path](CStateFile& stateFile) { stateFile.SaveStateFile(path); },
                                 "Unable to save state file", studyFolder, failure);
}

bool CPlenvorSuite2App::LoadStateFromFile(const char* path, std::vector<std::string>* leftOut)
{
    // leftOut is assigned only after LoadStateFile returned; when that throws, the caller's list
    // stays unchanged.
    return RunStateFileOperation(
        [path, leftOut](CStateFile& stateFile) {
            stateFile.LoadStateFile(path);
            if (leftOut != nullptr)
                *leftOut = stateFile.GetLeftOutStubs();
        },
        "Unable to load state file");
}

std::optional<std::string> CPlenvorSuite2App::ChooseStateFile(bool save, bool rememberFolder)
{
    // One browser serves both ways: for saving it gets the extension and a proposed name, for
    // loading neither.
    ZEVO::Graphics::CFileBrowser browser(!save, save ? "ssf" : nullptr, save ? "StateFile" : nullptr,
                                         ZEVO::Graphics::CFileBrowser::DefaultFlags, StateFileFilter,
                                         m_options.LastStateFileFolder, m_mainFrame.get());
    // A confirmed browser without a file counts as cancelled, which also keeps begin() below from
    // being read on an empty selection.
    if (browser.DoModal() != ZEVO::Graphics::IDOK || browser.size() == 0)
        return std::nullopt;
    if (rememberFolder)
        m_options.LastStateFileFolder = browser.directory().string();
    return browser.begin()->string();
}

void CPlenvorSuite2App::OnSaveStateFile()
{
    if (m_pool->GetDocumentCount(false) == 0) {
        ShowMessage("Nothing to save!", QMessageBox::Information);
        return;
    }
    const std::optional<std::string> path = ChooseStateFile(true, true);
    // Only success is announced here; a cancelled chooser needs no message, and SaveStateToFile
    // has already shown a failure.
    if (path && SaveStateToFile(path->c_str()))
        ShowMessage("State file saved!", QMessageBox::Information);
}

void CPlenvorSuite2App::OnLoadStateFile()
{
    const std::optional<std::string> path = ChooseStateFile(false, true);
    std::vector<std::string> leftOut;
    // The order matters: a cancelled chooser leaves path empty, and the test stops before it is
    // dereferenced.
    if (!path || !LoadStateFromFile(path->c_str(), &leftOut))
        return;
    if (leftOut.empty()) {
        ShowMessage("State file loaded!", QMessageBox::Information);
        return;
    }
    // The files the state file names but could not give back, with the reason of each; a long
    // list is cut, and the box's details hold it whole.
    constexpr std::size_t ShownFiles = 10;
    std::string text = "State file loaded!\n\nThese files were left out:";
    for (std::size_t i = 0; i < leftOut.size() && i < ShownFiles; ++i)
        text += "\n" + leftOut[i];
    if (leftOut.size() <= ShownFiles) {
        ShowMessage(text, QMessageBox::Warning);
        return;
    }
    // With 13 files left out, the box names the first 10 and then says "... and 3 more", while the
    // details hold all 13. Exactly 10 fit in the plain box above and never get here.
    text += "\n... and " + std::to_string(leftOut.size() - ShownFiles) + " more (Show Details... lists them all)";
    std::string details;
    for (const std::string& file : leftOut)
        details += file + "\n";
    ShowDetailedMessage(text, details, QMessageBox::Warning);
}
