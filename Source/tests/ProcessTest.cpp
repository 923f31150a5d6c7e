// The program as a user starts it: separate processes with a private configuration.
#include "Lib-PluginSystem/InputPlugins/tests/EveryReaderFiles.h"
#include "Source/CPlenvorSuite2App.h"
#include "Source/CSuiteOptions.h"
#include "Source/CommandLine.h"
#include "core/FileSystem.h"
#include "core/TempFiles.h"
#include "core/tests/MemoryLimitedRun.h"
#include "core/tests/PlatformTestSupport.h"
#include "controls/tests/XSession.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <filesystem>
#include <thread>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/un.h>

namespace fs = std::filesystem;

namespace {

// Twelve leads at 500 Hz: long enough that the view's worker still summarises them when an end
// requested at once tears the program down.
constexpr double LongRecordingSeconds = 2 * 3600.0;

// A configuration and runtime folder of the test's own.
class ProgramRun : public ::testing::Test
{
protected:
    ProgramRun()
    {
        fs::permissions(m_runtime.Path(), fs::perms::owner_all);
        m_configuration = m_home.Path() + "/Zevo/Vireltra";
        fs::create_directories(m_configuration);
        m_runtimeFolder = m_runtime.Path();
        m_stateFolder = m_stateHome.Path();
    }

    // modify, when given, runs in the child before the program starts.
    QProcess* Start(const QStringList& arguments, const std::function<void()>& modify = {})
    {
        auto* process = new QProcess;
        if (modify)
            process->setChildProcessModifier(modify);
        m_processes.emplace_back(process);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(m_home.Path()));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(m_runtimeFolder));
        environment.insert("XDG_STATE_HOME", QString::fromStdString(m_stateFolder));
        if (m_adjustEnvironment)
            m_adjustEnvironment(environment);
        process->setProcessEnvironment(environment);
        process->start(QUORVANE_PROGRAM, arguments);
        return process;
    }

    // Runs the program to its end; the limit only ends a run that would otherwise hang.
    QProcess* Run(const QStringList& arguments)
    {
        QProcess* process = Start(arguments);
        EXPECT_TRUE(process->waitForFinished(60000)) << arguments.join(" ").toStdString();
        return process;
    }

    std::string File(const std::string& name) const { return m_configuration + "/" + name; }

    // Waits until a first start listens for later starts, by default in the runtime folder; the
    // limit only ends a start that failed.
    bool Listens(QProcess* first, std::string socket = {}) const
    {
        if (socket.empty())
            socket = m_runtimeFolder + "/Zevo/" + CPlenvorSuite2App::InstanceId;
        for (int i = 0; i < 600 && !fs::exists(socket) && first->state() != QProcess::NotRunning; ++i)
            first->waitForFinished(50);
        return fs::exists(socket);
    }

    // As root, which writes whatever the folder's mode, opens the test's folders to user 65534, as
    // whom the program then runs (BecomeUnprivileged); false when that user still cannot reach the
    // program or the folders (the test is then skipped).
    bool OpenToUnprivileged()
    {
        if (!ZEVO::Testing::IsSuperuser())
            return true;
        constexpr fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(m_home.Path(), open);
        fs::permissions(m_home.Path() + "/Zevo", open);
        fs::permissions(m_configuration, open);
        if (!ZEVO::Testing::GiveToUnprivileged(m_runtime.Path()))
            return false;
        const std::string reach = ZEVO::Testing::RunInChild(ZEVO::Testing::BecomeUnprivileged, [this] {
            return ZEVO::Testing::MayAccess(QUORVANE_PROGRAM, X_OK) &&
                           ZEVO::Testing::MayAccess(m_configuration, R_OK | X_OK)
                       ? std::string("reachable")
                       : std::string("unreachable");
        });
        return reach == "reachable";
    }

    // Later starts run on the X server x, where the window is shown as on a person's screen.
    void StartOnXServer(const ZEVO::Testing::CXSession& x)
    {
        m_adjustEnvironment = [&x](QProcessEnvironment& environment) {
            environment.insert("QT_QPA_PLATFORM", "xcb");
            environment.insert("DISPLAY", QString::fromStdString(x.Display()));
            // The debug trace would repeat the views' lines on stderr.
            environment.remove("ZEVO_DEBUG");
        };
    }

    // Changes the environment Start gives the program.
    std::function<void(QProcessEnvironment&)> m_adjustEnvironment;

    ZEVO::Core::CTempFolder m_home;
    ZEVO::Core::CTempFolder m_runtime;
    ZEVO::Core::CTempFolder m_stateHome;
    // The user's state folder the program is given ($XDG_STATE_HOME): m_stateHome's, or one
    // inside it.
    std::string m_stateFolder;
    // The runtime folder the program is given: m_runtime's, or one inside it.
    std::string m_runtimeFolder;
    std::string m_configuration;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace

