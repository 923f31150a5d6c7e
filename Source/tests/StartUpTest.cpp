#include "Source/tests/ShellTest.h"

#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Source/CMainFrame.h"
#include "core/FileSystem.h"
#include "core/TempFiles.h"
#include "core/tests/FreshProcess.h"
#include "core/tests/PlatformTestSupport.h"
#include "graphics/tests/DialogTestSupport.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGDocument.h"
#include "lib-mostrel/CTimeSessionItem.h"
#include "lib-mostrel/tests/FrameTestSupport.h"
#include "tools/ecgdump/tests/ShownDump.h"
#include "tools/ecgsynth/AecgSynthesizer.h"
#include "tools/ecgsynth/tests/Rewritings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace fs = std::filesystem;
using ZEVO::PluginSystem::CDocumentPool;

TEST_F(ShellTest, StartUpWiresBusPluginsAndWindow)
{
    ZEVO::Framework::CCommunicationManager& bus = TestApp().GetBus();
    EXPECT_TRUE(bus.IsModuleRegistered("CPlenvorSuite2App"));
    EXPECT_TRUE(bus.IsModuleRegistered("MainFrame"));
    EXPECT_TRUE(bus.IsModuleRegistered("DataFilter"));
    EXPECT_EQ(bus.GetProperty<CDocumentPool*>("DocumentPool"), Pool());
    EXPECT_EQ(bus.GetProperty<ZEVO::PluginSystem::CKernel*>("Kernel"),
              ZEVO::PluginSystem::CKernel::Instance());
    const std::string folder = bus.GetProperty<std::string>("ConfigurationPath");
    EXPECT_EQ(fs::path(folder).parent_path().filename(), "Vireltra");
    EXPECT_EQ(fs::path(TestApp().GetOptionsFile()).filename(), "Vireltra.txt");

    // The input plugins of the build came from the Plugins folder beside the program.
    std::list<std::string> formats;
    ZEVO::PluginSystem::CKernel::Instance()->GetInputFileManager()->GetFormatNames(formats);
    EXPECT_GE(formats.size(), 2u);

    CMainFrame* frame = TestApp().GetMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->windowTitle().startsWith("Vireltra v.2.0.0.0"));
    EXPECT_TRUE(frame->GetCommandAction(CPlenvorSuite2App::OpenEcgId)->isEnabled());
    EXPECT_EQ(frame->GetCommandAction(CPlenvorSuite2App::OpenEcgId)->toolTip(), "Open ECG");
    EXPECT_TRUE(frame->GetCommandAction(CPlenvorSuite2App::CodeSystemsId)->isEnabled());
    EXPECT_TRUE(frame->GetCommandAction(CPlenvorSuite2App::VocabulariesId)->isEnabled());
}

TEST_F(ShellTest, FileOnTheCommandLineOpensAndItsFirstRecordingIsSelected)
{
    ASSERT_TRUE(TestApp().ParseCommandLine({Sample}));
    EXPECT_EQ(PoolPaths(), std::vector<std::string>{Sample});
    EXPECT_EQ(TestApp().m_jobsRun, 1) << "read behind the progress dialog";
    ZEVO::CECGDocument* document = Pool()->GetDocument(Sample, false);
    EXPECT_EQ(document->size(), document->m_expectedECGs);
    EXPECT_EQ(Sent(), std::vector<std::string>{"CPlenvorSuite2App,OnSelectTimeSession"});
    const auto item = boost::any_cast<ZEVO::Framework::CTimeSessionItem>(m_recorder.m_lastPayload);
    EXPECT_EQ(item.m_pDocument, document);
    EXPECT_EQ(item.m_pSeries, document->front().get());
    // The window, which follows the selection, names the file.
    EXPECT_TRUE(TestApp().GetMainFrame()->windowTitle().endsWith(QString::fromStdString(Sample)));
}

