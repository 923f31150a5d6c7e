#pragma once

#include <QApplication>
#include <QStringList>

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

class QLocalSocket;
class QSocketNotifier;

namespace ZEVO::Core {

// The application base of a program of which one instance runs per user. The first instance
// listens on a local socket named after the instance identifier, in a folder only the user can
// enter; a later start hands its arguments and working folder to it and ends. A socket path too
// long for a socket address is reached through its folder's descriptor, so every folder serves
// whatever its length. Connections from processes of other users are refused. An instance removes only the socket it made: one that a
// later start found frozen and replaced leaves the newer instance's socket when it ends.
class CSingleInstanceWinApp : public QApplication
{
public:
    CSingleInstanceWinApp(int& argc, char** argv, const char* instanceId);
    ~CSingleInstanceWinApp() override;

    // False when another instance runs: this start's arguments went to it (or this start answers
    // them itself, as AnswersItsOwnLine decided) and the caller ends.
    // True for the first instance, which from now on receives later starts. Where no safe
    // folder or socket can be had, the program runs on its own and answers true.
    virtual bool InitInstance();

    // Called in the running instance, on the GUI thread, with a later start's arguments
    // (program name first) and the folder it was started in.
    virtual void OnSecondInstance(const std::vector<std::string>& arguments,
                                  const std::string& workingFolder);

    // Whether this instance receives later starts.
    bool IsServing() const { return m_listener != nullptr; }
    // Receives no later start from now on (the program ends): a later start then finds no
    // instance and runs on its own, instead of handing its inputs to one that drops them.
    void StopServing();
    const std::string& GetInstanceId() const { return m_instanceId; }

    // The user's private folder of the instance socket named socketName: $XDG_RUNTIME_DIR/Zevo;
    // without a runtime folder /tmp/zevo-<uid>, or, when that is not this user's private folder
    // (another user may have made it first), Zevo in the user's state folder ($XDG_STATE_HOME,
    // ~/.local/state). A runtime folder under which the socket's path would not fit a socket
    // address (108 bytes) gives the state folder too, as it did before such paths were served; a
    // state folder serves whatever its length.
    // Made with mode 0700; empty when none is a folder of this user that only this user can
    // enter. refused, when given, gets a sentence for each folder that was refused.
    static std::string GetInstanceFolder(const std::string& socketName, std::string* refused = nullptr);

    // Hands arguments and working folder to the instance listening at socketPath and waits for
    // its receipt. False when no instance of this user answers there, or when it does not answer
    // in time: the line is then withdrawn, and the instance never acts on it.
    static bool HandToRunningInstance(const std::string& socketPath,
                                      const std::vector<std::string>& arguments,
                                      const std::string& workingFolder);

    // How long each side of a hand-over waits for the other: a later start for the receipt, the
    // running instance for a connection's line and then for its confirmation. 10 s; tests shorten
    // it.
    static void SetHandOverDeadline(std::chrono::milliseconds deadline);

protected:
    // Asked in a later start once an instance of this user answers, before anything is handed to
    // it, with this start's arguments (program name first): true when this start answers its line
    // itself (a request for the usage, a line that does not parse): InitInstance then answers
    // false without handing anything over.
    virtual bool AnswersItsOwnLine(const std::vector<std::string>&) { return false; }

private:
    // Connects to the instance listening at socketPath; false when none of this user answers.
    static bool ConnectToRunningInstance(QLocalSocket& socket, const std::string& socketPath);
    // Hands the line over on a connection to the running instance and waits for its receipt, as
    // HandToRunningInstance says.
    static bool HandOver(QLocalSocket& socket, const std::vector<std::string>& arguments,
                         const std::string& workingFolder);
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);
    void OnDeadline(QLocalSocket* socket);
    // The working folder, then the arguments, of a confirmed later start.
    void ActOn(QStringList texts);

    std::string m_instanceId;
    // Watches the listening socket; parent of the connections it accepted.
    QSocketNotifier* m_listener = nullptr;
    int m_listenDescriptor = -1;
    // The socket file this instance made, known by its identity: the path may since hold another's.
    std::string m_socketPath;
    dev_t m_socketDevice = 0;
    ino_t m_socketInode = 0;
    // Bytes of lines (declared length included) that connections hold until confirmed or dropped.
    std::size_t m_heldBytes = 0;
    // Whether the last accept failed, so that a lasting failure is reported once.
    bool m_acceptFailing = false;
};

} // namespace ZEVO::Core