TEST_F(ProgramRun, HelpPrintsTheUsageAndAParseErrorEndsWithFailure)
{
    QProcess* help = Run({"--help"});
    EXPECT_EQ(help->exitCode(), 0);
    EXPECT_TRUE(help->readAllStandardOutput().startsWith("Usage: QUORVANESuite [options] DataFolder"));

    QProcess* wrong = Run({"--ExpandTree", "deep"});
    EXPECT_EQ(wrong->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(wrong->exitCode(), 1);
    EXPECT_EQ(wrong->readAllStandardError().trimmed(),
              "Option parsing error: the argument ('deep') for option '--ExpandTree' is invalid");
}

// The program runs on jemalloc with its background threads, which give freed memory back to the
// system so that the window's thread never does it nor waits for it: the heap's own report at the
// program's end (asked for through its environment) names the settings the program started with.
TEST_F(ProgramRun, TheProgramsHeapGivesFreedMemoryBackOnThreadsOfItsOwn)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator stands in for jemalloc";
#endif
    m_adjustEnvironment = [](QProcessEnvironment& environment) { environment.insert("MALLOC_CONF", "stats_print:true"); };
    QProcess* help = Run({"--help"});
    EXPECT_EQ(help->exitCode(), 0);
    const std::string report = help->readAllStandardError().toStdString();
    EXPECT_NE(report.find("opt.background_thread: true"), std::string::npos) << report.substr(0, 2000);
    EXPECT_NE(report.find("opt.dirty_decay_ms: 1000"), std::string::npos) << report.substr(0, 2000);
    EXPECT_NE(report.find("opt.muzzy_decay_ms: 0"), std::string::npos) << report.substr(0, 2000);
    EXPECT_NE(report.find("opt.oversize_threshold: 0"), std::string::npos) << report.substr(0, 2000);
}

// Over a terminal with no display (none named, or one that cannot be reached): the usage and a
// parse error are answered as with a display, any other start ends with one line that says why,
// never with an abort. A line with --clean is not read past it, as with a display, and cleans
// nothing.
TEST_F(ProgramRun, WithoutADisplayHelpAndParseErrorsAreStillAnsweredAndOtherStartsSayWhy)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        QByteArray output;
        QByteArray errors;
    };
    const QByteArray parseError = "Option parsing error: the argument ('deep') for option '--ExpandTree' is invalid\n";
    const std::vector<Case> cases = {
        {{"--help"}, 0, QByteArray::fromStdString(Suite::CommandLineUsage()), ""},
        {{"-h", "a.xml"}, 0, QByteArray::fromStdString(Suite::CommandLineUsage()), ""},
        {{"--ExpandTree", "deep"}, 1, "", parseError},
        {{}, 1, "", "Cannot start without a display: "},
        {{"--keep", "a.xml"}, 1, "", "Cannot start without a display: "},
        {{"--clean"}, 1, "", "Cannot start without a display: "},
        {{"--clean", "--bogus"}, 1, "", "Cannot start without a display: "},
        {{"--help", "--clean"}, 1, "", "Cannot start without a display: "},
    };
    std::ofstream(File("Vireltra.txt")) << "settings";
    for (const char* display : {"", ":4711"}) {
        m_adjustEnvironment = [display](QProcessEnvironment& environment) {
            for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                environment.remove(name);
            if (*display != '\0')
                environment.insert("DISPLAY", display);
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string("DISPLAY=") + display + " " + c.arguments.join(" ").toStdString());
            QProcess* run = Run(c.arguments);
            EXPECT_EQ(run->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(run->exitCode(), c.exitCode);
            EXPECT_EQ(run->readAllStandardOutput(), c.output);
            const QByteArray errors = run->readAllStandardError();
            if (c.errors.isEmpty() || c.errors.endsWith('\n')) {
                EXPECT_EQ(errors, c.errors);
            } else {
                // One line, with Qt's reason after the sentence.
                EXPECT_TRUE(errors.startsWith(c.errors)) << errors.toStdString();
                EXPECT_EQ(errors.count('\n'), 1) << errors.toStdString();
                EXPECT_TRUE(errors.endsWith('\n')) << errors.toStdString();
            }
            EXPECT_TRUE(fs::exists(File("Vireltra.txt")));
        }
    }
}

