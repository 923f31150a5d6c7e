#pragma once

#include "Source/CSuiteOptions.h"
#include "controls/CSingleInstanceWinApp.h"
#include "lib-mostrel/CCommunicationManager.h"
#include "lib-mostrel/CLoadFailureItem.h"
#include "lib-mostrel/CModule.h"

#include <QMessageBox>

#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CMainFrame;
class CStateFile;

namespace ZEVO::Framework {
class CMainFrameCfg;
}

namespace ZEVO::PluginSystem {
class CDocumentPool;
class CKernel;
} // namespace ZEVO::PluginSystem

// The application: one running instance per user, the owner of the message bus, the holder of
// the plugin kernel, the document pool and the suite options, and a bus module itself. It wires
// the suite together at start-up, opens ECGs and studies, and records its settings at
// shut-down.
class CPlenvorSuite2App : public ZEVO::Core::CSingleInstanceWinApp, public ZEVO::Framework::CModule
{
public:
    static constexpr const char* InstanceId = "063AFB26-616C-47CC-BC45-B0D328F07304";
    static constexpr const char* ApplicationName = "Vireltra";

    // Command identifiers of the application's own commands.
    static constexpr unsigned OpenEcgId = 57601;
    static constexpr unsigned OpenStudyId = 32776;
    static constexpr unsigned ExitId = 57665;
    static constexpr unsigned AboutId = 57664;
    static constexpr unsigned VocabulariesId = 32803;
    static constexpr unsigned CodeSystemsId = 32804;
    static constexpr unsigned OpenUrlId = 32781;
    static constexpr unsigned FilterDataId = 32805;
    static constexpr unsigned OpenAndExecuteId = 32798;
    static constexpr unsigned SaveStateFileId = 32799;
    static constexpr unsigned LoadStateFileId = 32801;
    static constexpr unsigned PrintSetupId = 57606;
    static constexpr const char* StateFileFilter = "Suite State Files (*.ssf)|*.ssf|All Files (*.*)|*.*||";

    CPlenvorSuite2App(int& argc, char** argv);
    // Deletes the temporary files of the run.
    ~CPlenvorSuite2App() override;

    // Start-up; false ends the program before the window is shown.
    bool InitInstance() override;
    // Shut-down: records the loaded plugins, saves the options and the composed scores; a file
    // that cannot be saved is said on standard error.
    int ExitInstance();
    void OnSecondInstance(const std::vector<std::string>& arguments,
                          const std::string& workingFolder) override;

    // Deletes the files directly inside the configuration folder (not its sub-folders).
    void CleanConfiguration();
    // The process-wide new-handler: shows the text and ends the process with exit code 1. While
    // its box is shown, a termination signal ends the process at once.
    static void OutOfMemoryHandler();

    // A termination request (SIGTERM, SIGINT, SIGHUP): every dialog is cancelled, also those that open
    // while the commands under them unwind, no further message box is shown, the window closes
    // and the event loop ends, so the settings are written as at any ordinary end. Works in
    // every state: before the event loop runs, under a modal dialog, during start-up.
    void RequestEnd();
    bool IsEnding() const { return m_bEnding; }
    // Writes the options file as the end would write it, from the options the GUI thread last
    // published; safe on any thread, for a termination request that comes while the GUI thread is
    // held by a long read. Does nothing before the options were read or once the end wrote them.
    void SaveSettingsAtOnce();

    // Opens one file into the pool; a failure is logged and, unless quiet, shown, and kept as the
    // last load failure. Always 0. On a worker thread the file is read there and the pool takes it
    // on the GUI thread, which alone changes the pool.
    int LoadFile(const std::string& path, bool loadECGs, bool quiet);
    // Loads every file of the folder through the progress dialog, replacing what was loaded.
    void LoadFolder(std::string folder, bool recurse);
    // Appends the path of every file of the folder (and of its sub-folders when recurse), each
    // folder and each file once: a symbolic link that leads nowhere, into a folder already
    // visited or to a file already collected is skipped and named to warn. Throws
    // std::filesystem::filesystem_error when the folder itself cannot be listed.
    static void CollectFiles(const std::string& folder, bool recurse, std::vector<std::string>& out,
                             const std::function<void(const std::string&)>& warn = nullptr);
    // Acts on a command line (arguments without the program's name); false ends the program
    // at start-up.
    bool ParseCommandLine(const std::vector<std::string>& arguments);