TEST_F(ShellTest, KeepAddsToWhatIsLoadedAndWithoutItTheLoadReplacesIt)
{
    ASSERT_TRUE(TestApp().ParseCommandLine({Sample}));
    ASSERT_TRUE(TestApp().ParseCommandLine({"--keep", OtherSample}));
    std::vector<std::string> expected{Sample, OtherSample};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(PoolPaths(), expected);
    ASSERT_TRUE(TestApp().ParseCommandLine({OtherSample}));
    EXPECT_EQ(PoolPaths(), std::vector<std::string>{OtherSample});
}

TEST_F(ShellTest, FolderLoadsItsFilesWithStartAndEndAndRecursesOnlyWhenAsked)
{
    ZEVO::Core::CTempFolder study;
    MakeStudy(study.Path());
    ASSERT_TRUE(TestApp().ParseCommandLine({study.Path()}));
    std::vector<std::string> expected{study.File("a.xml"), study.File("b.xml")};
    EXPECT_EQ(PoolPaths(), expected);
    // One job per file, the unreadable one included; it is only logged.
    EXPECT_EQ(TestApp().m_jobsRun, 3);
    EXPECT_TRUE(TestApp().m_messages.empty());
    EXPECT_EQ(Sent(), (std::vector<std::string>{"CPlenvorSuite2App,StartOfParsingInputFiles",
                                                "CPlenvorSuite2App,EndOfParsingInputFiles"}));
    EXPECT_EQ(TestApp().GetOptions().LastDataFolder, study.Path());

    ASSERT_TRUE(TestApp().ParseCommandLine({"-r", study.Path()}));
    expected.push_back(study.File("deeper/c.xml"));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(PoolPaths(), expected);
}

TEST_F(ShellTest, FileThenFolderLeavesOnlyTheFolderAndSelectsNothing)
{
    ZEVO::Core::CTempFolder study;
    fs::copy_file(OtherSample, study.File("b.xml"));
    ASSERT_TRUE(TestApp().ParseCommandLine({Sample, study.Path()}));
    EXPECT_EQ(PoolPaths(), std::vector<std::string>{study.File("b.xml")});
    const std::vector<std::string> sent = Sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "CPlenvorSuite2App,OnSelectTimeSession"), 0);
}

TEST_F(ShellTest, InputThatCannotBeOpenedShowsItsErrorAndTheOthersStillOpen)
{
    const std::string missing = "/no/such/recording.xml";
    ASSERT_TRUE(TestApp().ParseCommandLine({missing, Sample}));
    EXPECT_EQ(PoolPaths(), std::vector<std::string>{Sample});
    ASSERT_EQ(TestApp().m_messages.size(), 1u);
    EXPECT_EQ(TestApp().m_messages[0], "Path '" + missing + "' does not exist.");
    // The first input did not open, so nothing is selected.
    EXPECT_TRUE(Sent().empty());
}

