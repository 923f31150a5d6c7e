#include "controls/CSingleInstanceWinApp.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using ZEVO::Core::CSingleInstanceWinApp;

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
    return CSingleInstanceWinApp::GetInstanceFolder() + "/" + App()->GetInstanceId();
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

// The environment variable that makes this program the first instance of another test: it
// writes each line it acts on to the file the variable names, and ends after the line "last".
const char* const FirstInstanceLog = "SINGLE_INSTANCE_TEST_FIRST_LOG";

int RunAsFirstInstance(int argc, char** argv, const std::string& log)
{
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
    if (!app.InitInstance())
        return 2;
    // Ends on its own should the test that started it fail.
    QTimer::singleShot(60000, &app, [&app] { app.exit(3); });
    return app.exec();
}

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
        CSingleInstanceWinApp::GetInstanceFolder() + "/nobody-listens", {"x"}, "/"));
}

TEST(CSingleInstanceWinApp, SocketFolderMustBeThisUsersPrivateFolder)
{
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime + "/Zevo";
    EXPECT_FALSE(CSingleInstanceWinApp::GetInstanceFolder().empty());
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(CSingleInstanceWinApp::GetInstanceFolder(), "");
    chmod(folder.c_str(), 0700);
    EXPECT_EQ(CSingleInstanceWinApp::GetInstanceFolder(), folder);

    // A link planted in its place is not followed.
    char other[] = "/tmp/zevo-linkXXXXXX";
    ASSERT_NE(mkdtemp(other), nullptr);
    const std::string planted = std::string(other) + "/runtime";
    ASSERT_EQ(mkdir(planted.c_str(), 0700), 0);
    ASSERT_EQ(symlink(other, (planted + "/Zevo").c_str()), 0);
    setenv("XDG_RUNTIME_DIR", planted.c_str(), 1);
    EXPECT_EQ(CSingleInstanceWinApp::GetInstanceFolder(), "");
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    unlink((planted + "/Zevo").c_str());
    rmdir(planted.c_str());
    rmdir(other);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (const char* log = std::getenv(FirstInstanceLog))
        return RunAsFirstInstance(argc, argv, log);
    // A runtime folder of the test's own, so no real instance is disturbed.
    char runtime[] = "/tmp/zevo-runtimeXXXXXX";
    if (mkdtemp(runtime) == nullptr)
        return 1;
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    ::testing::InitGoogleTest(&argc, argv);
    CRecordingApp app(argc, argv, "single-instance-test");
    if (!app.InitInstance())
        return 1;
    const int result = RUN_ALL_TESTS();
    const std::string folder = std::string(runtime) + "/Zevo";
    unlink((folder + "/single-instance-test").c_str());
    rmdir(folder.c_str());
    rmdir(runtime);
    return result;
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
    char runtime[] = "/tmp/zevo-firstXXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    const std::string log = std::string(runtime) + "/acted.txt";
    const std::string socket = std::string(runtime) + "/Zevo/single-instance-test";
    QProcess first;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime);
    environment.insert(FirstInstanceLog, QString::fromStdString(log));
    first.setProcessEnvironment(environment);
    first.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    struct stat status{};
    for (int i = 0; i < 200 && lstat(socket.c_str(), &status) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(lstat(socket.c_str(), &status), 0) << "the first instance does not listen";

    const auto pid = static_cast<pid_t>(first.processId());
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    EXPECT_FALSE(CSingleInstanceWinApp::HandToRunningInstance(socket, {"QuorvaneSuite", "given-up.xml"}, "/"));
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    EXPECT_TRUE(CSingleInstanceWinApp::HandToRunningInstance(socket, {"QuorvaneSuite", "last"}, "/"));
    EXPECT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);

    std::ostringstream acted;
    acted << std::ifstream(log).rdbuf();
    EXPECT_EQ(acted.str(), "QuorvaneSuite last \n");
    unlink(log.c_str());
    unlink(socket.c_str());
    unlink((socket + ".lock").c_str());
    rmdir((std::string(runtime) + "/Zevo").c_str());
    rmdir(runtime);
}