TEST_F(ProgramRun, CleanRemovesOnlyTheFilesDirectlyInTheConfigurationFolder)
{
    std::ofstream(File("Vireltra.txt")) << "settings";
    std::ofstream(File("Graphicpage.txt")) << "page settings";
    fs::create_directory(File("pages"));
    std::ofstream(File("pages/keep.txt")) << "kept";

    // A file whose name only holds the option wipes nothing.
    QProcess* named = Run({"--help", "my--clean.xml"});
    EXPECT_EQ(named->exitCode(), 0);
    EXPECT_TRUE(fs::exists(File("Graphicpage.txt")));

    // The clean comes before the rest of the line is read: what follows --clean is not answered.
    for (const QStringList& line : {QStringList{"--clean"}, QStringList{"--clean", "--bogus"},
                                    QStringList{"--help", "--clean", "--ExpandTree", "deep"}}) {
        SCOPED_TRACE(line.join(" ").toStdString());
        std::ofstream(File("Vireltra.txt")) << "settings";
        std::ofstream(File("Graphicpage.txt")) << "page settings";
        QProcess* clean = Run(line);
        EXPECT_EQ(clean->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(clean->exitCode(), 0);
        EXPECT_EQ(clean->readAllStandardOutput(), "");
        EXPECT_EQ(clean->readAllStandardError(), "");
        EXPECT_FALSE(fs::exists(File("Vireltra.txt")));
        EXPECT_FALSE(fs::exists(File("Graphicpage.txt")));
        EXPECT_TRUE(fs::exists(File("pages/keep.txt")));
        // Nothing is written back after the clean-up.
        EXPECT_FALSE(fs::exists(File("MainFrame.txt")));
    }
}

TEST_F(ProgramRun, StartUpLoadsPluginsFromTheOptionsAndShutDownRecordsThem)
{
    Suite::Options::CSuiteOptions options;
    options.SpecificPlugins = {{"/no/such/Plugin.so", true}, {"/switched/off/Plugin.so", false}};
    options.Save(File("Vireltra.txt"));

    QProcess* run = Run({"--help"});
    EXPECT_EQ(run->exitCode(), 0);
    Suite::Options::CSuiteOptions saved;
    saved.Load(File("Vireltra.txt"));
    EXPECT_EQ(saved.SpecificPlugins.count("/no/such/Plugin.so"), 0u);
    EXPECT_FALSE(saved.SpecificPlugins.at("/switched/off/Plugin.so"));
    const std::string harnel = (fs::path(QUORVANE_PROGRAM).parent_path() / "Plugins/Harnel.so").string();
    EXPECT_TRUE(saved.SpecificPlugins.at(harnel));
    EXPECT_TRUE(fs::exists(File("MainFrame.txt")));
}

// A settings file with a corrupted text length: the program starts with the defaults (and
// writes them back at its end) within an address space of 2 GB.
TEST_F(ProgramRun, ACorruptedOptionsFileGivesTheDefaults)
{
    Suite::Options::CSuiteOptions options;
    options.SpecificPlugins = {{"/switched/off/Plugin.so", false}};
    options.LastUrl = "http://example.org/ecg.xml";
    options.Save(File("Vireltra.txt"));
    std::string text;
    {
        std::ifstream in(File("Vireltra.txt"), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        text = content.str();
    }
    const std::string url = std::to_string(options.LastUrl.size()) + " " + options.LastUrl;
    ASSERT_NE(text.find(url), std::string::npos);
    text.replace(text.find(url), url.size(), "3000000000 " + options.LastUrl);
    std::ofstream(File("Vireltra.txt"), std::ios::binary | std::ios::trunc) << text;

    QProcess* process = Start({"--help"}, [] {
        ZEVO::Testing::LimitAddressSpace(std::size_t{2} << 30);
    });
    ASSERT_TRUE(process->waitForFinished(60000));
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    Suite::Options::CSuiteOptions saved;
    saved.Load(File("Vireltra.txt"));
    EXPECT_EQ(saved.SpecificPlugins.count("/switched/off/Plugin.so"), 0u);
    EXPECT_EQ(saved.LastUrl, "");
}

TEST_F(ProgramRun, LaterStartHandsItsInputsToTheRunningInstance)
{
    ZEVO::Core::CTempFolder study;
    fs::copy_file(std::string(SAMPLES_DIR) + "/synthetic_12lead_10s.xml", study.File("a.xml"));

    QProcess* first = Start({});
    const std::string socket =
        m_runtime.Path() + "/Zevo/" + CPlenvorSuite2App::InstanceId;
    // Waits until the first instance listens; the limit only ends a start that failed.
    for (int i = 0; i < 600 && !fs::exists(socket); ++i)
        first->waitForFinished(50);
    ASSERT_TRUE(fs::exists(socket));

    // The running instance writes the state file once it has taken up the second start's folder.
    ZEVO::Core::CTempFolder written;
    const std::string state = written.File("taken.ssf");
    QProcess* second = Run({"-f", QString::fromStdString(state), QString::fromStdString(study.Path())});
    EXPECT_EQ(second->exitCode(), 0);
    for (int i = 0; i < 600 && !fs::exists(state); ++i)
        first->waitForFinished(100);
    EXPECT_TRUE(fs::exists(state));

    first->terminate();
    ASSERT_TRUE(first->waitForFinished(60000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    Suite::Options::CSuiteOptions saved;
    saved.Load(File("Vireltra.txt"));
    EXPECT_EQ(saved.LastDataFolder, study.Path());
}

// With the suite running, a later start that asks for the usage or whose line does not parse
// answers in its own terminal, with the exit code a first start has, and hands nothing over; a
// valid line after them is handed over and acted on.
TEST_F(ProgramRun, ALaterStartAnswersTheUsageAndAParseErrorItself)
{
    ZEVO::Core::CTempFolder study;
    const std::string recording = study.File("a.xml");
    fs::copy_file(std::string(SAMPLES_DIR) + "/synthetic_12lead_10s.xml", recording);
    QProcess* first = Start({});
    ASSERT_TRUE(Listens(first));

    struct Case
    {
        QStringList arguments;
        int exitCode;
        std::string output;
        std::string errors;
    };
    const std::string usage = Suite::CommandLineUsage();
    const Case cases[] = {
        {{"--help"}, 0, usage, ""},
        {{"-h", QString::fromStdString(recording)}, 0, usage, ""},
        {{"--ExpandTree", "x"}, 1, "", "Option parsing error: the argument ('x') for option '--ExpandTree' is invalid"},
        {{"--no-such-option", QString::fromStdString(recording)}, 1, "",
         "Option parsing error: unrecognised option '--no-such-option'"},
        {{"-f"}, 1, "", "Option parsing error: the required argument for option '--statefile' is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(" ").toStdString());
        QProcess* later = Run(c.arguments);
        EXPECT_EQ(later->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later->exitCode(), c.exitCode);
        EXPECT_EQ(later->readAllStandardOutput().toStdString(), c.output);
        EXPECT_EQ(later->readAllStandardError().trimmed().toStdString(), c.errors);
    }

    // Later starts are acted on in the order they came: once this one's state file is written,
    // the running suite has seen every line handed to it.
    const std::string state = study.File("a.ssf");
    QProcess* valid = Run({"-f", QString::fromStdString(state), QString::fromStdString(recording)});
    EXPECT_EQ(valid->exitCode(), 0);
    EXPECT_TRUE(valid->readAllStandardOutput().isEmpty());
    for (int i = 0; i < 600 && !fs::exists(state); ++i)
        first->waitForFinished(100);
    EXPECT_TRUE(fs::exists(state));
    EXPECT_EQ(first->state(), QProcess::Running);
    const QByteArray output = first->readAllStandardOutput();
    const QByteArray errors = first->readAllStandardError();
    EXPECT_FALSE(output.contains("Usage:")) << output.toStdString();
    EXPECT_FALSE(errors.contains("Option parsing error")) << errors.toStdString();

    first->terminate();
    ASSERT_TRUE(first->waitForFinished(60000));
    EXPECT_EQ(first->exitCode(), 0);
}

// A runtime folder of 63 bytes, and the longest whose socket path for the suite's identifier fits
// a socket address: the first start listens there, and a later start hands its file to it. Under
// a longer runtime folder every start takes the state folder instead, whatever its length: one
// suite for every length of both.
TEST_F(ProgramRun, ALongRuntimeFolderStillTakesLaterStarts)
{
    ZEVO::Core::CTempFolder study;
    const std::string recording = study.File("a.xml");
    fs::copy_file(std::string(SAMPLES_DIR) + "/synthetic_12lead_10s.xml", recording);
    const std::size_t socketName = std::string("/Zevo/").size() + std::string(CPlenvorSuite2App::InstanceId).size();
    const std::size_t longest = sizeof(sockaddr_un::sun_path) - 1 - socketName;
    // A folder of the length given in the folder base; base itself when no length is given.
    const auto folderOfLength = [](const std::string& base, std::size_t length, char filler) {
        if (length == 0)
            return base;
        EXPECT_LT(base.size() + 1, length) << "the temporary folder's path is too long";
        const std::string folder = base + "/" + std::string(length - base.size() - 1, filler);
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_all);
        return folder;
    };
    struct Case
    {
        std::size_t runtime, state; // lengths; 0 for the state folder of the test
    };
    const Case cases[] = {{63, 0}, {longest, 0}, {longest + 1, 0}, {75, 0}, {200, 0}, {120, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.runtime) + " " + std::to_string(c.state));
        m_runtimeFolder = folderOfLength(m_runtime.Path(), c.runtime, 'r');
        m_stateFolder = folderOfLength(m_stateHome.Path(), c.state, 's');
        ASSERT_EQ(m_runtimeFolder.size(), c.runtime);
        const std::string inState = m_stateFolder + "/Zevo/" + CPlenvorSuite2App::InstanceId;

        QProcess* first = Start({});
        ASSERT_TRUE(Listens(first, c.runtime <= longest ? std::string() : inState))
            << first->readAllStandardError().toStdString();
        const std::string state = study.File("state" + std::to_string(c.runtime) + "-" + std::to_string(c.state) + ".ssf");
        QProcess* later = Start({"-f", QString::fromStdString(state), QString::fromStdString(recording)});
        // The limit only ends a later start that runs on its own.
        const bool ended = later->waitForFinished(30000);
        if (!ended)
            later->kill();
        EXPECT_TRUE(ended) << "the later start runs on its own: "
                           << later->readAllStandardError().toStdString();
        EXPECT_EQ(later->exitCode(), 0);
        for (int i = 0; i < 600 && ended && !fs::exists(state); ++i)
            first->waitForFinished(100);
        EXPECT_TRUE(fs::exists(state));
        first->terminate();
        ASSERT_TRUE(first->waitForFinished(60000));
        EXPECT_EQ(first->exitCode(), 0);
        EXPECT_FALSE(first->readAllStandardError().contains("Cannot listen for later starts"));
    }
}

// Two starts at once with one configuration, each with its own file and state file and without
// keep: one start hands its command line to the other, which acts on it after its own, so each
// state file holds its own start's recording and the running program ends with the later one.
TEST_F(ProgramRun, TwoStartsAtOnceEachKeepTheirOwnRecording)
{
    ZEVO::Core::CTempFolder study;
    const std::string a = study.File("a.xml");
    const std::string b = study.File("b.xml");
    fs::copy_file(std::string(SAMPLES_DIR) + "/synthetic_12lead_10s.xml", a);
    fs::copy_file(std::string(TESTDATA_DIR) + "/hl7-example-aecg.xml", b);
    const std::string stateA = study.File("a.ssf");
    const std::string stateB = study.File("b.ssf");
    QProcess* first = Start({"-f", QString::fromStdString(stateA), QString::fromStdString(a)});
    QProcess* second = Start({"-f", QString::fromStdString(stateB), QString::fromStdString(b)});

    // One of them hands its command line over and ends; the limits only end a run that hangs.
    QProcess* handed = nullptr;
    for (int i = 0; i < 1200 && handed == nullptr; ++i) {
        for (QProcess* process : {first, second})
            if (process->waitForFinished(25))
                handed = process;
    }
    ASSERT_NE(handed, nullptr) << "both starts run on their own";
    EXPECT_EQ(handed->exitCode(), 0);
    QProcess* running = handed == first ? second : first;
    for (int i = 0; i < 1200 && !(fs::exists(stateA) && fs::exists(stateB)); ++i)
        running->waitForFinished(50);
    ASSERT_TRUE(fs::exists(stateA) && fs::exists(stateB)) << running->readAllStandardError().toStdString();
    // A short while for anything the running program would still do out of order.
    running->waitForFinished(1000);
    EXPECT_EQ(running->state(), QProcess::Running);

    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    };
    const std::string textA = read(stateA);
    const std::string textB = read(stateB);
    EXPECT_NE(textA.find(a), std::string::npos);
    EXPECT_EQ(textA.find(b), std::string::npos) << "the other start's recording is in the first state file";
    EXPECT_NE(textB.find(b), std::string::npos);
    EXPECT_EQ(textB.find(a), std::string::npos) << "the other start's recording is in the second state file";

    running->terminate();
    ASSERT_TRUE(running->waitForFinished(60000));
    EXPECT_EQ(running->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running->exitCode(), 0);
}

TEST_F(ProgramRun, TerminationSignalEndsTheProgramWhileAStartUpMessageIsShown)
{
    const std::string socket = m_runtime.Path() + "/Zevo/" + CPlenvorSuite2App::InstanceId;
    // SIGHUP: a closed terminal or a logout.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        fs::remove(File("Vireltra.txt"));
        // A file that is not there: start-up shows "File or folder ... not found!" and waits. The
        // program starts as from a terminal, whatever this test inherited.
        QProcess* run = Start({"/no/such/folder/recording.xml"}, [signal] { std::signal(signal, SIG_DFL); });
        for (int i = 0; i < 600 && !fs::exists(socket); ++i)
            run->waitForFinished(50);
        ASSERT_TRUE(fs::exists(socket));
        // Whether the box is up yet or comes later, the request must end the program.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_TRUE(ZEVO::Testing::SendSignal(run->processId(), signal));
        ASSERT_TRUE(run->waitForFinished(30000));
        EXPECT_EQ(run->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run->exitCode(), 0);
        // It ended as an ordinary end does: the settings were written.
        EXPECT_TRUE(fs::exists(File("Vireltra.txt")));
    }
}

// Settings files that are named pipes (no writer ever comes): the program neither blocks nor
// loses its start; it goes on with the defaults, and at its end leaves the pipes as they are
// rather than put files in their place.
TEST_F(ProgramRun, SettingsFilesThatAreNotFilesGiveTheDefaultsWithoutBlocking)
{
    const std::vector<const char*> names = {"Vireltra.txt", "MainFrame.txt", "Graphicpage.txt",
                                            "QuesselPage.txt", "ComposedScores.txt"};
    for (const char* name : names)
        ASSERT_TRUE(ZEVO::Testing::MakeNamedPipe(File(name))) << name;
    QProcess* run = Start({"--help"});
    // The limit only ends a run that blocks.
    const bool ended = run->waitForFinished(30000);
    if (!ended)
        run->kill();
    ASSERT_TRUE(ended) << "the program blocked on a named pipe";
    EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();
    for (const char* name : names)
        EXPECT_EQ(fs::symlink_status(File(name)).type(), fs::file_type::fifo) << name;
}

// A termination request while a Philips Sierra file with an attribute of 100 MiB, named on the
// command line, is read (a read of well over the grace period): the settings are written at once,
// long before the read could end or the grace period runs out.
TEST_F(ProgramRun, TerminationRequestWritesTheSettingsAtOnceDuringALongRead)
{
    ZEVO::Core::CTempFolder study;
    std::string text;
    {
        std::ifstream in(std::string(SAMPLES_DIR) + "/sierra-1.03-example.xml", std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        text = content.str();
    }
    const std::string element = "<documentinfo>";
    ASSERT_NE(text.find(element), std::string::npos);
    text.replace(text.find(element), element.size(),
                 "<documentinfo note=\"" + std::string(std::size_t{100} << 20, 'A') + "\">");
    const std::string big = study.File("long attribute.xml");
    std::ofstream(big, std::ios::binary) << text;
    text.clear();
    text.shrink_to_fit();

    const std::string socket = m_runtime.Path() + "/Zevo/" + CPlenvorSuite2App::InstanceId;
    QProcess* run = Start({QString::fromStdString(big)});
    for (int i = 0; i < 600 && !fs::exists(socket); ++i)
        run->waitForFinished(50);
    ASSERT_TRUE(fs::exists(socket));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(run->state(), QProcess::Running);
    ASSERT_FALSE(fs::exists(File("Vireltra.txt")));
    ASSERT_TRUE(ZEVO::Testing::SendSignal(run->processId(), SIGTERM));
    // The read goes on for longer than the grace period: only settings written at once are there
    // before the program ends.
    bool written = false;
    for (int i = 0; i < 200 && !written; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        written = fs::exists(File("Vireltra.txt"));
    }
    EXPECT_TRUE(written) << "no settings 10 s after the request";
    ASSERT_TRUE(run->waitForFinished(60000));
    Suite::Options::CSuiteOptions saved;
    saved.Load(File("Vireltra.txt"));
    const std::string harnel = (fs::path(QUORVANE_PROGRAM).parent_path() / "Plugins/Harnel.so").string();
    EXPECT_TRUE(saved.SpecificPlugins.at(harnel));
}

// The suite is ended right after it shows a long recording, while the view still summarises its
// leads on a worker: the end stops the worker before the documents and the readers go, and the
// program ends as an ordinary end does, every time.
TEST_F(ProgramRun, EndingRightAfterALongRecordingIsShownEndsCleanly)
{
    ZEVO::Core::CTempFolder study;
    const std::string recording = study.File("long.xml");
    {
        ZEVO::Tools::SynthOptions options;
        options.seconds = LongRecordingSeconds;
        options.annotations = false;
        options.median = false;
        std::ofstream out(recording, std::ios::binary);
        ZEVO::Tools::WriteSyntheticAecg(options, out);
    }
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // A request, or a closed terminal.
        const int signal = round % 2 == 0 ? SIGTERM : SIGHUP;
        const std::string state = study.File("state" + std::to_string(round) + ".ssf");
        QProcess* run = Start({"-f", QString::fromStdString(state), QString::fromStdString(recording)},
                              [signal] { std::signal(signal, SIG_DFL); });
        // The state file is written once the recording is read, just before it is shown.
        for (int i = 0; i < 60000 && !fs::exists(state) && run->state() != QProcess::NotRunning; ++i)
            run->waitForFinished(2);
        ASSERT_TRUE(fs::exists(state)) << run->readAllStandardError().toStdString();
        ASSERT_TRUE(ZEVO::Testing::SendSignal(run->processId(), signal));
        ASSERT_TRUE(run->waitForFinished(60000));
        EXPECT_EQ(run->exitStatus(), QProcess::NormalExit) << run->readAllStandardError().toStdString();
        EXPECT_EQ(run->exitCode(), 0);
    }
}

// A study of 1,500 recordings of one subject's visit that all start at one time (links to one
// file) is open; a later start adds one more of that time with -k, and the window fills the row
// of those recordings to select it. A termination request then ends the program as an ordinary
// end does, in time.
TEST_F(ProgramRun, ATerminationRequestWhileARowOfManyRecordingsOfOneTimeFillsEndsCleanly)
{
    ZEVO::Core::CTempFolder study;
    ZEVO::Core::CTempFolder more;
    const std::string recording = more.File("one.xml");
    {
        ZEVO::Tools::SynthOptions options;
        std::ofstream out(recording, std::ios::binary);
        ZEVO::Tools::WriteSyntheticAecg(options, out);
    }
    for (int i = 0; i < 1500; ++i)
        fs::create_hard_link(recording, study.File("ecg" + std::to_string(i) + ".xml"));
    const std::string oneMore = more.File("one more.xml");
    fs::create_hard_link(recording, oneMore);

    const std::string opened = more.File("opened.ssf");
    QProcess* run = Start({"-f", QString::fromStdString(opened), QString::fromStdString(study.Path())});
    // The state file is written once the study is open.
    for (int i = 0; i < 1200 && !fs::exists(opened) && run->state() != QProcess::NotRunning; ++i)
        run->waitForFinished(50);
    ASSERT_TRUE(fs::exists(opened)) << run->readAllStandardError().toStdString();

    const std::string added = more.File("added.ssf");
    QProcess* later = Run({"-k", "-f", QString::fromStdString(added), QString::fromStdString(oneMore)});
    EXPECT_EQ(later->exitCode(), 0);
    for (int i = 0; i < 1200 && !fs::exists(added) && run->state() != QProcess::NotRunning; ++i)
        run->waitForFinished(50);
    ASSERT_TRUE(fs::exists(added)) << run->readAllStandardError().toStdString();

    ASSERT_TRUE(ZEVO::Testing::SendSignal(run->processId(), SIGTERM));
    ASSERT_TRUE(run->waitForFinished(60000));
    const std::string said = run->readAllStandardError().toStdString();
    EXPECT_EQ(run->exitStatus(), QProcess::NormalExit) << said;
    EXPECT_EQ(run->exitCode(), 0) << said;
    EXPECT_EQ(said.find("The end took longer"), std::string::npos) << said;
}

// A settings folder the user may not write: the end goes on and keeps the old settings, and
// standard error names the file and the reason (the suite shows no log). Root writes anyway, so
// as root the program runs as user 65534.
TEST_F(ProgramRun, SettingsThatCannotBeSavedAreSaidOnStandardError)
{
    Suite::Options::CSuiteOptions options;
    options.LastUrl = "http://example.org/kept.xml";
    options.Save(File("Vireltra.txt"));
    const std::string old = ZEVO::Core::ReadRegularFile(File("Vireltra.txt"));
    const bool root = ZEVO::Testing::IsSuperuser();
    if (!OpenToUnprivileged()) {
        std::cout << "[  SKIPPED ] the program or the test's folders are closed to user 65534\n";
        return;
    }
    fs::permissions(m_configuration, fs::perms::owner_write, fs::perm_options::remove);
    QProcess* run = Start({"--help"}, root ? std::function<void()>(ZEVO::Testing::BecomeUnprivileged) : std::function<void()>());
    ASSERT_TRUE(run->waitForFinished(60000));
    fs::permissions(m_configuration, fs::perms::owner_all);
    EXPECT_EQ(run->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run->exitCode(), 0);
    const std::string errors = run->readAllStandardError().toStdString();
    const std::size_t at = errors.find("Cannot save configuration file " + File("Vireltra.txt") + ": ");
    ASSERT_NE(at, std::string::npos) << errors;
    const std::string line = errors.substr(at, errors.find('\n', at) - at);
    EXPECT_NE(line.find(std::strerror(EACCES)), std::string::npos) << line;
    EXPECT_EQ(ZEVO::Core::ReadRegularFile(File("Vireltra.txt")), old);
}

// The configuration folder on a full disk (here a bound on the size of written files): an end at
// once (usage) and an end by a hang-up while the window is shown both end normally; the old
// settings stay as they were and no temporary file is left.
TEST_F(ProgramRun, AFullDiskAtTheEndLosesNothingAndNeverAborts)
{
    Suite::Options::CSuiteOptions options;
    options.LastUrl = "http://example.org/kept.xml";
    options.Save(File("Vireltra.txt"));
    const std::string old = ZEVO::Core::ReadRegularFile(File("Vireltra.txt"));
    const std::string socket = m_runtime.Path() + "/Zevo/" + CPlenvorSuite2App::InstanceId;
    const auto full = [] {
        std::signal(SIGHUP, SIG_DFL);
        ZEVO::Testing::LimitFileSize(16);
    };
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "ended by a hang-up" : "ended at once");
        QProcess* run = Start(running ? QStringList{} : QStringList{"--help"}, full);
        if (running) {
            for (int i = 0; i < 600 && !fs::exists(socket); ++i)
                run->waitForFinished(50);
            ASSERT_TRUE(fs::exists(socket));
            ASSERT_TRUE(ZEVO::Testing::SendSignal(run->processId(), SIGHUP));
        }
        ASSERT_TRUE(run->waitForFinished(60000));
        EXPECT_EQ(run->exitStatus(), QProcess::NormalExit) << run->readAllStandardError().toStdString();
        EXPECT_EQ(run->exitCode(), 0);
        EXPECT_EQ(ZEVO::Core::ReadRegularFile(File("Vireltra.txt")), old);
        for (const fs::directory_entry& entry : fs::directory_iterator(m_configuration))
            EXPECT_EQ(entry.path().filename().string().find(".txt."), std::string::npos) << entry.path();
    }
}

