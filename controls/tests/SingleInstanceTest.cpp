#include "controls/CSingleInstanceWinApp.h"
#include "controls/TerminationSignal.h"
#include "core/tests/MemoryLimitedRun.h"
#include "core/TempFiles.h"
#include "core/tests/PlatformTestSupport.h"
#include "core/tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using ZEVO::Core::CSingleInstanceWinApp;

namespace {

// The socket file whose removals a test watches, and how many of them came while this process
// still listened at the path and how many after it had stopped. Set and read on the GUI thread,
// which alone removes the instance's socket.
std::string WatchedSocket;
int RemovedWhileListening = 0;
int RemovedAfterListening = 0;

// Whether a descriptor of this process listens at the socket path.
bool ListensAt(const std::string& path)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int descriptor = std::atoi(entry.path().filename().c_str());
        int accepting = 0;
        socklen_t length = sizeof accepting;
        sockaddr_un address{};
        socklen_t addressLength = sizeof address;
        if (getsockopt(descriptor, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &length) == 0 && accepting != 0
            && getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &addressLength) == 0
            && address.sun_family == AF_UNIX && path == address.sun_path)
            return true;
    }
    return false;
}

} // namespace

// Every removal of a file by this program and the library under test passes here on its way to
// the system's.
extern "C" int unlink(const char* path) noexcept
{
    using Unlink = int (*)(const char*);
    static const auto next = reinterpret_cast<Unlink>(dlsym(RTLD_NEXT, "unlink"));
    if (!WatchedSocket.empty() && WatchedSocket == path)
        ++(ListensAt(path) ? RemovedWhileListening : RemovedAfterListening);
    return next(path);
}

namespace {

// The running instance of these tests: it keeps what later starts hand to it.
class CRecordingApp : public CSingleInstanceWinApp
{
public:
    using CSingleInstanceWinApp::CSingleInstanceWinApp;

    void OnSecondInstance(const std::vector<std::string>& arguments,
                          const std::string& workingFolder) override
    {
        m_starts.push_back({arguments, workingFolder});
        if (m_loop != nullptr)
            m_loop->quit();
    }

    // Runs the event loop until a later start arrives; the timer only ends a test that
    // would otherwise hang.
    void WaitForStart()
    {
        QEventLoop loop;
        m_loop = &loop;
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        m_loop = nullptr;
    }

