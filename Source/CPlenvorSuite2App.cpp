#include "Source/CPlenvorSuite2App.h"

#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/CScoreManager.h"
#include "Source/CDataFilter.h"
#include "Source/CLeavingDocuments.h"
#include "Source/CMainFrame.h"
#include "Source/CommandLine.h"
#include "Source/SuiteImages.h"
#include "Source/CWaitCursor.h"
#include "controls/CFileVersion.h"
#include "controls/GuiThread.h"
#include "controls/PlainText.h"
#include "controls/TerminationSignal.h"
#include "controls/WindowActivation.h"
#include "core/Folders.h"
#include "core/LogLevel.h"
#include "core/UnsavedSettings.h"
#include "download/OpenUrl.h"
#include "ecgmodel/CECGDocument.h"
#include "graphics/dialogs/CDirectoryBrowser.h"
#include "graphics/dialogs/CFileBrowser.h"
#include "graphics/dialogs/CProgressDialog.h"
#include "graphics/dialogs/DialogResult.h"
#include "graphics/view/AnnotationSelection.h"
#include "graphics/view/CExternalView.h"
#include "lib-mostrel/CLoadFailureItem.h"
#include "lib-mostrel/CTimeSessionItem.h"
#include "lib-mostrel/EntryGuard.h"
#include "lib-mostrel/LogListView.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <list>
#include <optional>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;
using ZEVO::Logging::INFO;
using ZEVO::Logging::WARNING;

namespace {

const char* const LoadingTitle = "Loading Selected Files...please wait!";
// A recording file from this size on is shown behind the progress dialog when it is selected.
constexpr std::uintmax_t LargeRecordingFileBytes = std::uintmax_t{32} << 20;
// While the program ends, how often dialogs that opened meanwhile are cancelled.
constexpr int EndPollIntervalMs = 100;
// While a later start waits for the suite to be free, how often it looks again.
constexpr int LaterStartPollMs = 100;

// Counts one more level of work in progress for its scope.
class CBusyScope
{
public:
    explicit CBusyScope(int& depth) : m_depth(depth) { ++m_depth; }
    ~CBusyScope() { --m_depth; }
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;

private:
    int& m_depth;
};

// The usage on the standard output when the line parsed (it asked for help), else the parse
// error on the standard error stream.
void WriteOwnAnswer(bool parsed, const std::string& error)
{
    if (parsed)
        std::cout << Suite::CommandLineUsage() << std::flush;
    else
        std::cerr << error << std::endl;
}

std::vector<std::string> ArgumentsOf(const QStringList& texts)
{
    std::vector<std::string> arguments;
    for (const QString& text : texts)
        arguments.push_back(text.toStdString());
    return arguments;
}

} // namespace

CPlenvorSuite2App::CPlenvorSuite2App(int& argc, char** argv)
    : CSingleInstanceWinApp(argc, argv, InstanceId)
    , CModule("CPlenvorSuite2App")
    , m_kernel(ZEVO::PluginSystem::CKernel::Instance())
    , m_pool(ZEVO::PluginSystem::CDocumentPool::Instance())
{
}

CPlenvorSuite2App::~CPlenvorSuite2App()
{
    ReleaseMainFrame();
    ZEVO::Download::DeleteTemporaryFiles(m_temporaryFiles);
}

void CPlenvorSuite2App::Log(int level, const std::string& message)
{
    if (m_logger == nullptr)
        return;
    try {
        m_logger->Log(level, __FILE__, __LINE__, message);
    } catch (...) {
        // A failing log handler never stops a command.
    }
}

std::string CPlenvorSuite2App::ProgramFolder() const
{
    std::string folder;
    try {
        ZEVO::Core::GetModuleDir(nullptr, folder);
    } catch (const std::exception&) {
        folder.clear();
    }
    return folder;
}