// Two starts at once: the later start's command line comes while the first start's load runs. It
// is acted on after that load (and its state file), and then replaces what was loaded unless it
// keeps it.
TEST_F(ShellTest, ALaterStartThatComesDuringALoadIsActedOnAfterIt)
{
    ZEVO::Core::CTempFolder study;
    fs::create_directory(study.File("folder"));
    const std::string first = study.File("folder/a.xml");
    const std::string later = study.File("b.xml");
    fs::copy_file(Sample, first);
    fs::copy_file(OtherSample, later);
    const std::string firstState = study.File("first.ssf");
    const std::string laterState = study.File("later.ssf");
    struct Case
    {
        const char* name;
        std::vector<std::string> firstLine;
        std::vector<std::string> laterLine;
        std::vector<std::string> loaded;
        bool writesStates = false;
    };
    const std::vector<Case> cases = {
        {"two files, each with its state file", {first, "-f", firstState}, {"-f", laterState, later}, {later}, true},
        {"a folder, then a file", {study.File("folder")}, {later}, {later}},
        {"the later start keeps what is loaded", {first}, {"-k", later}, {later, first}},
    };
    const auto readState = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pool()->CloseAllDocuments(true);
        fs::remove(firstState);
        fs::remove(laterState);
        std::vector<std::string> laterArguments{"QuorvaneSuite"};
        laterArguments.insert(laterArguments.end(), c.laterLine.begin(), c.laterLine.end());
        TestApp().m_whileJobsRun = [&] { TestApp().OnSecondInstance(laterArguments, study.Path()); };
        ASSERT_TRUE(TestApp().ParseCommandLine(c.firstLine));
        EXPECT_EQ(PoolPaths(), std::vector<std::string>{first}) << "the later start acted during the load";

        // The event loop acts on the later start; the limit only ends a wait that would not end.
        for (int i = 0; i < 100 && PoolPaths() != c.loaded; ++i) {
            QEventLoop wait;
            QTimer::singleShot(50, &wait, &QEventLoop::quit);
            wait.exec();
        }
        EXPECT_EQ(PoolPaths(), c.loaded);
        if (!c.writesStates)
            continue;
        // Each state file holds what its own start loaded.
        const std::string firstText = readState(firstState);
        EXPECT_NE(firstText.find(first), std::string::npos);
        EXPECT_EQ(firstText.find(later), std::string::npos);
        const std::string laterText = readState(laterState);
        EXPECT_EQ(laterText.find(first), std::string::npos);
        EXPECT_NE(laterText.find(later), std::string::npos);
    }
}

TEST_F(ShellTest, ExpandTreeAloneSendsOnlyTheLevel)
{
    ASSERT_TRUE(TestApp().ParseCommandLine({"-e", "2"}));
    EXPECT_EQ(Sent(), std::vector<std::string>{"CPlenvorSuite2App,ExpandTree"});
    EXPECT_EQ(boost::any_cast<int>(m_recorder.m_lastPayload), 2);
    EXPECT_TRUE(PoolPaths().empty());
}

TEST_F(ShellTest, HelpAndParseErrorsEndTheProgram)
{
    EXPECT_TRUE(TestApp().ParseCommandLine({}));
    EXPECT_FALSE(TestApp().HadCommandLineError());
    EXPECT_FALSE(TestApp().ParseCommandLine({"--help"}));
    EXPECT_FALSE(TestApp().HadCommandLineError());
    EXPECT_FALSE(TestApp().ParseCommandLine({"--ExpandTree", "deep"}));
    EXPECT_TRUE(TestApp().HadCommandLineError());
}

TEST_F(ShellTest, FilterListsEveryFormatWithTheLastOpenedFirst)
{
    std::list<std::string> formats;
    std::list<std::string> extensions;
    auto* files = ZEVO::PluginSystem::CKernel::Instance()->GetInputFileManager();
    files->GetFormatNames(formats);
    files->GetFileExtensions(extensions);
    ASSERT_GE(formats.size(), 2u);
    TestApp().GetOptions().LastFormatName = formats.back();
    const std::string filter = TestApp().BuildFileFilter();
    const std::string last =
        formats.back() + " Files (*." + extensions.back() + ")|*." + extensions.back() + "|";
    const std::string first =
        formats.front() + " Files (*." + extensions.front() + ")|*." + extensions.front() + "|";
    EXPECT_EQ(filter.rfind(last + first, 0), 0u) << filter;
    EXPECT_EQ(filter.substr(filter.size() - 21), "All Files (*.*)|*.*||");
}

TEST_F(ShellTest, ShutDownRecordsTheLoadedPluginsAndSavesTheOptions)
{
    // The application ends here: the tests after it would find it shut down.
    if (!ZEVO::Testing::InFreshProcess())
        return;
    TestApp().GetOptions().SpecificPlugins["/gone/Old.so"] = false;
    TestApp().ExitInstance();
    Suite::Options::CSuiteOptions saved;
    saved.Load(TestApp().GetOptionsFile());
    std::list<std::string> plugins;
    ZEVO::PluginSystem::CKernel::Instance()->GetPluginNames(plugins);
    ASSERT_FALSE(plugins.empty());
    for (const std::string& plugin : plugins)
        EXPECT_TRUE(saved.SpecificPlugins.at(plugin)) << plugin;
    EXPECT_FALSE(saved.SpecificPlugins.at("/gone/Old.so"));
    EXPECT_EQ(TestApp().GetMainFrame(), nullptr);
}