    struct Start
    {
        std::vector<std::string> arguments;
        std::string workingFolder;
    };
    std::vector<Start> m_starts;
    QEventLoop* m_loop = nullptr;
};

CRecordingApp* App()
{
    return static_cast<CRecordingApp*>(QCoreApplication::instance());
}

std::string SocketPath()
{
    return CSingleInstanceWinApp::GetInstanceFolder(App()->GetInstanceId()) + "/" + App()->GetInstanceId();
}

// A later start's message as the instance reads it: length, then working folder and arguments.
QByteArray Message(const QStringList& texts)
{
    QByteArray body;
    {
        QDataStream stream(&body, QIODevice::WriteOnly);
        stream << texts;
    }
    QByteArray message;
    QDataStream(&message, QIODevice::WriteOnly) << static_cast<quint32>(body.size());
    return message + body;
}

// Hands a line over from a thread of its own, as a later start does, while this process's
// instance goes on serving; answers whether it was handed over. A line handed to this process has
// been acted on when this returns.
bool HandOverWhileServing(const std::string& socketPath, const std::vector<std::string>& arguments)
{
    std::atomic<bool> done = false;
    bool handed = false;
    const std::size_t startsBefore = App()->m_starts.size();
    std::thread later([&] {
        handed = CSingleInstanceWinApp::HandToRunningInstance(socketPath, arguments, "/");
        done = true;
    });
    QElapsedTimer waited;
    waited.start();
    while ((!done || (handed && App()->m_starts.size() == startsBefore && socketPath == SocketPath()))
           && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    later.join();
    return handed;
}

// Shortens the wait of each side of a hand-over for a test's scope.
class CShortDeadline
{
public:
    explicit CShortDeadline(std::chrono::milliseconds deadline)
    {
        CSingleInstanceWinApp::SetHandOverDeadline(deadline);
    }
    ~CShortDeadline() { CSingleInstanceWinApp::SetHandOverDeadline(std::chrono::seconds(10)); }
    CShortDeadline(const CShortDeadline&) = delete;
    CShortDeadline& operator=(const CShortDeadline&) = delete;
};

// The environment variable that makes this program the first instance of another test: it
// writes each line it acts on to the file the variable names, and ends after the line "last" or
// at a termination request, as the program does. The two others, when set, give the wait of each
// side of a hand-over in ms and the most descriptors the process may have open.
const char* const FirstInstanceLog = "SINGLE_INSTANCE_TEST_FIRST_LOG";
const char* const FirstInstanceDeadline = "SINGLE_INSTANCE_TEST_DEADLINE_MS";
const char* const FirstInstanceFiles = "SINGLE_INSTANCE_TEST_FILES";
// The line a first instance writes to its standard output once it listens. Its socket file is
// there from the binding on, before the listening: a connection in between is refused.
const char* const ListeningLine = "listening\n";

int RunAsFirstInstance(int argc, char** argv, const std::string& log)
{
    if (const char* deadline = std::getenv(FirstInstanceDeadline))
        CSingleInstanceWinApp::SetHandOverDeadline(std::chrono::milliseconds(std::atoi(deadline)));
    if (const char* files = std::getenv(FirstInstanceFiles)) {
        const rlimit limit{static_cast<rlim_t>(std::atoi(files)), static_cast<rlim_t>(std::atoi(files))};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return 4;
    }
    class CLoggingApp : public CSingleInstanceWinApp
    {
    public:
        CLoggingApp(int& argc, char** argv, std::string log)
            : CSingleInstanceWinApp(argc, argv, "single-instance-test"), m_log(std::move(log))
        {
        }
        void OnSecondInstance(const std::vector<std::string>& arguments, const std::string&) override
        {
            std::ofstream out(m_log, std::ios::app);
            for (const std::string& argument : arguments)
                out << argument << " ";
            out << "\n";
            if (arguments.back() == "last")
                quit();
        }
        std::string m_log;
    };
    CLoggingApp app(argc, argv, log);
    // Heard before the socket is made, as the program hears it: a test may end this instance as
    // soon as it listens.
    const ZEVO::Controls::CTerminationWatch watch(&app, 0, [&app] { app.quit(); });
    if (!app.InitInstance())
        return 2;
    if (app.IsServing())
        std::cout << ListeningLine << std::flush;
    // Ends on its own should the test that started it fail.
    QTimer::singleShot(60000, &app, [&app] { app.exit(3); });
    const int result = app.exec();
    app.StopServing();
    return result;
}

// A folder a test made at a path of its choice, removed with everything in it when the test's
// scope ends, however the test ends.
class CRemovedAtEnd
{
public:
    explicit CRemovedAtEnd(std::string path) : m_path(std::move(path)) {}
    ~CRemovedAtEnd()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CRemovedAtEnd(const CRemovedAtEnd&) = delete;
    CRemovedAtEnd& operator=(const CRemovedAtEnd&) = delete;

private:
    std::string m_path;
};

// Open descriptors of a process.
int OpenDescriptors(pid_t pid)
{
    std::error_code error;
    const std::filesystem::directory_iterator entries("/proc/" + std::to_string(pid) + "/fd", error);
    return error ? 0 : static_cast<int>(std::distance(entries, std::filesystem::directory_iterator()));
}

// Resident memory of a process in bytes; 0 where the system does not say.
long long ResidentBytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return 0;
}

// Whether the first instance in process says it listens: false once it has ended without saying
// so, or when it has not said so within 30 s (a fraction of a second on an idle machine).
bool WaitUntilListening(QProcess& process)
{
    QElapsedTimer waited;
    waited.start();
    QByteArray said;
    while (!said.contains(ListeningLine)) {
        const bool more = process.waitForReadyRead(100);
        said += process.readAllStandardOutput();
        if (!more && (process.state() == QProcess::NotRunning || waited.elapsed() > 30000))
            return said.contains(ListeningLine);
    }
    return true;
}

// This program as the first instance, in a process and a runtime folder of its own; the runtime
// folder's path is runtimeLength bytes long when that is given. With stateLength, it has a state
// folder of its own of that length too, where its socket goes when the runtime folder is too long
// for it.
class CFirstInstance
{
public:
    explicit CFirstInstance(const QProcessEnvironment& settings = {}, std::size_t runtimeLength = 0,
                            std::size_t stateLength = 0)
    {
        const auto folderOfLength = [this](std::size_t length, char filler) {
            if (length <= m_base.Path().size() + 1)
                return m_base.Path();
            const std::string folder = m_base.Path() + "/" + std::string(length - m_base.Path().size() - 1, filler);
            return mkdir(folder.c_str(), 0700) == 0 ? folder : std::string();
        };
        m_runtime = folderOfLength(runtimeLength, 'r');
        const std::string state = stateLength > 0 ? folderOfLength(stateLength, 's') : std::string();
        if (m_runtime.empty() || (stateLength > 0 && state.empty()))
            return;
        m_log = m_base.File("acted.txt");
        m_socket = m_runtime + "/Zevo/single-instance-test";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(m_runtime));
        if (!state.empty()) {
            environment.insert("XDG_STATE_HOME", QString::fromStdString(state));
            if (m_socket.size() >= sizeof(sockaddr_un::sun_path))
                m_socket = state + "/Zevo/single-instance-test";
        }
        environment.insert(FirstInstanceLog, QString::fromStdString(m_log));
        environment.insert(settings);
        m_process.setProcessEnvironment(environment);
        m_process.start(QCoreApplication::applicationFilePath(), {});
        m_listening = m_process.waitForStarted(30000) && WaitUntilListening(m_process);
    }
    // Its folder goes with everything in it, start lock included.
    ~CFirstInstance()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    CFirstInstance(const CFirstInstance&) = delete;
    CFirstInstance& operator=(const CFirstInstance&) = delete;