bool CPlenvorSuite2App::InitInstance()
{
    if (!CSingleInstanceWinApp::InitInstance()) {
        // A later start that asked for the usage, or whose line does not parse, answers in its
        // own terminal, as a first start does.
        if (m_ownAnswer)
            AnswerOwnLine(m_ownAnswer->parsed, m_ownAnswer->error);
        return false;
    }
    setApplicationName(ApplicationName);
    // The program's own icon: the main window's, every dialog's and the About box's.
    setWindowIcon(Suite::ApplicationIcon());
    m_logger = m_bus.GetLogger();

    std::string relative = std::string("Zevo/") + ApplicationName + "/";
    std::replace(relative.begin(), relative.end(), ' ', '_');
    try {
        ZEVO::Core::GetAllUsersConfigDir(m_configurationFolder, relative);
    } catch (const std::exception& error) {
        std::cerr << "No configuration folder: " << error.what() << "\n";
        return false;
    }

    m_bus.SetProperty("Kernel", m_kernel);
    m_bus.SetProperty("DocumentPool", m_pool);
    m_bus.SetProperty("ConfigurationPath", m_configurationFolder);
    m_bus.RegisterModule(this);

    const std::vector<std::string> arguments = ArgumentsOf(QCoreApplication::arguments().mid(1));
    if (Suite::AsksForClean(arguments)) {
        CleanConfiguration();
        return false;
    }

    ZEVO::PluginSystem::CDocumentPool::Instance(0);
    m_optionsFile = (fs::path(m_configurationFolder) / (std::string(ApplicationName) + ".txt")).string();
    try {
        m_options.Load(m_optionsFile);
    } catch (const std::exception& error) {
        // A broken file gives the defaults, not the part read before the damage.
        Log(WARNING, "Cannot load configuration file " + m_optionsFile + ": " + error.what());
        m_options = Suite::Options::CSuiteOptions();
    }
    PublishSettings();

    BuildMainFrame();
    LoadInputPlugins();
    // What a termination request writes while the GUI thread is busy: the options as they were
    // when its event loop last waited.
    PublishSettings();
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            [this] { PublishSettings(); });

    m_scoresFile = (fs::path(m_configurationFolder) / "ComposedScores.txt").string();
    // No composed scores yet, or an unreadable file: the suite starts without them.
    std::error_code missing;
    if (fs::exists(m_scoresFile, missing)) {
        try {
            for (const std::string& dropped : m_kernel->GetScoreManager()->LoadComposedScores(m_scoresFile))
                Log(WARNING, "Composed score dropped: " + dropped);
        } catch (const std::exception& error) {
            Log(WARNING, "Cannot load composed scores from " + m_scoresFile + ": " + error.what());
        }
    }
    CDataFilter::Instance(&m_bus);
    Log(INFO, "Initialization complete");

    if (!ParseCommandLine(arguments))
        return false;
    // Without a window manager to maximise it, the window still covers the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        m_mainFrame->setGeometry(screen->availableGeometry());
    m_mainFrame->showMaximized();
    // Later starts that came during start-up are acted on from the event loop.
    --m_busyDepth;
    if (!m_laterStarts.empty())
        ScheduleLaterStarts(0);
    return true;
}

void CPlenvorSuite2App::BuildMainFrame()
{
    ZEVO::Framework::CMainFrameCfg configuration;
    configuration.SetIcon(windowIcon());
    ConfigureCommands(configuration);
    configuration.AddLeftModule("Fenwary.so");
    for (const char* page : {"LoggerPage.so", "Caldris.so", "QuesselPage.so", "PrintingPage.so",
                             "Lintaro.so"})
        configuration.AddRightModule(page);
    configuration.AddCommandModule("SetProtocolModule.so");

    CFileVersion version;
    version.Open();
    const std::string title = std::string(ApplicationName) + " v." + version.GetProductVersion();
    m_mainFrame = std::make_unique<CMainFrame>(title, m_configurationFolder, m_bus, configuration);
    // The window follows the selection on the bus.
    m_bus.RegisterModule(m_mainFrame.get());

    ConnectCommands();
}

void CPlenvorSuite2App::ReleaseMainFrame()
{
    if (!m_mainFrame)
        return;
    m_bus.UnRegisterModule(m_mainFrame.get());
    m_mainFrame.reset();
}

void CPlenvorSuite2App::LoadInputPlugins()
{
    for (auto it = m_options.SpecificPlugins.begin(); it != m_options.SpecificPlugins.end();) {
        if (!it->second) {
            ++it;
            continue;
        }
        try {
            std::error_code error;
            if (!fs::is_regular_file(it->first, error))
                throw std::runtime_error("Plugin file " + it->first + " does not exist");
            m_kernel->LoadPlugins(it->first, nullptr, false);
            ++it;
        } catch (const std::runtime_error& error) {
            Log(WARNING, error.what());
            it = m_options.SpecificPlugins.erase(it);
        }
    }
    const std::string programFolder = ProgramFolder();
    for (const std::string& entry : m_options.PluginsDirectories) {
        try {
            m_kernel->LoadPlugins((fs::path(programFolder) / entry).string(), ".so", false);
        } catch (const std::runtime_error& error) {
            Log(WARNING, error.what());
        }
    }
}