namespace {

// How long a window may take to answer a ping, or the suite to end, before the test takes it for
// hung: a limit that only ends a run that hangs.
constexpr int HangMs = 60000;
// A person closes at most this many boxes, one after another, before ending the suite.
constexpr int MostBoxes = 20;

// How a person or the system ends the suite while its window is shown.
struct Ending
{
    const char* name;
    // The keys of a menu item, as xdotool names them; empty for the other ways.
    QStringList keys;
    bool closeWindow;
    // 0 for the ways through the window.
    int signal;
};

// Every way a person or the system ends the suite while its window is shown.
// File > Exit: the File menu opens on its first item, and up from there is its last, Exit.
const std::vector<Ending> AllEndings = {
    {"File > Exit", {"alt+f", "Up", "Return"}, false, 0},
    {"the window's close", {}, true, 0},
    {"SIGTERM", {}, false, SIGTERM},
    {"SIGINT", {}, false, SIGINT},
    {"SIGHUP", {}, false, SIGHUP},
};

// As a person does before ending the suite: closes each box the suite shows over its window, as
// from the box's title bar, until the window is alone on the screen. Each look at the screen comes
// after the suite has answered two pings sent after the last close: the first answer says the
// close was read, the second that it was acted on and a box shown at once after it is up. false
// when the run ended meanwhile, or (with a failure added) when the suite stopped answering or the
// boxes kept coming.
bool CloseEveryBox(ZEVO::Testing::CXSession& x, QProcess* run, std::uint32_t window)
{
    for (int closed = 0; closed <= MostBoxes; ++closed) {
        for (int ping = 0; ping < (closed == 0 ? 1 : 2); ++ping) {
            if (!x.Ping(window, HangMs)) {
                // A window that went with its run's end answers no more.
                if (run->state() != QProcess::NotRunning && !run->waitForFinished(0))
                    ADD_FAILURE() << "the suite does not answer";
                return false;
            }
        }
        const std::vector<std::uint32_t> boxes = x.OtherWindows(window);
        if (boxes.empty())
            return true;
        // The topmost box is the one a person sees and closes first.
        if (!x.RequestClose(boxes.back())) {
            ADD_FAILURE() << "the box could not be reached";
            return false;
        }
    }
    ADD_FAILURE() << "more than " << MostBoxes << " boxes came one after another";
    return false;
}

// Ends the suite run, whose window is shown, the way ending says, and waits for its end; false (with
// a failure added and the run killed) when it did not end. A request through the window is made
// once, as a person makes it: the suite must act on it.
bool EndTheSuite(ZEVO::Testing::CXSession& x, QProcess* run, std::uint32_t window, const Ending& ending)
{
    if (ending.signal != 0) {
        if (!ZEVO::Testing::SendSignal(run->processId(), ending.signal)) {
            ADD_FAILURE() << "the signal could not be sent";
            return false;
        }
    } else {
        if (!CloseEveryBox(x, run, window) ||
            !(ending.keys.isEmpty() ? x.RequestClose(window) : x.Type(window, ending.keys, HangMs))) {
            if (run->state() != QProcess::NotRunning && !run->waitForFinished(0)) {
                ADD_FAILURE() << "the window could not be reached";
                run->kill();
                run->waitForFinished(10000);
                return false;
            }
        }
    }
    // The limit only ends a run that hangs.
    if (run->state() != QProcess::NotRunning && !run->waitForFinished(HangMs)) {
        run->kill();
        run->waitForFinished(10000);
        ADD_FAILURE() << "the suite did not end";
        return false;
    }
    return true;
}

} // namespace