    bool IsListening() const { return m_listening; }
    pid_t Pid() const { return static_cast<pid_t>(m_process.processId()); }
    const std::string& Runtime() const { return m_runtime; }
    const std::string& Socket() const { return m_socket; }
    // Ends it with the line "last"; answers whether it ended well.
    bool EndWithLastLine()
    {
        return CSingleInstanceWinApp::HandToRunningInstance(m_socket, {"QuorvaneSuite", "last"}, "/")
            && m_process.waitForFinished(30000) && m_process.exitCode() == 0;
    }
    bool WaitForEnd() { return m_process.waitForFinished(30000) && m_process.exitCode() == 0; }
    // Starts this program again with its environment and the arguments, as a later start, and
    // answers how it ended: 2 when it handed its line to a running instance, -1 when it did not end.
    int StartLater(const QStringList& arguments)
    {
        QProcess later;
        later.setProcessEnvironment(m_process.processEnvironment());
        later.start(QCoreApplication::applicationFilePath(), arguments);
        if (!later.waitForFinished(30000)) {
            later.kill();
            later.waitForFinished(10000);
            return -1;
        }
        return later.exitCode();
    }
    // What it wrote to its standard error stream so far.
    std::string Errors() { return m_process.readAllStandardError().toStdString(); }
    // The lines it acted on, one a line.
    std::string Acted() const
    {
        std::ostringstream acted;
        acted << std::ifstream(m_log).rdbuf();
        return acted.str();
    }

private:
    ZEVO::Core::CTempFolder m_base{"zevo-first"};
    std::string m_runtime;
    std::string m_log;
    std::string m_socket;
    QProcess m_process;
    bool m_listening = false;
};

} // namespace

TEST(CSingleInstanceWinApp, LaterStartHandsItsArgumentsAndFolderToTheRunningInstance)
{
    ASSERT_TRUE(App()->IsServing());
    bool handed = false;
    std::thread later([&] {
        handed = CSingleInstanceWinApp::HandToRunningInstance(
            SocketPath(), {"QuorvaneSuite", "my--clean.xml", "Ä folder"}, "/home/reviewer");
    });
    App()->WaitForStart();
    later.join();
    EXPECT_TRUE(handed);
    ASSERT_EQ(App()->m_starts.size(), 1u);
    EXPECT_EQ(App()->m_starts[0].arguments,
              (std::vector<std::string>{"QuorvaneSuite", "my--clean.xml", "Ä folder"}));
    EXPECT_EQ(App()->m_starts[0].workingFolder, "/home/reviewer");
    App()->m_starts.clear();
}

TEST(CSingleInstanceWinApp, OversizedMessageIsDroppedWithoutACall)
{
    bool dropped = false;
    std::thread peer([&] {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(SocketPath()));
        if (!socket.waitForConnected(5000))
            return;
        QByteArray message;
        QDataStream(&message, QIODevice::WriteOnly) << quint32(0xFFFFFFF0);
        socket.write(message);
        socket.waitForBytesWritten(5000);
        dropped = socket.waitForDisconnected(30000) && socket.bytesAvailable() == 0;
        // A proper start afterwards still gets through.
        CSingleInstanceWinApp::HandToRunningInstance(SocketPath(), {"QuorvaneSuite"}, "/");
    });
    App()->WaitForStart();
    peer.join();
    EXPECT_TRUE(dropped);
    ASSERT_EQ(App()->m_starts.size(), 1u);
    EXPECT_EQ(App()->m_starts[0].arguments, std::vector<std::string>{"QuorvaneSuite"});
    App()->m_starts.clear();
}

TEST(CSingleInstanceWinApp, NoInstanceAtAPathAnswersFalse)
{
    EXPECT_FALSE(CSingleInstanceWinApp::HandToRunningInstance(
        CSingleInstanceWinApp::GetInstanceFolder(App()->GetInstanceId()) + "/nobody-listens", {"x"}, "/"));
}

TEST(CSingleInstanceWinApp, SocketFolderMustBeThisUsersPrivateFolder)
{
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime + "/Zevo";
    EXPECT_FALSE(CSingleInstanceWinApp::GetInstanceFolder(App()->GetInstanceId()).empty());
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(CSingleInstanceWinApp::GetInstanceFolder(App()->GetInstanceId()), "");
    chmod(folder.c_str(), 0700);
    EXPECT_EQ(CSingleInstanceWinApp::GetInstanceFolder(App()->GetInstanceId()), folder);

    // A link planted in its place is not followed.
    const ZEVO::Core::CTempFolder other("zevo-link");
    const std::string planted = other.File("runtime");
    ASSERT_EQ(mkdir(planted.c_str(), 0700), 0);
    ASSERT_EQ(symlink(other.Path().c_str(), (planted + "/Zevo").c_str()), 0);
    const CScopedEnv plantedRuntime("XDG_RUNTIME_DIR", planted);
    EXPECT_EQ(CSingleInstanceWinApp::GetInstanceFolder(App()->GetInstanceId()), "");
}

// A runtime folder under which the socket's path would not fit a socket address gives the user's
// state folder, as it gives every start of the user: one instance whatever the folder's length.
TEST(CSingleInstanceWinApp, ARuntimeFolderTooLongForTheSocketGivesTheStateFolder)
{
    const std::string name = App()->GetInstanceId();
    const std::size_t fits = sizeof(sockaddr_un::sun_path) - 1 - std::string("/Zevo/").size() - name.size();
    const ZEVO::Core::CTempFolder base("zevo-long");
    const CScopedEnv state("XDG_STATE_HOME", base.File("state"));
    for (const std::size_t length : {fits - 1, fits, fits + 1, fits + 9, std::size_t{200}}) {
        SCOPED_TRACE(length);
        ASSERT_LT(base.Path().size() + 1, length) << "the temporary folder's path is too long";
        const std::string runtime = base.Path() + "/" + std::string(length - base.Path().size() - 1, 'r');
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        const CScopedEnv longRuntime("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(CSingleInstanceWinApp::GetInstanceFolder(name),
                  length <= fits ? runtime + "/Zevo" : base.File("state") + "/Zevo");
    }
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (const char* log = std::getenv(FirstInstanceLog))
        return RunAsFirstInstance(argc, argv, log);
    // A runtime folder of the test's own, so no real instance is disturbed; it goes with its
    // socket and start lock when the tests end.
    const ZEVO::Core::CTempFolder runtime("zevo-runtime");
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    CRecordingApp app(argc, argv, "single-instance-test");
    if (!app.InitInstance())
        return 1;
    return RUN_ALL_TESTS();
}