Suite::Options::CSuiteOptions CPlenvorSuite2App::SettingsAtEnd() const
{
    Suite::Options::CSuiteOptions settings = m_options;
    std::list<std::string> plugins;
    m_kernel->GetPluginNames(plugins);
    for (const std::string& plugin : plugins)
        settings.SpecificPlugins[plugin] = true;
    return settings;
}

void CPlenvorSuite2App::PublishSettings()
{
    if (m_optionsFile.empty())
        return; // the options are not read yet
    Suite::Options::CSuiteOptions settings = SettingsAtEnd();
    const std::lock_guard<std::mutex> lock(m_settingsLock);
    if (m_publishedSettings == settings)
        return;
    m_publishedSettings = std::move(settings);
    m_publishedSettingsFile = m_optionsFile;
    // After a termination request every change is written at once: the end may never come.
    if (m_bEndRequested && !m_bSettingsWrittenAtEnd)
        WritePublishedSettings();
}

void CPlenvorSuite2App::SaveSettingsAtOnce()
{
    const std::lock_guard<std::mutex> lock(m_settingsLock);
    m_bEndRequested = true;
    // Before the options are read there is nothing to write: their first publication writes them.
    if (!m_bSettingsWrittenAtEnd && m_publishedSettings)
        WritePublishedSettings();
}

void CPlenvorSuite2App::WritePublishedSettings()
{
    SaveOptionsFile(*m_publishedSettings, m_publishedSettingsFile);
}

void CPlenvorSuite2App::SaveOptionsFile(const Suite::Options::CSuiteOptions& options, const std::string& path)
{
    try {
        options.Save(path);
    } catch (const std::exception& error) {
        // A full disk, a file size limit, a folder that cannot be written: the old file stays, and
        // the end goes on. A termination request saves twice (at once, then at the end): stderr
        // says it once.
        Log(WARNING, "Cannot save configuration file " + path + ": " + error.what());
        ZEVO::Core::SayUnsavedSettings(path, error.what());
    }
}

int CPlenvorSuite2App::ExitInstance()
{
    // The window writes its settings as it goes.
    ReleaseMainFrame();
    if (m_optionsFile.empty())
        return 0; // ended before the options were read
    m_options = SettingsAtEnd();
    {
        const std::lock_guard<std::mutex> lock(m_settingsLock);
        SaveOptionsFile(m_options, m_optionsFile);
        m_bSettingsWrittenAtEnd = true;
    }
    try {
        m_kernel->GetScoreManager()->SaveComposedScores(m_scoresFile);
    } catch (const std::exception& error) {
        Log(WARNING, "Composed scores not saved to " + m_scoresFile + ": " + error.what());
        ZEVO::Core::SayUnsavedSettings(m_scoresFile, error.what());
    }
    return 0;
}

bool CPlenvorSuite2App::AnswersItsOwnLine(const std::vector<std::string>& arguments)
{
    // Without the program's name, as start-up parses its own line.
    const std::vector<std::string> line(arguments.empty() ? arguments.end() : arguments.begin() + 1, arguments.end());
    std::string error;
    const std::optional<Suite::CCommandLine> parsed = Suite::ParseCommandLineArguments(line, error);
    if (parsed && !parsed->help)
        return false;
    m_ownAnswer = OwnAnswer{parsed.has_value(), error};
    return true;
}

void CPlenvorSuite2App::AnswerOwnLine(bool parsed, const std::string& error)
{
    WriteOwnAnswer(parsed, error);
    if (!parsed)
        m_bCommandLineError = true;
}