    void OnOpenEcg();
    void OnOpenStudy();
    // Loads a study folder, has the chosen modules run their job on it and writes a state file.
    void OnOpenAndExecute();
    // Fetches one file from a URL into a temporary file and opens it, replacing what was loaded.
    void OnOpenUrl();
    // The terminology sheets of the Help menu.
    void OnHl7Vocabularies();
    void OnSupportedCodes();
    // Opens the filter dialog when two or more documents are loaded or a filter is on.
    void OnFilterData();
    // The printer set-up dialog: its choice becomes the printer of reports and of the ECG view.
    void OnFilePrintSetup();
    // The About box; its buttons show the plugin information and the license agreement.
    void OnAppAbout();
    static void OnAboutPlugins(void* data);
    static void OnAboutLicense(void* data);
    // Shows a text file in a window of its own; false when the file cannot be read.
    bool ShowTextFile(const std::string& title, const std::string& path);

    // Writes a suite state file of the loaded documents and the modules' states; a failure is
    // logged and shown, and its text given in failure when that is set. True when the file was
    // written. The file's study folder is studyFolder, or the last data folder when it is empty.
    bool SaveStateToFile(const char* path, const std::string& studyFolder = {}, std::string* failure = nullptr);
    // Replaces what is loaded by a suite state file; a failure is logged and shown and leaves
    // the documents and the modules as they were. True when the file was loaded; leftOut, when
    // set, then gets the stubs that were left out (CStateFile::GetLeftOutStubs).
    bool LoadStateFromFile(const char* path, std::vector<std::string>* leftOut = nullptr);
    void OnSaveStateFile();
    void OnLoadStateFile();

    // The filter of the Open ECG browser: one entry per format, the format opened last first.
    std::string BuildFileFilter() const;

    ZEVO::Framework::CCommunicationManager& GetBus() { return m_bus; }
    Suite::Options::CSuiteOptions& GetOptions() { return m_options; }
    const std::string& GetConfigurationFolder() const { return m_configurationFolder; }
    const std::string& GetOptionsFile() const { return m_optionsFile; }
    // The files Open URL downloaded into; deleted when the application ends.
    const std::vector<std::string>& GetTemporaryFiles() const { return m_temporaryFiles; }
    CMainFrame* GetMainFrame() const { return m_mainFrame.get(); }
    // Whether a command line could not be parsed (the program then ends with exit code 1).
    bool HadCommandLineError() const { return m_bCommandLineError; }
    // A start where no display could be opened (reason: Qt's line for it) answers the usage and a
    // line that does not parse as a start with a display does; any other line gets one line that
    // says so on the standard error stream. A line with "--clean" is one of those whatever else it
    // holds: a start with a display cleans before it reads the rest of its line. Answers the exit
    // code: 0 for the usage, else 1.
    static int AnswerWithoutDisplay(const std::vector<std::string>& arguments, const std::string& reason);