// An instance that ends stops serving at once: a later start finds nobody and runs on its own.
// Serving again afterwards is a start of its own.
TEST(CSingleInstanceWinApp, AnEndingInstanceIsNoLongerHandedLaterStarts)
{
    ASSERT_TRUE(App()->IsServing());
    const std::string socket = SocketPath();
    App()->StopServing();
    EXPECT_FALSE(App()->IsServing());
    struct stat status{};
    EXPECT_NE(lstat(socket.c_str(), &status), 0);
    EXPECT_FALSE(CSingleInstanceWinApp::HandToRunningInstance(socket, {"QuorvaneSuite", "late.xml"}, "/home/reviewer"));
    App()->StopServing();
    EXPECT_TRUE(App()->InitInstance());
    EXPECT_TRUE(App()->IsServing());
}

// A later start that gives up waiting for an instance that does not answer (its process stopped,
// as Ctrl+Z stops it) withdraws its line and runs on its own: the instance, once it goes on, never
// acts on that line as well. Here the instance is this process, held up while the later start waits.
TEST(CSingleInstanceWinApp, ALineWithdrawnByALaterStartThatGaveUpIsNotActedOn)
{
    ASSERT_TRUE(App()->IsServing());
    QElapsedTimer waited;
    waited.start();
    bool handed = true;
    std::thread later([&] {
        handed = CSingleInstanceWinApp::HandToRunningInstance(SocketPath(), {"QuorvaneSuite", "given-up.xml"}, "/");
    });
    later.join();
    EXPECT_FALSE(handed);
    EXPECT_GE(waited.elapsed(), 9000);

    std::thread next([&] {
        handed = CSingleInstanceWinApp::HandToRunningInstance(SocketPath(), {"QuorvaneSuite", "next.xml"}, "/");
    });
    App()->WaitForStart();
    next.join();
    EXPECT_TRUE(handed);
    ASSERT_EQ(App()->m_starts.size(), 1u);
    EXPECT_EQ(App()->m_starts[0].arguments, (std::vector<std::string>{"QuorvaneSuite", "next.xml"}));
    App()->m_starts.clear();
}

// Only a line its later start confirmed after the receipt is acted on, however the connection
// ends: a start that gives up as the receipt arrives withdraws it.
TEST(CSingleInstanceWinApp, OnlyALineConfirmedAfterTheReceiptIsActedOn)
{
    struct Case
    {
        const char* name;
        bool waitsForReceipt;
        QByteArray after; // written once the receipt is read
        bool acted;
    };
    const Case cases[] = {
        {"withdrawn before the receipt", false, "", false},
        {"withdrawn as the receipt arrives", true, "", false},
        {"answered with another byte", true, "1", false},
        {"confirmed, and the connection ends at once", true, "2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::thread peer([&] {
            QLocalSocket socket;
            socket.connectToServer(QString::fromStdString(SocketPath()));
            if (!socket.waitForConnected(5000))
                return;
            socket.write(Message({"/", "QuorvaneSuite", c.name}));
            socket.waitForBytesWritten(5000);
            if (c.waitsForReceipt && socket.waitForReadyRead(5000) && socket.read(1) == "1" && !c.after.isEmpty()) {
                socket.write(c.after);
                socket.waitForBytesWritten(5000);
            }
            socket.abort();
            // A proper start afterwards ends the wait.
            CSingleInstanceWinApp::HandToRunningInstance(SocketPath(), {"QuorvaneSuite", "next.xml"}, "/");
        });
        App()->WaitForStart();
        if (App()->m_starts.size() == 1 && App()->m_starts[0].arguments.back() != "next.xml")
            App()->WaitForStart();
        peer.join();
        std::vector<std::vector<std::string>> expected;
        if (c.acted)
            expected.push_back({"QuorvaneSuite", c.name});
        expected.push_back({"QuorvaneSuite", "next.xml"});
        std::vector<std::vector<std::string>> got;
        for (const auto& start : App()->m_starts)
            got.push_back(start.arguments);
        EXPECT_EQ(got, expected);
        App()->m_starts.clear();
    }
}

// The same with two programs: the first instance is stopped (SIGSTOP, as Ctrl+Z) while a later
// start waits, then goes on; of the lines handed to it, it acts on the one confirmed only.
TEST(CSingleInstanceWinApp, AStoppedFirstInstanceActsOnlyOnLinesHandedOverAfterItWentOn)
{
    CFirstInstance first;
    ASSERT_TRUE(first.IsListening()) << "the first instance does not listen";

    ASSERT_EQ(kill(first.Pid(), SIGSTOP), 0);
    EXPECT_FALSE(CSingleInstanceWinApp::HandToRunningInstance(first.Socket(), {"QuorvaneSuite", "given-up.xml"}, "/"));
    ASSERT_EQ(kill(first.Pid(), SIGCONT), 0);
    EXPECT_TRUE(first.EndWithLastLine());
    EXPECT_EQ(first.Acted(), "QuorvaneSuite last \n");
}

