#include "controls/CSingleInstanceWinApp.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>

#include <cstdlib>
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