namespace {

// While it exists, this process may write files of at most bytes, as on a full disk: a write past
// the bound fails (EFBIG) instead of raising SIGXFSZ.
class FileSizeBound
{
public:
    explicit FileSizeBound(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldAction = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit bound{bytes, m_old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &bound);
    }
    ~FileSizeBound()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldAction);
    }
    FileSizeBound(const FileSizeBound&) = delete;
    FileSizeBound& operator=(const FileSizeBound&) = delete;

private:
    rlimit m_old{};
    void (*m_oldAction)(int) = SIG_DFL;
};

} // namespace

// The configuration folder on a full disk: the end warns, naming the options file, and goes on as
// any end does; the old options stay as they were and no temporary file is left beside them.
TEST_F(ShellTest, ShutDownOnAFullDiskWarnsAndKeepsTheOldOptions)
{
    // The application ends here: the tests after it would find it shut down.
    if (!ZEVO::Testing::InFreshProcess())
        return;
    const std::string path = TestApp().GetOptionsFile();
    TestApp().GetOptions().Save(path);
    const std::string old = ZEVO::Core::ReadRegularFile(path);
    ZEVO::Framework::Testing::CCollectingLogHandler log;
    TestApp().GetBus().GetLogger()->AddHandler(&log);
    TestApp().GetOptions().LastUrl = "http://example.org/not/written.xml";
    {
        const FileSizeBound full(16);
        EXPECT_NO_THROW(TestApp().ExitInstance());
    }
    TestApp().GetBus().GetLogger()->RemoveHandler(&log);
    const std::string warning = "Cannot save configuration file " + path + ": Error in serialization: ";
    EXPECT_EQ(std::count_if(log.m_messages.begin(), log.m_messages.end(),
                            [&](const std::string& message) { return message.rfind(warning, 0) == 0; }),
              1)
        << ::testing::PrintToString(log.m_messages);
    EXPECT_EQ(ZEVO::Core::ReadRegularFile(path), old);
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(path).parent_path()))
        EXPECT_EQ(entry.path().filename().string().rfind("Vireltra.txt.", 0), std::string::npos) << entry.path();
}

namespace {

// The samples of every lead of every ECG a document holds.
std::vector<std::vector<short>> SamplesOfDocument(const ZEVO::CECGDocument& document)
{
    std::vector<std::vector<short>> samples;
    for (const auto& ecg : document)
        for (const auto& lead : *ecg)
            samples.push_back(lead ? lead->m_samples : std::vector<short>());
    return samples;
}

} // namespace