// A later start that gave up on a frozen instance serves at the same path; when the frozen one
// goes on and ends, the socket stays with the newer instance, and a third start reaches it.
TEST(CSingleInstanceWinApp, AnInstanceThatEndsLeavesTheSocketOfTheOneThatReplacedIt)
{
    const CShortDeadline deadline(std::chrono::milliseconds(500));
    CFirstInstance first;
    ASSERT_TRUE(first.IsListening()) << "the first instance does not listen";
    ASSERT_EQ(kill(first.Pid(), SIGSTOP), 0);

    // This process is the later start that gives up on it.
    const std::string ownRuntime = std::getenv("XDG_RUNTIME_DIR");
    App()->StopServing();
    setenv("XDG_RUNTIME_DIR", first.Runtime().c_str(), 1);
    EXPECT_TRUE(App()->InitInstance());
    EXPECT_TRUE(App()->IsServing());

    ASSERT_EQ(kill(first.Pid(), SIGCONT), 0);
    ASSERT_EQ(kill(first.Pid(), SIGTERM), 0);
    EXPECT_TRUE(first.WaitForEnd());
    EXPECT_TRUE(HandOverWhileServing(first.Socket(), {"QuorvaneSuite", "third.xml"}));
    ASSERT_EQ(App()->m_starts.size(), 1u);
    EXPECT_EQ(App()->m_starts[0].arguments, (std::vector<std::string>{"QuorvaneSuite", "third.xml"}));
    App()->m_starts.clear();
    EXPECT_EQ(first.Acted(), "");

    // Its own socket goes when it ends.
    App()->StopServing();
    struct stat status{};
    EXPECT_NE(lstat(first.Socket().c_str(), &status), 0);
    setenv("XDG_RUNTIME_DIR", ownRuntime.c_str(), 1);
    EXPECT_TRUE(App()->InitInstance());
}

// A line as long as a program can be started with on this system is handed over whole.
TEST(CSingleInstanceWinApp, TheLongestCommandLineOfThisSystemIsHandedOver)
{
    // A quarter of the stack limit, and never more than 6 MiB, whatever that limit.
    const long longest = std::min(sysconf(_SC_ARG_MAX), 6L << 20);
    ASSERT_GT(longest, 0);
    // Each argument as long as one may be (128 KiB with its end), the environment's room left out.
    std::vector<std::string> arguments{"QuorvaneSuite"};
    for (long room = longest - (64 << 10); room > (128 << 10); room -= (128 << 10) + 8)
        arguments.push_back(std::string((128 << 10) - 1, static_cast<char>('a' + arguments.size() % 26)));
    EXPECT_TRUE(HandOverWhileServing(SocketPath(), arguments));
    ASSERT_EQ(App()->m_starts.size(), 1u);
    EXPECT_TRUE(App()->m_starts[0].arguments == arguments);
    App()->m_starts.clear();
}

// The two ways connections that never finish a hand-over end: their peers close them, or they are
// left open and the instance drops them at the deadline.
struct ConnectionsEnd
{
    const char* name;
    bool closedByPeers;
};
const ConnectionsEnd ConnectionsEnds[] = {
    {"closed by their peers", true},
    {"left open past the deadline", false},
};

// Connections of the user's own processes that hand over long lines and never confirm them: what
// they hold is given back when they close and when the deadline passes, and the instance goes on
// serving.
TEST(CSingleInstanceWinApp, ConnectionsThatNeverConfirmGiveBackWhatTheyHold)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator holds freed blocks back (its quarantine of 256 MB), so the "
                    "first instance's resident memory does not show what it gave back";