int CPlenvorSuite2App::AnswerWithoutDisplay(const std::vector<std::string>& arguments, const std::string& reason)
{
    // A start with a display cleans before it reads the rest of its line (see InitInstance): a line
    // with "--clean" is not read here either.
    if (!Suite::AsksForClean(arguments)) {
        std::string error;
        const std::optional<Suite::CCommandLine> parsed = Suite::ParseCommandLineArguments(arguments, error);
        if (!parsed || parsed->help) {
            WriteOwnAnswer(parsed.has_value(), error);
            return parsed ? 0 : 1;
        }
    }
    std::cerr << "Cannot start without a display" << (reason.empty() ? "." : ": " + reason) << std::endl;
    return 1;
}

void CPlenvorSuite2App::OnSecondInstance(const std::vector<std::string>& arguments,
                                         const std::string& workingFolder)
{
    // This may come from the event loop of a dialog that a load runs: it waits for the load.
    m_laterStarts.push_back({arguments, workingFolder});
    ScheduleLaterStarts(0);
}

void CPlenvorSuite2App::ScheduleLaterStarts(int delayMs)
{
    if (m_bLaterStartsScheduled)
        return;
    m_bLaterStartsScheduled = true;
    QTimer::singleShot(delayMs, this, [this] {
        m_bLaterStartsScheduled = false;
        ActOnWaitingLaterStarts();
    });
}

void CPlenvorSuite2App::ActOnWaitingLaterStarts()
{
    if (m_bEnding) {
        m_laterStarts.clear();
        return;
    }
    if (m_laterStarts.empty())
        return;
    if (m_busyDepth > 0 || QApplication::activeModalWidget() != nullptr) {
        ScheduleLaterStarts(LaterStartPollMs);
        return;
    }
    const LaterStart start = std::move(m_laterStarts.front());
    m_laterStarts.pop_front();
    // Called from the event loop: nothing may escape into Qt.
    ZEVO::Framework::RunGuarded([&] { ActOnLaterStart(start.arguments, start.workingFolder); },
                                "Cannot act on a later start", m_logger, m_mainFrame.get(),
                                ApplicationName);
    if (!m_laterStarts.empty())
        ScheduleLaterStarts(0);
}

void CPlenvorSuite2App::ActOnLaterStart(const std::vector<std::string>& arguments,
                                        const std::string& workingFolder)
{
    if (m_mainFrame) {
        m_mainFrame->raise();
        m_mainFrame->activateWindow();
    }
    // Inputs named relative to the later start's folder.
    const auto resolve = [&workingFolder](const std::string& path) {
        return fs::path(path).is_relative() ? (fs::path(workingFolder) / path).lexically_normal().string() : path;
    };
    std::vector<std::string> resolved;
    bool value = false;
    bool stateFileValue = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool option = !argument.empty() && argument[0] == '-';
        // Inputs and the state file to write are named relative to the later start's folder.
        if ((!option && !value) || stateFileValue)
            resolved.push_back(resolve(argument));
        else if (argument.rfind("--statefile=", 0) == 0)
            resolved.push_back("--statefile=" + resolve(argument.substr(12)));
        else
            resolved.push_back(argument);
        // The value of statefile or ExpandTree may be the next argument.
        stateFileValue = option && (argument == "-f" || argument == "--statefile");
        value = option && (stateFileValue || argument == "-e" || argument == "--ExpandTree");
    }
    ParseCommandLine(resolved);
}

void CPlenvorSuite2App::CleanConfiguration()
{
    const auto& folder = GetProperty<std::string>("ConfigurationPath");
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        std::error_code ignored;
        if (!entry.is_directory(ignored))
            fs::remove(entry.path(), ignored);
    }
}

void CPlenvorSuite2App::OutOfMemoryHandler()
{
    const char* const text = "Memory exhausted. Application will now exit.";
    std::cerr << text << std::endl;
    // Nothing can be saved any more: a termination request while the box is shown ends the
    // process as the signal's default does.
    ZEVO::Controls::EndAtTerminationRequest();
    if (ZEVO::Logging::IsGuiThread()) {
        QMessageBox box(QMessageBox::Critical, "Out of memory", text);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    std::_Exit(1);
}

void CPlenvorSuite2App::RequestEnd()
{
    if (m_bEnding)
        return;
    m_bEnding = true;
    Log(INFO, "Termination requested");
    // A later start runs on its own rather than handing its inputs to an instance that ends.
    StopServing();
    auto* closer = new QTimer(this);
    connect(closer, &QTimer::timeout, this, [this] { CloseForEnd(); });
    closer->start(EndPollIntervalMs);
    CloseForEnd();
}

void CPlenvorSuite2App::CloseForEnd()
{
    // A modal dialog runs an event loop of its own, which neither the window's close nor quit
    // ends: it is cancelled, as its Cancel or Escape would (the progress dialog stops its jobs).
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog != nullptr && dialog->isVisible())
            dialog->reject();
    }
    if (m_mainFrame)
        m_mainFrame->close();
    quit();
}