// A file whose document was refused, as another recording took its name after the document was
// unloaded, is read as it is now when the user opens it again on any road that keeps what is
// loaded: a command line with -k, its load behind the progress dialog, a later start that hands
// the path over. Nothing is said, and the document of the path holds the new recording.
TEST_F(ShellTest, OpeningAgainAFileWhoseDocumentWasRefusedReadsItAsItIsNow)
{
    const std::vector<std::vector<short>> now = SamplesOfDocument(*Pool()->GetLoadedDocument(OtherSample, false));
    Pool()->CloseAllDocuments(false);
    ASSERT_FALSE(now.empty());
    struct Road
    {
        const char* name;
        bool behindTheDialog;
        bool laterStart;
    };
    const Road roads[] = {
        {"-k on the command line", false, false},
        {"-k on the command line, read behind the progress dialog", true, false},
        {"a later start that hands the path over with -k", false, true},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        ZEVO::Core::CTempFolder study;
        const std::string path = study.File("a.xml");
        fs::copy_file(Sample, path);
        ASSERT_TRUE(TestApp().ParseCommandLine({path}));
        ZEVO::CECGDocument* refused = Pool()->GetDocument(path, false);
        // The pages hear of the unloading and let go of the ECGs.
        Pool()->UnloadOldest({}, true);
        fs::copy_file(OtherSample, study.File("b.xml"));
        fs::rename(study.File("b.xml"), path);
        EXPECT_THROW(Pool()->GetLoadedDocument(path, false), std::runtime_error);
        ASSERT_TRUE(refused->empty());

        TestApp().m_messages.clear();
        TestApp().m_realJobs = road.behindTheDialog;
        if (road.laterStart) {
            TestApp().OnSecondInstance({"QuorvaneSuite", "-k", path}, study.Path());
            for (int i = 0; i < 100 && Pool()->GetDocument(path, false) == refused; ++i) {
                QEventLoop wait;
                QTimer::singleShot(50, &wait, &QEventLoop::quit);
                wait.exec();
            }
        } else {
            ASSERT_TRUE(TestApp().ParseCommandLine({"-k", path}));
        }
        TestApp().m_realJobs = false;
        EXPECT_TRUE(TestApp().m_messages.empty()) << TestApp().m_messages.front();
        EXPECT_EQ(PoolPaths(), std::vector<std::string>{path});
        ZEVO::CECGDocument* document = Pool()->GetDocument(path, false);
        EXPECT_EQ(document->size(), document->m_expectedECGs) << "loaded";
        EXPECT_EQ(SamplesOfDocument(*document), now);
        if (road.laterStart)
            SaveScreenshot(TestApp().GetMainFrame(), "recording_opened_again_after_its_refusal");
        Pool()->CloseAllDocuments(true);
    }
}

// Opening one file of a study again, where it changed, tells the pages of that file alone: the
// pool's other documents are not announced anew, so a study of thousands is not regrouped for one
// file, on the command line's own road and behind the progress dialog.
TEST_F(ShellTest, OpeningAgainOneChangedFileOfAStudyAnnouncesThatFileAlone)
{
    for (const bool behindTheDialog : {false, true}) {
        SCOPED_TRACE(behindTheDialog ? "behind the progress dialog" : "on the command line's road");
        ZEVO::Core::CTempFolder study;
        const std::string changed = study.File("a.xml");
        for (const char* name : {"a.xml", "b.xml", "c.xml"})
            fs::copy_file(Sample, study.File(name));
        ASSERT_TRUE(TestApp().ParseCommandLine({study.Path()}));
        ASSERT_EQ(PoolPaths().size(), 3u);
        ZEVO::CECGDocument* before = Pool()->GetDocument(changed, false);
        fs::copy_file(OtherSample, study.File("new.xml"));
        fs::rename(study.File("new.xml"), changed);

        std::vector<std::string> heard;
        const auto hear = [&heard](const char* what) {
            return [&heard, what](const std::string& path, auto&&...) {
                heard.push_back(std::string(what) + " " + fs::path(path).filename().string());
            };
        };
        boost::signals2::scoped_connection cleared =
            Pool()->PoolCleared.connect([&heard] { heard.push_back("cleared"); });
        boost::signals2::scoped_connection added = Pool()->FileAdded.connect(hear("added"));
        boost::signals2::scoped_connection opened = Pool()->DocumentOpened.connect(hear("opened"));
        boost::signals2::scoped_connection forgotten = Pool()->DocumentForgotten.connect(hear("forgotten"));
        // The old document goes once the pages were told, and the new one may take its address.
        ZEVO::CECGDocument* gone = nullptr;
        boost::signals2::scoped_connection forgottenDocument = Pool()->DocumentForgotten.connect(
            [&gone](const std::string&, ZEVO::CECGDocument* document) { gone = document; });
        TestApp().m_realJobs = behindTheDialog;
        ASSERT_TRUE(TestApp().ParseCommandLine({"-k", changed}));
        TestApp().m_realJobs = false;
        // The open and its selection announce the file as any open does, and nothing else.
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.front(), "forgotten a.xml");
        for (const std::string& announced : heard)
            EXPECT_TRUE(announced == "added a.xml" || announced == "opened a.xml" || &announced == &heard.front())
                << announced;
        EXPECT_NE(std::find(heard.begin(), heard.end(), "opened a.xml"), heard.end());
        EXPECT_EQ(PoolPaths().size(), 3u);
        EXPECT_EQ(gone, before);
        EXPECT_NE(Pool()->GetDocument(changed, false), nullptr);
        Pool()->CloseAllDocuments(true);
    }
}