#endif
    constexpr int Deadline = 500;
    QProcessEnvironment settings;
    settings.insert(FirstInstanceDeadline, QString::number(Deadline));
    CFirstInstance first(settings);
    ASSERT_TRUE(first.IsListening()) << "the first instance does not listen";
    const long long before = ResidentBytes(first.Pid());
    // Long lines, as 1 MB command lines, each handed over and never confirmed.
    const QByteArray message = Message({"/", "QuorvaneSuite", QString(500'000, 'x')});
    constexpr int Connections = 200;
    for (const ConnectionsEnd& c : ConnectionsEnds) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<QLocalSocket>> peers;
        for (int i = 0; i < Connections; ++i) {
            auto peer = std::make_unique<QLocalSocket>();
            peer->connectToServer(QString::fromStdString(first.Socket()));
            if (!peer->waitForConnected(2000))
                continue;
            peer->write(message);
            while (peer->bytesToWrite() > 0 && peer->waitForBytesWritten(2000)) {
            }
            peer->waitForReadyRead(2000);
            peers.push_back(std::move(peer));
        }
        // Never more than the room the instance keeps for lines waiting at once.
        EXPECT_LE(ResidentBytes(first.Pid()) - before, 128 << 20);
        if (c.closedByPeers)
            peers.clear();
        const auto stillOpen = [&peers] {
            int open = 0;
            for (auto& peer : peers)
                open += peer->state() == QLocalSocket::ConnectedState && !peer->waitForDisconnected(0);
            return open;
        };
        // Every connection ends and what it held goes back; the limit only ends a wait for an
        // instance that keeps them (they go within a second of the deadline on an idle machine).
        QElapsedTimer waited;
        waited.start();
        while ((ResidentBytes(first.Pid()) - before > (32 << 20) || stillOpen() > 0) && waited.elapsed() < 30000)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_LE(ResidentBytes(first.Pid()) - before, 32 << 20);
        EXPECT_EQ(stillOpen(), 0);
    }
    EXPECT_TRUE(first.EndWithLastLine());
    EXPECT_EQ(first.Acted(), "QuorvaneSuite last \n");
}

// More idle connections than the instance has descriptors: accepting fails for a while, and the
// instance goes on listening; once the connections are closed or dropped at the deadline, a later
// start reaches it.
TEST(CSingleInstanceWinApp, AnInstanceOutOfDescriptorsGoesOnListening)
{
    constexpr int Descriptors = 64;
    for (const ConnectionsEnd& c : ConnectionsEnds) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment settings;
        settings.insert(FirstInstanceDeadline, "1500");
        settings.insert(FirstInstanceFiles, QString::number(Descriptors));
        CFirstInstance first(settings);
        ASSERT_TRUE(first.IsListening()) << "the first instance does not listen";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, first.Socket().c_str(), sizeof address.sun_path - 1);
        // Connected until the instance and its backlog are full: a full backlog of an instance
        // that has descriptors left is only one that has not accepted yet (the limit only ends a
        // wait for an instance that never accepts).
        std::vector<int> idle;
        for (bool connected = true; connected && idle.size() < 2 * Descriptors;) {
            const int peer = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            QElapsedTimer waited;
            waited.start();
            while (!(connected = connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                   && errno == EAGAIN
                   && (waited.elapsed() < 100 || OpenDescriptors(first.Pid()) < Descriptors)
                   && waited.elapsed() < 30000)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (connected)
                idle.push_back(peer);
            else
                close(peer);
        }
        QElapsedTimer waited;
        waited.start();
        while (OpenDescriptors(first.Pid()) < Descriptors && waited.elapsed() < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GE(OpenDescriptors(first.Pid()), Descriptors) << "the instance never ran out";
        if (c.closedByPeers) {
            for (const int peer : idle)
                close(peer);
            idle.clear();
        }
        // Dropped ones read as ended: those the instance had accepted at their deadline, the others
        // at theirs once it has accepted them (a few seconds; the limit only ends a wait for an
        // instance that keeps them).
        waited.restart();
        for (const int peer : idle) {
            char byte = 0;
            while (recv(peer, &byte, 1, 0) < 0 && errno == EAGAIN && waited.elapsed() < 30000)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            close(peer);
        }
        EXPECT_TRUE(CSingleInstanceWinApp::HandToRunningInstance(first.Socket(), {"QuorvaneSuite", "after.xml"}, "/"));
        EXPECT_TRUE(first.EndWithLastLine());
        EXPECT_EQ(first.Acted(), "QuorvaneSuite after.xml \nQuorvaneSuite last \n");
    }
}

// Every socket path that fits a socket address serves: the longest (the address's room less its
// end) and the lengths just below it, where a name longer than the socket's own would not fit.
// With the program's identifier, runtime folders of 63 and 65 bytes give such paths.
TEST(CSingleInstanceWinApp, EverySocketPathThatFitsASocketAddressServes)
{
    constexpr std::size_t Longest = sizeof(sockaddr_un::sun_path) - 1;
    const std::size_t below = std::string("/Zevo/single-instance-test").size();
    for (const std::size_t length : {Longest, Longest - 3, Longest - 4}) {
        SCOPED_TRACE(length);
        CFirstInstance first({}, length - below);
        ASSERT_EQ(first.Socket().size(), length);
        ASSERT_TRUE(first.IsListening()) << first.Errors();
        EXPECT_TRUE(CSingleInstanceWinApp::HandToRunningInstance(first.Socket(), {"QuorvaneSuite", "handed.xml"}, "/"));
        EXPECT_TRUE(first.EndWithLastLine());
        EXPECT_EQ(first.Acted(), "QuorvaneSuite handed.xml \nQuorvaneSuite last \n");
        EXPECT_EQ(first.Errors().find("Cannot listen"), std::string::npos);
    }
}

// An ending instance removes its socket file while it still listens there: once it has stopped,
// the file's inode number may go to another start's socket at the path, which a look afterwards
// would take for its own. A socket another start put there stays.
TEST(CSingleInstanceWinApp, AnEndingInstanceRemovesItsSocketWhileItStillListens)
{
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "another start's socket at the path" : "its own socket at the path");
        ASSERT_TRUE(App()->IsServing());
        const std::string path = SocketPath();
        // Another start that found this instance frozen: its socket takes the path.
        int other = -1;
        if (replaced) {
            const std::string fresh = CSingleInstanceWinApp::GetInstanceFolder(App()->GetInstanceId()) + "/other";
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, fresh.c_str(), sizeof address.sun_path - 1);
            other = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ASSERT_EQ(bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(listen(other, 1), 0);
            ASSERT_EQ(rename(fresh.c_str(), path.c_str()), 0);
        }
        WatchedSocket = path;
        RemovedWhileListening = 0;
        RemovedAfterListening = 0;
        App()->StopServing();
        WatchedSocket.clear();
        EXPECT_EQ(RemovedWhileListening, replaced ? 0 : 1);
        EXPECT_EQ(RemovedAfterListening, 0);
        struct stat status{};
        EXPECT_EQ(lstat(path.c_str(), &status) == 0, replaced);
        if (other >= 0) {
            close(other);
            unlink(path.c_str());
        }
        EXPECT_TRUE(App()->InitInstance());
    }
}