// Every settings file the suite writes at its end, with the folder not writable: whichever way the
// suite is ended, standard error names each file once, with the reason, and nothing twice; with a
// writable folder the same end writes every one of them and says nothing of the kind. Runs under a
// private X server, where the menu and the window's close work as for a person.
TEST_F(ProgramRun, EachSettingsFileThatCannotBeSavedAtTheEndIsSaidOnce)
{
    // The files an end with nothing loaded writes into the folder.
    const std::vector<std::string> names = {"Vireltra.txt", "MainFrame.txt", "Graphicpage.txt", "QuesselPage.txt",
                                            "ComposedScores.txt"};
    const bool root = ZEVO::Testing::IsSuperuser();
    if (!OpenToUnprivileged()) {
        std::cout << "[  SKIPPED ] the program or the test's folders are closed to user 65534\n";
        return;
    }
    ZEVO::Testing::CXSession x;
    ASSERT_TRUE(x.IsRunning()) << x.Failure();
    StartOnXServer(x);
    const std::string prefix = "Cannot save configuration file ";

    for (const Ending& ending : AllEndings) {
        for (const bool writable : {false, true}) {
            SCOPED_TRACE(std::string(ending.name) + (writable ? ", writable folder" : ", read-only folder"));
            fs::permissions(m_configuration, fs::perms::owner_write, fs::perm_options::add);
            for (const fs::directory_entry& entry : fs::directory_iterator(m_configuration))
                fs::remove(entry.path());
            Suite::Options::CSuiteOptions options;
            options.LastUrl = "http://example.org/kept.xml";
            options.Save(File("Vireltra.txt"));
            const std::string old = ZEVO::Core::ReadRegularFile(File("Vireltra.txt"));
            if (root) {
                ASSERT_TRUE(ZEVO::Testing::GiveToUnprivileged(m_configuration));
                ASSERT_TRUE(ZEVO::Testing::GiveToUnprivileged(File("Vireltra.txt")));
            }
            if (!writable)
                fs::permissions(m_configuration, fs::perms::owner_write, fs::perm_options::remove);

            const int signal = ending.signal;
            QProcess* run = Start({}, [signal, root] {
                // As from a terminal, whatever this test inherited.
                if (signal != 0)
                    std::signal(signal, SIG_DFL);
                if (root)
                    ZEVO::Testing::BecomeUnprivileged();
            });
            const std::uint32_t window = x.WaitForWindow("Vireltra v.", 60000);
            ASSERT_NE(window, 0u) << run->readAllStandardError().toStdString();
            // The other ways are still tried after one that did not end.
            if (!EndTheSuite(x, run, window, ending))
                continue;
            EXPECT_EQ(run->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(run->exitCode(), 0);

            std::vector<std::string> said;
            std::istringstream errors(run->readAllStandardError().toStdString());
            for (std::string line; std::getline(errors, line);)
                if (line.rfind(prefix, 0) == 0)
                    said.push_back(line);
            if (writable) {
                EXPECT_TRUE(said.empty()) << said.front();
                std::vector<std::string> written;
                for (const fs::directory_entry& entry : fs::directory_iterator(m_configuration))
                    written.push_back(entry.path().filename().string());
                std::sort(written.begin(), written.end());
                std::vector<std::string> expected = names;
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(written, expected);
                continue;
            }
            for (const std::string& name : names) {
                const std::string start = prefix + File(name) + ": ";
                const auto count = std::count_if(said.begin(), said.end(), [&start](const std::string& line) {
                    return line.rfind(start, 0) == 0 && line.find(std::strerror(EACCES)) != std::string::npos;
                });
                EXPECT_EQ(count, 1) << name;
            }
            // Nothing else, and nothing twice.
            EXPECT_EQ(said.size(), names.size());
            EXPECT_EQ(ZEVO::Core::ReadRegularFile(File("Vireltra.txt")), old);
        }
    }
    fs::permissions(m_configuration, fs::perms::owner_write, fs::perm_options::add);
}

namespace {

// What the C library, the loader or a sanitizer writes when a process breaks down at its end.
bool SaysTheProcessBrokeDown(const std::string& errors)
{
    for (const char* text : {"munmap_chunk", "free()", "double free", "corrupted", "malloc", "Segmentation",
                             "Aborted", "AddressSanitizer", "runtime error:", "terminate called"})
        if (errors.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

// A study folder holding a file of every reader read as far as its header, one more read whole and
// one cut short that the reader refuses; the suite is ended in every way while its window is
// shown, once when the whole files were read before the folder (their documents gone, what the
// readers kept from the header pass still held) and once after it (their documents still loaded):
// each end exits 0, and nothing from the C library reaches standard error.
TEST_F(ProgramRun, EveryEndExitsCleanlyAfterFilesOfEveryReaderWereOpenedLoadedOrRefused)
{
    ZEVO::Core::CTempFolder study;
    ZEVO::Core::CTempFolder wholeFiles;
    const std::vector<ZEVO::InputPlugins::Tests::ReaderFiles> readers =
        ZEVO::InputPlugins::Tests::WriteEveryReaderFiles(study.Path());
    QStringList whole;
    for (const auto& reader : readers) {
        const std::string loaded = wholeFiles.File(fs::path(reader.loaded).filename().string());
        fs::rename(reader.loaded, loaded);
        whole << QString::fromStdString(loaded);
    }
    ZEVO::Testing::CXSession x;
    ASSERT_TRUE(x.IsRunning()) << x.Failure();
    StartOnXServer(x);
    const QString folder = QString::fromStdString(study.Path());
    for (const bool loadedLast : {false, true}) {
        for (const Ending& ending : AllEndings) {
            SCOPED_TRACE(std::string(ending.name) + (loadedLast ? ", whole files read last" : ", folder read last"));
            // The state file is written after each input: once it names the last input's file, the
            // suite has taken up every input.
            const std::string state = wholeFiles.File("state.ssf");
            fs::remove(state);
            QStringList arguments{"-k", "-f", QString::fromStdString(state)};
            arguments << (loadedLast ? QStringList{folder} + whole : whole + QStringList{folder});
            const std::string last = loadedLast ? whole.back().toStdString() : readers.front().header;
            const int signal = ending.signal;
            QProcess* run = Start(arguments, [signal] {
                if (signal != 0)
                    std::signal(signal, SIG_DFL);
            });
            bool taken = false;
            for (int i = 0; i < 1200 && !taken && run->state() != QProcess::NotRunning; ++i) {
                run->waitForFinished(50);
                // Written to a temporary file and renamed into place: there whole, or not at all.
                taken = fs::exists(state) && ZEVO::Core::ReadRegularFile(state).find(last) != std::string::npos;
            }
            ASSERT_TRUE(taken) << run->readAllStandardError().toStdString();
            const std::uint32_t window = x.WaitForWindow("Vireltra v.", 60000);
            ASSERT_NE(window, 0u) << run->readAllStandardError().toStdString();
            if (&ending == &AllEndings.front()) {
                // What the suite shows before it is ended, once for each order.
                run->waitForFinished(1500);
                fs::create_directories(SCREENSHOT_DIR);
                QProcess shot;
                shot.start("import", {"-display", QString::fromStdString(x.Display()), "-window", "root",
                                      QString(SCREENSHOT_DIR) + (loadedLast ? "/suite_every_reader_loaded_last.png"
                                                                            : "/suite_every_reader_folder_last.png")});
                EXPECT_TRUE(shot.waitForFinished(30000) && shot.exitCode() == 0) << "no screenshot";
            }
            if (!EndTheSuite(x, run, window, ending))
                continue;
            const std::string errors = run->readAllStandardError().toStdString();
            EXPECT_EQ(run->exitStatus(), QProcess::NormalExit) << errors;
            EXPECT_EQ(run->exitCode(), 0) << errors;
            EXPECT_FALSE(SaysTheProcessBrokeDown(errors)) << errors;
        }
    }
}