// A recording open in the window, rewritten by another tool with the same samples and other
// annotations, median beats, interpretation or demographics under the same subject, then opened
// again from a later start with -k: the pool then shows what a fresh read of the file shows, in
// everything a page shows, whether the window held the recording loaded or its header only.
TEST_F(ShellTest, ALaterStartOpeningARewrittenFileShowsItAsItIsNow)
{
    ZEVO::Core::CTempFolder study;
    const std::string path = study.File("a.xml");
    const auto moveOver = [&path](const std::string& content) {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        std::ofstream(path + ".new", std::ios::binary) << content;
        fs::rename(path + ".new", path);
    };
    for (const ZEVO::Tools::Tests::Rewriting& rewriting : ZEVO::Tools::Tests::RewritingsOf({})) {
        for (const bool loadedBefore : {true, false}) {
            SCOPED_TRACE(std::string(rewriting.name) + (loadedBefore ? ", loaded before" : ", header only before"));
            moveOver(rewriting.before);
            ASSERT_TRUE(TestApp().ParseCommandLine({loadedBefore ? path : study.Path()}));
            ASSERT_EQ(PoolPaths(), std::vector<std::string>{path});
            moveOver(rewriting.after);
            const std::string fresh = ZEVO::Tools::Tests::FreshShownDump(path, true);

            TestApp().m_messages.clear();
            TestApp().m_jobTitles.clear();
            TestApp().m_realJobs = true;
            TestApp().OnSecondInstance({"QuorvaneSuite", "-k", path}, study.Path());
            for (int i = 0; i < 500 && TestApp().m_jobTitles.empty(); ++i) {
                QEventLoop wait;
                QTimer::singleShot(20, &wait, &QEventLoop::quit);
                wait.exec();
            }
            TestApp().m_realJobs = false;
            ASSERT_FALSE(TestApp().m_jobTitles.empty()) << "the later start was acted on";
            EXPECT_TRUE(TestApp().m_messages.empty()) << TestApp().m_messages.front();
            EXPECT_EQ(PoolPaths(), std::vector<std::string>{path});
            EXPECT_EQ(ZEVO::Tools::Tests::DifferenceOf(ZEVO::Tools::Tests::ShownDump(*Pool()->GetLoadedDocument(path, false)), fresh),
                      "");
            Pool()->CloseAllDocuments(true);
        }
    }
}