    void OnRegister() override {}
    void OnUnRegister() override {}
    void OnData(const char*, const char*, boost::any*) override {}
    void OnAskData(const char*, boost::any&) override {}
    void OnDataSent(const char*) override {}
    void OnSaveState(std::ostream*) override {}
    void OnLoadState(std::istream*, long) override {}

protected:
    // In a later start: true for a request for the usage or a line that does not parse, which
    // this start then answers itself.
    bool AnswersItsOwnLine(const std::vector<std::string>& arguments) override;
    // Runs call on the GUI thread; a worker waits for it, and gets its exception.
    void RunOnGuiThread(const std::function<void()>& call);
    // Shows a message box on the GUI thread (a worker waits for it). Tests replace it.
    virtual void ShowMessage(const std::string& text, QMessageBox::Icon icon);
    // The same with details (plain text) that the box's Show Details... button unfolds.
    virtual void ShowDetailedMessage(const std::string& text, const std::string& details, QMessageBox::Icon icon);
    // Runs the jobs in the progress dialog; answers the dialog's result.
    virtual int RunJobs(const std::string& title,
                        std::list<std::pair<std::function<void()>, std::string>> jobs);

private:
    void Log(int level, const std::string& message);
    // The usage on the standard output when the line parsed (it asked for help), else the parse
    // error on the standard error stream, after which the program ends with exit code 1.
    void AnswerOwnLine(bool parsed, const std::string& error);
    void CloseForEnd();
    void ActOnLaterStart(const std::vector<std::string>& arguments, const std::string& workingFolder);
    // Acts on the first waiting later start once the suite is free: start-up is over, no command
    // line runs and no modal dialog (a load's progress, a message, a browser) is open. Until then
    // it looks again every LaterStartPollMs.
    void ActOnWaitingLaterStarts();
    void ScheduleLaterStarts(int delayMs);
    void BuildMainFrame();
    // The menus and the toolbar of the main window.
    static void ConfigureCommands(ZEVO::Framework::CMainFrameCfg& configuration);
    // Attaches each command's handler and key to its menu item and toolbar button.
    void ConnectCommands();
    void ReleaseMainFrame();
    void LoadInputPlugins();
    // Keeps a copy of the options as the end would write them, for SaveSettingsAtOnce, and writes
    // it once a termination request came. GUI thread: once the options are read, each time its
    // event loop waits, and before it reads a file itself.
    void PublishSettings();
    // Writes the published options; m_settingsLock is held.
    void WritePublishedSettings();
    // Writes options to path; a failure is logged as a WARNING naming the file and said on
    // standard error (once for the run), never thrown.
    void SaveOptionsFile(const Suite::Options::CSuiteOptions& options, const std::string& path);
    // The options with every loaded plugin set to load at start-up.
    Suite::Options::CSuiteOptions SettingsAtEnd() const;
    // One save or load of a state file on the bus; a failure is logged and shown with its text,
    // or with fallbackText when it has none, and that text is given in failure when it is set.
    // True when it succeeded.
    bool RunStateFileOperation(const std::function<void(CStateFile&)>& operation, const char* fallbackText,
                               const std::string& studyFolder = {}, std::string* failure = nullptr);
    // The state-file chooser, for saving or loading; the chosen file, or nothing when cancelled.
    std::optional<std::string> ChooseStateFile(bool save, bool rememberFolder);
    // Sends "OnSelectTimeSession" for the first recording of the file when it opened and all its
    // ECGs could be read. A large file's ECGs are read, and the pages show it, behind the progress
    // dialog.
    void SelectFirstRecording(const std::string& path, bool rememberFormat);
    // From a job of the progress dialog, before the file's first recording is selected: the walks
    // of its annotations that the views make as they show it, made on the job's thread (a day's
    // annotations take the window's thread a tenth of a second each). The views take copies of
    // them; AnnotationSelection::DropPrepared lets go of them.
    void PrepareShownAnnotations(const std::string& path);
    // Tells the pages that the recording of the failure's file is not shown, and why
    // ("OnSelectNotLoaded"): they drop what they show in its favour.
    void SendNotLoaded(const ZEVO::Framework::CLoadFailureItem& failure);
    // Runs the loading jobs of files that replace what is loaded, in the progress dialog; the pool
    // is emptied in the first job, on the GUI thread under the dialog. Answers the dialog's result.
    int RunJobsReplacingThePool(std::list<std::pair<std::function<void()>, std::string>> jobs);
    // From a job of the progress dialog: runs call on the GUI thread, the dialog drawn first so that
    // it says what runs while the GUI thread is held.
    void RunOnGuiThreadUnderTheDialog(const std::function<void()>& call);
    std::string ProgramFolder() const;

    ZEVO::PluginSystem::CKernel* m_kernel;
    ZEVO::PluginSystem::CDocumentPool* m_pool;
    ZEVO::Framework::CCommunicationManager m_bus;
    std::string m_optionsFile;
    std::string m_scoresFile;
    Suite::Options::CSuiteOptions m_options;
    ZEVO::Logging::CLogger* m_logger = nullptr;
    std::vector<std::string> m_temporaryFiles;
    std::string m_configurationFolder;
    std::unique_ptr<CMainFrame> m_mainFrame;
    bool m_bCommandLineError = false;
    // The file and the reason of the last open that failed in LoadFile. Written by the job that
    // ran it (the progress dialog's worker, which has ended when the GUI thread reads it).
    ZEVO::Framework::CLoadFailureItem m_lastLoadFailure;
    // The file whose document the pages show as the command line opens it again, while it does;
    // empty otherwise. Once its open failed and its document went, the pages were told
    // ("OnSelectNotLoaded") before the box said why.
    std::string m_shownFileOpenedAgain;
    bool m_shownFileFailureTold = false;
    // What a later start answers itself instead of handing its line over.
    struct OwnAnswer
    {
        bool parsed;
        std::string error;
    };
    std::optional<OwnAnswer> m_ownAnswer;
    bool m_bEnding = false;
    // Guards the published options and every write of the options file.
    std::mutex m_settingsLock;
    std::optional<Suite::Options::CSuiteOptions> m_publishedSettings;
    std::string m_publishedSettingsFile;
    bool m_bSettingsWrittenAtEnd = false;
    bool m_bEndRequested = false;
    // Later starts wait here, in the order they came, so that each is acted on after what runs
    // now: a command line handed over while a load runs would otherwise change the pool under it.
    struct LaterStart
    {
        std::vector<std::string> arguments;
        std::string workingFolder;
    };
    std::deque<LaterStart> m_laterStarts;
    bool m_bLaterStartsScheduled = false;
    // Above 0 during start-up and while a command line runs.
    int m_busyDepth = 1;
};