// What stands at the start lock's path is locked only when it is this user's own file: a link is
// not followed (the file it names is neither made nor locked) and a file of another user is left
// alone. The start says so and serves all the same.
TEST(CSingleInstanceWinApp, AStartLockThatIsNotTheUsersOwnFileIsLeftAlone)
{
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link" : "a file of another user");
        if (!link && !ZEVO::Testing::IsSuperuser()) {
            std::cout << "[  SKIPPED ] only the superuser can give a file to another user\n";
            continue;
        }
        const ZEVO::Core::CTempFolder runtime("zevo-lock");
        const std::string folder = runtime.File("Zevo");
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        const std::string lock = folder + "/single-instance-test.lock";
        const std::string named = runtime.File("named-by-the-link");
        if (link) {
            ASSERT_EQ(symlink(named.c_str(), lock.c_str()), 0);
        } else {
            std::ofstream(lock).close();
            ASSERT_TRUE(ZEVO::Testing::GiveToUnprivileged(lock));
        }

        const std::string ownRuntime = std::getenv("XDG_RUNTIME_DIR");
        App()->StopServing();
        setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
        std::ostringstream said;
        std::streambuf* const errors = std::cerr.rdbuf(said.rdbuf());
        const bool started = App()->InitInstance();
        std::cerr.rdbuf(errors);
        EXPECT_TRUE(started);
        EXPECT_TRUE(App()->IsServing());
        EXPECT_NE(said.str().find("Cannot lock " + lock + ": "), std::string::npos) << said.str();
        struct stat status{};
        EXPECT_NE(lstat(named.c_str(), &status), 0) << "the link was followed";
        ASSERT_EQ(lstat(lock.c_str(), &status), 0);
        EXPECT_EQ(S_ISLNK(status.st_mode), link);
        EXPECT_TRUE(HandOverWhileServing(SocketPath(), {"QuorvaneSuite", "unlocked.xml"}));
        ASSERT_EQ(App()->m_starts.size(), 1u);
        EXPECT_EQ(App()->m_starts[0].arguments, (std::vector<std::string>{"QuorvaneSuite", "unlocked.xml"}));
        App()->m_starts.clear();

        App()->StopServing();
        setenv("XDG_RUNTIME_DIR", ownRuntime.c_str(), 1);
        EXPECT_TRUE(App()->InitInstance());
    }
}

// Without a runtime folder, another user who made the user's folder in /tmp first takes nothing
// from the user: the socket goes to the user's own state folder, and a later start is handed to
// the first. The starts run as user 65534, and the superuser is the other user.
TEST(CSingleInstanceWinApp, AFolderInTmpTakenByAnotherUserLeavesTheSocketInTheUsersStateFolder)
{
    if (!ZEVO::Testing::IsSuperuser())
        GTEST_SKIP() << "only the superuser can act as another user";
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    const std::string reach = ZEVO::Testing::RunInChild(ZEVO::Testing::BecomeUnprivileged, [&program] {
        return std::string(ZEVO::Testing::MayAccess(program, X_OK) ? "reachable" : "unreachable");
    });
    if (reach != "reachable")
        GTEST_SKIP() << "the test program is closed to user 65534";
    const std::string shared = "/tmp/zevo-" + std::to_string(ZEVO::Testing::UnprivilegedId);
    struct stat status{};
    std::optional<CRemovedAtEnd> madeShared;
    if (lstat(shared.c_str(), &status) != 0) {
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        madeShared.emplace(shared);
    } else if (status.st_uid == ZEVO::Testing::UnprivilegedId) {
        GTEST_SKIP() << shared << " is user 65534's own already";
    }
    // Without a runtime folder, Qt makes one of its own for the user's starts: it goes too.
    std::optional<CRemovedAtEnd> qtRuntime;
    if (const passwd* user = getpwuid(ZEVO::Testing::UnprivilegedId)) {
        const std::string made = std::string("/tmp/runtime-") + user->pw_name;
        if (lstat(made.c_str(), &status) != 0)
            qtRuntime.emplace(made);
    }
    // In /tmp, which user 65534 can reach whatever the temporary folder.
    char home[] = "/tmp/zevo-homeXXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    const CRemovedAtEnd removedHome(home);
    ASSERT_TRUE(ZEVO::Testing::GiveToUnprivileged(home));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("XDG_RUNTIME_DIR");
    environment.remove("XDG_STATE_HOME");
    environment.insert("HOME", home);
    const std::string log = std::string(home) + "/acted.txt";
    environment.insert(FirstInstanceLog, QString::fromStdString(log));
    std::vector<std::unique_ptr<QProcess>> starts;
    const auto start = [&](const QStringList& arguments) {
        starts.push_back(std::make_unique<QProcess>());
        QProcess* process = starts.back().get();
        process->setProcessEnvironment(environment);
        process->setChildProcessModifier(ZEVO::Testing::BecomeUnprivileged);
        process->start(QString::fromStdString(program), arguments);
        return process;
    };
    QProcess* first = start({});
    ASSERT_TRUE(WaitUntilListening(*first)) << first->readAllStandardError().toStdString();
    const std::string socket = std::string(home) + "/.local/state/Zevo/single-instance-test";
    EXPECT_EQ(lstat(socket.c_str(), &status), 0);
    // A start that handed its line over ends with 2 here.
    QProcess* later = start({"later.xml"});
    EXPECT_TRUE(later->waitForFinished(30000));
    EXPECT_EQ(later->exitCode(), 2);
    QProcess* last = start({"last"});
    EXPECT_TRUE(last->waitForFinished(30000));
    EXPECT_EQ(last->exitCode(), 2);
    EXPECT_TRUE(first->waitForFinished(30000));
    EXPECT_EQ(first->exitCode(), 0);
    std::ostringstream acted;
    acted << std::ifstream(log).rdbuf();
    EXPECT_EQ(acted.str(), program + " later.xml \n" + program + " last \n");
}