// A recording of a study opened again with -k, as the program runs it (behind the progress dialog,
// on the command line and from a later start): the file is read no more than a first open reads it,
// and all of it by the dialog's worker, whatever the study held for it (its header, or the
// recording loaded) and however the file changed (untouched, touched, replaced by another recording
// of the same subject and times). The pool then holds one document of the path, loaded with the
// file's ECGs as they are now.
TEST_F(ShellTest, OpeningAgainAFileOfAStudyReadsItOnceOnTheWorker)
{
    ZEVO::Core::CTempFolder study;
    const std::string path = study.File("a.xml");
    ZEVO::Tools::SynthOptions options;
    options.seconds = 120;
    const auto write = [&path](const ZEVO::Tools::SynthOptions& written) {
        std::ofstream out(path + ".new", std::ios::binary);
        ZEVO::Tools::WriteSyntheticAecg(written, out);
        out.close();
        fs::rename(path + ".new", path);
    };
    ZEVO::Tools::SynthOptions replacement = options;
    replacement.heartRate = 60;
    replacement.seed = options.seed + 1;
    write(replacement);
    const std::vector<std::vector<short>> replaced = SamplesOfDocument(*Pool()->GetLoadedDocument(path, false));
    Pool()->CloseAllDocuments(true);
    write(options);
    const auto bytes = static_cast<unsigned long long>(fs::file_size(path));

    // What a first open reads, selection and pages included.
    TestApp().m_realJobs = true;
    unsigned long long before = ZEVO::Testing::BytesReadByThisProcess();
    ASSERT_GT(before, 0u) << "the system counts no reads";
    ASSERT_TRUE(TestApp().ParseCommandLine({path}));
    const unsigned long long firstOpen = ZEVO::Testing::BytesReadByThisProcess() - before;
    ASSERT_GE(firstOpen, bytes);
    const std::vector<std::vector<short>> first = SamplesOfDocument(*Pool()->GetDocument(path, false));
    TestApp().m_realJobs = false;
    Pool()->CloseAllDocuments(true);

    enum class Change { Untouched, Touched, Replaced };
    struct Case
    {
        const char* name;
        bool loadedBefore;
        Change change;
    };
    const Case cases[] = {
        {"header only, untouched", false, Change::Untouched},
        {"header only, touched", false, Change::Touched},
        {"header only, replaced", false, Change::Replaced},
        {"loaded, untouched", true, Change::Untouched},
        {"loaded, touched", true, Change::Touched},
        {"loaded, replaced", true, Change::Replaced},
    };
    for (const bool laterStart : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (laterStart ? ", a later start" : ", -k on the command line"));
            write(options);
            if (c.loadedBefore)
                ASSERT_TRUE(TestApp().ParseCommandLine({path}));
            else
                ASSERT_TRUE(TestApp().ParseCommandLine({study.Path()}));
            ASSERT_EQ(PoolPaths(), std::vector<std::string>{path});
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            if (c.change == Change::Touched)
                fs::last_write_time(path, fs::file_time_type::clock::now());
            else if (c.change == Change::Replaced)
                write(replacement);

            TestApp().m_messages.clear();
            TestApp().m_jobTitles.clear();
            TestApp().m_realJobs = true;
            before = ZEVO::Testing::BytesReadByThisProcess();
            const unsigned long long beforeOnThisThread = ZEVO::Testing::BytesReadByThisThread();
            if (laterStart) {
                TestApp().OnSecondInstance({"QuorvaneSuite", "-k", path}, study.Path());
                for (int i = 0; i < 200 && TestApp().m_jobTitles.empty(); ++i) {
                    QEventLoop wait;
                    QTimer::singleShot(20, &wait, &QEventLoop::quit);
                    wait.exec();
                }
            } else {
                ASSERT_TRUE(TestApp().ParseCommandLine({"-k", path}));
            }
            const unsigned long long read = ZEVO::Testing::BytesReadByThisProcess() - before;
            const unsigned long long readOnThisThread = ZEVO::Testing::BytesReadByThisThread() - beforeOnThisThread;
            TestApp().m_realJobs = false;

            EXPECT_FALSE(TestApp().m_jobTitles.empty()) << "behind the progress dialog";
            EXPECT_TRUE(TestApp().m_messages.empty()) << TestApp().m_messages.front();
            EXPECT_LE(read, firstOpen + bytes / 20)
                << "a first open reads " << firstOpen << " bytes of a file of " << bytes;
            EXPECT_LT(readOnThisThread, bytes / 20) << "read by the window's thread";
            EXPECT_EQ(PoolPaths(), std::vector<std::string>{path});
            const ZEVO::CECGDocument* document = Pool()->GetDocument(path, false);
            EXPECT_EQ(document->size(), document->m_expectedECGs) << "loaded";
            EXPECT_EQ(SamplesOfDocument(*document), c.change == Change::Replaced ? replaced : first);
            EXPECT_EQ(Pool()->GetMemoryUsage(), document->GetMemorySize()) << "one copy";
            if (laterStart && !c.loadedBefore && c.change == Change::Replaced)
                SaveScreenshot(TestApp().GetMainFrame(), "study_recording_replaced_and_opened_again");
            Pool()->CloseAllDocuments(true);
        }
    }
}