void CPlenvorSuite2App::ShowMessage(const std::string& text, QMessageBox::Icon icon)
{
    ShowDetailedMessage(text, std::string(), icon);
}

void CPlenvorSuite2App::ShowDetailedMessage(const std::string& text, const std::string& details,
                                            QMessageBox::Icon icon)
{
    if (m_bEnding) {
        Log(INFO, "Not shown while the program ends: " + text + (details.empty() ? "" : "\n" + details));
        return;
    }
    RunOnGuiThread([this, &text, &details, icon] {
        const std::unique_ptr<QMessageBox> box(
            ZEVO::Controls::MakeMessageBox(nullptr, icon, ApplicationName, QString::fromStdString(text)));
        if (!details.empty())
            box->setDetailedText(QString::fromStdString(details));
        box->exec();
        ZEVO::Controls::ReturnActivationAfterModal(m_mainFrame.get());
    });
}

void CPlenvorSuite2App::RunOnGuiThread(const std::function<void()>& call)
{
    // Nothing may escape into the GUI thread's event loop: the failure goes back to the worker.
    std::exception_ptr failure;
    ZEVO::Controls::RunOnGuiThread(this, [&] {
        try {
            call();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
}

int CPlenvorSuite2App::RunJobs(const std::string& title,
                               std::list<std::pair<std::function<void()>, std::string>> jobs)
{
    ZEVO::Graphics::CProgressDialog dialog(QString::fromStdString(title), m_mainFrame.get());
    dialog.SetFailureHandler([this](const ZEVO::Graphics::CProgressDialog::Failure& failure) {
        Log(WARNING, "Job " + failure.label + " failed: " + failure.message);
    });
    dialog.SetJOB(std::move(jobs));
    return dialog.DoModal();
}

int CPlenvorSuite2App::LoadFile(const std::string& path, bool loadECGs, bool quiet)
{
    try {
        // A file opened again whose document no longer stands for it is read as it is now.
        if (ZEVO::Logging::IsGuiThread()) {
            PublishSettings();
            m_pool->ForgetChangedDocument(path, true);
            m_pool->GetDocument(path, false);
            if (loadECGs)
                m_pool->GetLoadedDocument(path, true);
            else
                m_pool->GetDocument(path, true);
        } else {
            std::shared_ptr<ZEVO::CECGDocument> opened;
            std::exception_ptr failure;
            try {
                opened = m_pool->OpenDocument(path);
                if (loadECGs)
                    opened->LoadECGs();
            } catch (...) {
                failure = std::current_exception();
            }
            RunOnGuiThread([&] {
                // Given the worker's document, the pool reads nothing: it keeps the document it has
                // where that read the file in the state the worker read, and otherwise takes the
                // worker's in its place. A file whose header the worker read but whose ECGs failed
                // to load is held as the window's own open holds it: its header, not loaded. A file
                // that failed to open as it is now no longer stands for what its document showed.
                m_pool->ForgetChangedDocument(path, true, opened.get());
                if (!opened)
                    return;
                if (loadECGs && !failure) {
                    m_pool->AddOpenedDocument(path, opened, false);
                    m_pool->GetLoadedDocument(path, true);
                } else {
                    m_pool->AddOpenedDocument(path, opened, true);
                }
            });
            if (failure)
                std::rethrow_exception(failure);
        }
    } catch (const std::exception& error) {
        Log(WARNING, error.what());
        m_lastLoadFailure = {path, error.what()};
        // The pages showed the file's document, which went with the failed open: they say why in
        // its place while the box is up, not the empty view the document's going left.
        if (path == m_shownFileOpenedAgain)
            RunOnGuiThread([this, &path] {
                if (!m_pool->HoldsDocument(path)) {
                    SendNotLoaded(m_lastLoadFailure);
                    m_shownFileFailureTold = true;
                }
            });
        if (!quiet)
            ShowMessage(error.what(), QMessageBox::Critical);
    }
    return 0;
}

int CPlenvorSuite2App::RunJobsReplacingThePool(std::list<std::pair<std::function<void()>, std::string>> jobs)
{
    // The pages let go of thousands of rows about as slowly as they take them: the documents are
    // dropped once the dialog tells the user what runs, before the first file is read.
    if (jobs.empty()) {
        m_pool->CloseAllDocuments(true);
        return ZEVO::Graphics::IDOK;
    }
    // Freeing what was read of a study of thousands takes a second: the pool and the pages let go
    // of the documents at once, and the documents are freed a slice a call, the dialog answering
    // between two.
    std::function<void()>& first = jobs.front().first;
    first = [this, load = std::move(first)] {
        std::optional<CLeavingDocuments> leaving;
        std::exception_ptr failure;
        try {
            RunOnGuiThreadUnderTheDialog([this, &leaving] {
                leaving.emplace(ZEVO::PluginSystem::CDocumentPool::Entries(m_pool->begin(), m_pool->end()));
                m_pool->CloseAllDocuments(true);
            });
        } catch (...) {
            failure = std::current_exception();
        }
        // Never on this thread: a document is freed where it was used.
        if (leaving)
            leaving->FreeAll([this](const std::function<void()>& slice) { RunOnGuiThread(slice); });
        if (failure)
            std::rethrow_exception(failure);
        load();
    };
    return RunJobs(LoadingTitle, std::move(jobs));
}

void CPlenvorSuite2App::RunOnGuiThreadUnderTheDialog(const std::function<void()>& call)
{
    RunOnGuiThread([&call] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            dialog->repaint();
        call();
    });
}

void CPlenvorSuite2App::LoadFolder(std::string folder, bool recurse)
{
    const CWaitCursor wait;
    // A folder that cannot be listed throws before anything loaded is dropped.
    std::vector<std::string> files;
    CollectFiles(folder, recurse, files, [this](const std::string& text) { Log(WARNING, text); });
    std::list<std::pair<std::function<void()>, std::string>> jobs;
    for (const std::string& file : files)
        jobs.emplace_back([this, file] { LoadFile(file, false, true); }, file);
    m_options.LastDataFolder = folder;
    SendNullData("StartOfParsingInputFiles");
    if (RunJobsReplacingThePool(std::move(jobs)) == ZEVO::Graphics::IDCANCEL)
        m_pool->CloseAllDocuments(true);
    SendNullData("EndOfParsingInputFiles");
}

std::string CPlenvorSuite2App::BuildFileFilter() const
{
    std::list<std::string> extensions;
    std::list<std::string> formats;
    m_kernel->GetInputFileManager()->GetFileExtensions(extensions);
    m_kernel->GetInputFileManager()->GetFormatNames(formats);
    std::string first;
    std::string others;
    auto extension = extensions.begin();
    for (auto format = formats.begin(); format != formats.end() && extension != extensions.end();
         ++format, ++extension) {
        const std::string entry =
            *format + " Files (*." + *extension + ")|*." + *extension + "|";
        if (*format == m_options.LastFormatName && first.empty())
            first = entry;
        else
            others += entry;
    }
    return first + others + "All Files (*.*)|*.*||";
}

void CPlenvorSuite2App::OnOpenEcg()
{
    std::list<std::string> formats;
    m_kernel->GetInputFileManager()->GetFormatNames(formats);
    if (formats.empty()) {
        ShowMessage("No input plugins loaded. No file can be opened.", QMessageBox::Critical);
        return;
    }
    ZEVO::Graphics::CFileBrowser browser(true, nullptr, nullptr,
                                         ZEVO::Graphics::CFileBrowser::DefaultFlags,
                                         BuildFileFilter().c_str(), m_options.LastDataFolder,
                                         m_mainFrame.get());
    if (browser.DoModal() != ZEVO::Graphics::IDOK)
        return;
    m_options.LastDataFolder = browser.directory().string();
    std::vector<std::string> files;
    for (const auto& path : browser)
        files.push_back(path.string());
    if (files.empty()) {
        m_pool->CloseAllDocuments(true);
        return;
    }
    const bool quiet = files.size() > 1;
    std::list<std::pair<std::function<void()>, std::string>> jobs;
    for (const std::string& file : files)
        jobs.emplace_back([this, file, quiet] { LoadFile(file, false, quiet); }, file);
    {
        const CWaitCursor wait;
        SendNullData("StartOfParsingInputFiles");
        if (RunJobsReplacingThePool(std::move(jobs)) == ZEVO::Graphics::IDCANCEL)
            m_pool->CloseAllDocuments(true);
        SendNullData("EndOfParsingInputFiles");
    }
    SelectFirstRecording(files.front(), true);
}

void CPlenvorSuite2App::SelectFirstRecording(const std::string& path, bool rememberFormat)
{
    if (m_pool->GetDocumentCount(false) == 0)
        return;
    // Only a file that opened is selected; one that failed is not read again.
    if (!m_pool->HoldsDocument(path))
        return;
    const auto select = [this, &path] {
        // The ECGs are read only when the document does not hold them all yet.
        ZEVO::CECGDocument* document = m_pool->GetLoadedDocument(path, false);
        if (document->m_expectedECGs != 0 && document->size() == document->m_expectedECGs) {
            ZEVO::Framework::CTimeSessionItem item;
            item.m_pDocument = document;
            item.m_pSeries = document->front().get();
            item.m_iSeriesIndex = 0;
            SendData("OnSelectTimeSession", item);
        }
    };
    try {
        ZEVO::CECGDocument* document = m_pool->GetDocument(path, true);
        if (rememberFormat)
            m_options.LastFormatName = document->m_formatName;
        PublishSettings();
        // The pages take a while over a long recording as they first show it (a day's beats are
        // walked for their marks and counted for the summary), and its ECGs, when they are not read
        // yet, take seconds: the progress dialog says what runs meanwhile.
        std::error_code unknown;
        const std::uintmax_t bytes = fs::file_size(path, unknown);
        if (unknown || bytes < LargeRecordingFileBytes) {
            select();
            return;
        }
        std::exception_ptr failure;
        RunJobs(LoadingTitle, {{[this, &select, &failure, &path] {
                                    PrepareShownAnnotations(path);
                                    try {
                                        RunOnGuiThreadUnderTheDialog([&select, &failure] {
                                            try {
                                                select();
                                            } catch (...) {
                                                failure = std::current_exception();
                                            }
                                        });
                                    } catch (...) {
                                        ZEVO::Graphics::AnnotationSelection::DropPrepared();
                                        throw;
                                    }
                                    ZEVO::Graphics::AnnotationSelection::DropPrepared();
                                },
                                path}});
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        Log(WARNING, error.what());
        // The pages may still show what the file held before: they say why it is not shown.
        SendNotLoaded({path, error.what()});
    }
}

void CPlenvorSuite2App::PrepareShownAnnotations(const std::string& path)
{
    try {
        std::shared_ptr<const ZEVO::CECGAnnotationSet> set;
        std::vector<std::pair<ZEVO::Graphics::CAnnModeOptions, std::size_t>> modes;
        RunOnGuiThread([this, &path, &set, &modes] {
            if (!m_pool->HoldsDocument(path))
                return;
            // Only a recording whose ECGs are read: the selection reads the others itself.
            const ZEVO::CECGDocument* document = m_pool->GetDocument(path, false);
            if (document->m_expectedECGs == 0 || document->size() != document->m_expectedECGs || !document->front())
                return;
            const auto& sets = document->front()->m_annotationSets;
            if (sets.empty() || !sets.front())
                return;
            set = sets.front();
            modes = ZEVO::Graphics::CExternalView::AnnotationModesOfViews();
        });
        // The set stays as it is: the window's thread waits in the dialog, which runs this job alone.
        for (const auto& [mode, views] : modes)
            ZEVO::Graphics::AnnotationSelection::Prepare(mode, *set, views);
    } catch (const std::exception& error) {
        // The views walk the annotations themselves.
        ZEVO::Graphics::AnnotationSelection::DropPrepared();
        Log(WARNING, std::string("Cannot prepare the annotations shown: ") + error.what());
    }
}

void CPlenvorSuite2App::SendNotLoaded(const ZEVO::Framework::CLoadFailureItem& failure)
{
    try {
        SendData("OnSelectNotLoaded", failure);
    } catch (const std::exception& error) {
        Log(WARNING, std::string("Cannot send that the selection is not loaded: ") + error.what());
    }
}

void CPlenvorSuite2App::OnOpenStudy()
{
    std::list<std::string> formats;
    m_kernel->GetInputFileManager()->GetFormatNames(formats);
    if (formats.empty()) {
        ShowMessage("No input plugins loaded. Cannot open any file.", QMessageBox::Critical);
        return;
    }
    const std::string start =
        m_options.LastDataFolder.empty() ? ProgramFolder() : m_options.LastDataFolder;
    ZEVO::Graphics::CDirectoryBrowser browser;
    if (!browser.ShowWindow(QString::fromStdString(start).toStdWString(), true))
        return;
    const std::string folder = browser.GetSelectedPath();
    try {
        LoadFolder(folder, browser.GetRecurse());
    } catch (const fs::filesystem_error&) {
        ShowMessage("File or folder " + folder + " not found!", QMessageBox::Warning);
    }
}

bool CPlenvorSuite2App::ParseCommandLine(const std::vector<std::string>& arguments)
{
    const CBusyScope busy(m_busyDepth);
    std::string error;
    const std::optional<Suite::CCommandLine> parsed = Suite::ParseCommandLineArguments(arguments, error);
    if (!parsed || parsed->help) {
        AnswerOwnLine(parsed.has_value(), error);
        return false;
    }
    const Suite::CCommandLine& line = *parsed;
    if (line.clean) {
        CleanConfiguration();
        return false;
    }

    if (!line.inputs.empty()) {
        // Without -k what is loaded goes with the first input: under its progress dialog.
        bool emptyFirst = !line.keep;
        bool plainFile = false;
        const std::string& first = line.inputs.front();
        // The pages may show the document of the first file: an open of it that fails tells them.
        const bool firstHeld = m_pool->HoldsDocument(first);
        m_lastLoadFailure = {};
        m_shownFileOpenedAgain = firstHeld ? first : std::string();
        m_shownFileFailureTold = false;
        for (const std::string& input : line.inputs) {
            if (m_bEnding)
                break;
            // The folder the state file records is the one this input was loaded from, so its
            // check at load time sees the files the state was taken from.
            std::string studyFolder;
            try {
                if (fs::is_directory(input)) {
                    emptyFirst = false;
                    LoadFolder(input, line.recurse);
                } else {
                    studyFolder = fs::absolute(input).parent_path().lexically_normal().string();
                    // A day-long recording takes seconds to read: it loads behind the progress dialog.
                    std::list<std::pair<std::function<void()>, std::string>> job{
                        {[this, input] { LoadFile(input, true, false); }, input}};
                    const int answer = std::exchange(emptyFirst, false) ? RunJobsReplacingThePool(std::move(job))
                                                                        : RunJobs(LoadingTitle, std::move(job));
                    if (answer == ZEVO::Graphics::IDCANCEL) {
                        m_pool->CloseAllDocuments(true);
                        continue;
                    }
                    plainFile = true;
                }
            } catch (const fs::filesystem_error&) {
                if (std::exchange(emptyFirst, false))
                    m_pool->CloseAllDocuments(true);
                ShowMessage("File or folder " + input + " not found!", QMessageBox::Warning);
                continue;
            }
            if (line.score && m_bus.IsModuleRegistered("QualificationPage"))
                SendNullData("ExecuteJob", "QualificationPage");
            if (line.validation && m_bus.IsModuleRegistered("ValidationPage"))
                SendNullData("ExecuteJob", "ValidationPage");
            // A command line may run without anyone to see the box: the failure goes to the
            // standard error stream as well.
            std::string failure;
            if (line.statefile && !SaveStateToFile(line.statefile->c_str(), studyFolder, &failure))
                std::cerr << failure << std::endl;
        }
        if (emptyFirst)
            m_pool->CloseAllDocuments(true);
        m_shownFileOpenedAgain.clear();
        if (plainFile) {
            // A file whose document went as it was opened again (made unreadable, say) is not
            // shown any more: the pages and the caption say why, as for a selection that fails.
            if (firstHeld && !m_pool->HoldsDocument(first) && m_lastLoadFailure.m_path == first) {
                if (!m_shownFileFailureTold)
                    SendNotLoaded(m_lastLoadFailure);
            } else {
                SelectFirstRecording(first, false);
            }
        }
    }
    if (line.expandTree)
        SendData("ExpandTree", *line.expandTree);
    return true;
}