// Four later starts with lines of the longest size a later start can have (12 MiB and 16 KiB)
// wait for their confirmation at once; a fifth, beyond the room kept for waiting lines, is dropped
// and its start runs on its own. None of them confirms, so none is acted on.
TEST(CSingleInstanceWinApp, FourLinesOfTheLongestSizeWaitAtOnce)
{
    constexpr qint64 Longest = (12 << 20) + (16 << 10);
    CFirstInstance first;
    ASSERT_TRUE(first.IsListening()) << "the first instance does not listen";
    const qint64 frame = Message({"/", "QuorvaneSuite", ""}).size() - 4;
    const QByteArray message = Message({"/", "QuorvaneSuite", QString((Longest - frame) / 2, 'x')});
    ASSERT_EQ(message.size(), Longest + 4);
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    std::vector<bool> receipts;
    for (int i = 0; i < 5; ++i) {
        auto peer = std::make_unique<QLocalSocket>();
        peer->connectToServer(QString::fromStdString(first.Socket()));
        ASSERT_TRUE(peer->waitForConnected(5000));
        peer->write(message);
        while (peer->bytesToWrite() > 0 && peer->waitForBytesWritten(5000)) {
        }
        receipts.push_back(peer->waitForReadyRead(5000) && peer->read(1) == "1");
        peers.push_back(std::move(peer));
    }
    EXPECT_EQ(receipts, (std::vector<bool>{true, true, true, true, false}));
    peers.clear();
    EXPECT_TRUE(first.EndWithLastLine());
    EXPECT_EQ(first.Acted(), "QuorvaneSuite last \n");
}

// Runtime and state folders both too long for the socket's path in a socket address: every start
// still finds the same listening place, and a later start, a process of its own, hands its line
// to the first.
TEST(CSingleInstanceWinApp, StartsUnderLongRuntimeAndStateFoldersFindOneInstance)
{
    for (const std::size_t length : {std::size_t{120}, std::size_t{200}}) {
        SCOPED_TRACE(length);
        CFirstInstance first({}, length, length);
        ASSERT_GE(first.Socket().size(), sizeof(sockaddr_un::sun_path));
        ASSERT_TRUE(first.IsListening()) << first.Errors();
        EXPECT_EQ(first.StartLater({"later.xml"}), 2);
        EXPECT_TRUE(first.EndWithLastLine());
        const std::string program = QCoreApplication::applicationFilePath().toStdString();
        EXPECT_EQ(first.Acted(), program + " later.xml \nQuorvaneSuite last \n");
        EXPECT_EQ(first.Errors().find("Cannot listen"), std::string::npos);
    }
}

// A process of another user that reaches the instance's socket (here the superuser opens the
// folder and the socket to user 65534 once the instance listens) is refused: it gets no receipt,
// and its line, confirmed all the same, is never acted on.
TEST(CSingleInstanceWinApp, AConnectionOfAnotherUserIsRefused)
{
    if (!ZEVO::Testing::IsSuperuser())
        GTEST_SKIP() << "only the superuser can act as another user";
    CFirstInstance first({}, 120, 120);
    ASSERT_TRUE(first.IsListening()) << first.Errors();
    const std::string folder = first.Socket().substr(0, first.Socket().rfind('/'));
    // The folder, reached by the child through its descriptor, whatever the folders above it.
    const int reach = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(reach, 0);
    ASSERT_EQ(chmod(folder.c_str(), 0711), 0);
    ASSERT_EQ(chmod(first.Socket().c_str(), 0666), 0);
    const QByteArray message = Message({"/", "QuorvaneSuite", "intruder.xml"}) + "2";
    const std::string answer = ZEVO::Testing::RunInChild(ZEVO::Testing::BecomeUnprivileged, [&] {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/single-instance-test", reach);
        const int peer = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return std::string("not connected: ") + std::strerror(errno);
        // The instance may close the connection before the line is even sent: that is a refusal too.
        if (send(peer, message.constData(), static_cast<std::size_t>(message.size()), MSG_NOSIGNAL) != message.size())
            return errno == EPIPE || errno == ECONNRESET ? std::string("refused")
                                                         : std::string("not sent: ") + std::strerror(errno);
        char receipt = 0;
        const ssize_t read = recv(peer, &receipt, 1, 0);
        return read == 1 ? std::string("receipt ") + receipt : std::string("refused");
    });
    close(reach);
    chmod(first.Socket().c_str(), 0600);
    chmod(folder.c_str(), 0700);
    EXPECT_EQ(answer, "refused");
    EXPECT_TRUE(first.EndWithLastLine());
    EXPECT_EQ(first.Acted(), "QuorvaneSuite last \n");
}
