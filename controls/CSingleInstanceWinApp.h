#pragma once

#include <QApplication>
#include <QStringList>

#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace ZEVO::Core {

// The application base of a program of which one instance runs per user. The first instance
// listens on a local socket named after the instance identifier, in a folder only the user can
// enter; a later start hands its arguments and working folder to it and ends. Connections from
// processes of other users are refused.
class CSingleInstanceWinApp : public QApplication
{
public:
    CSingleInstanceWinApp(int& argc, char** argv, const char* instanceId);
    ~CSingleInstanceWinApp() override;

    // False when another instance runs: this start's arguments went to it and the caller ends.
    // True for the first instance, which from now on receives later starts. Where no safe
    // folder or socket can be had, the program runs on its own and answers true.
    virtual bool InitInstance();

    // Called in the running instance, on the GUI thread, with a later start's arguments
    // (program name first) and the folder it was started in.
    virtual void OnSecondInstance(const std::vector<std::string>& arguments,
                                  const std::string& workingFolder);

    // Whether this instance receives later starts.
    bool IsServing() const { return m_server != nullptr; }
    // Receives no later start from now on (the program ends): a later start then finds no
    // instance and runs on its own, instead of handing its inputs to one that drops them.
    void StopServing();
    const std::string& GetInstanceId() const { return m_instanceId; }

    // The user's private folder of instance sockets: $XDG_RUNTIME_DIR/Zevo, or /tmp/zevo-<uid>
    // without one. Made with mode 0700; empty when it exists but is not a folder of this user
    // that only this user can enter.
    static std::string GetInstanceFolder();

    // Hands arguments and working folder to the instance listening at socketPath and waits for
    // its receipt. False when no instance of this user answers there, or when it does not answer
    // in time: the line is then withdrawn, and the instance never acts on it.
    static bool HandToRunningInstance(const std::string& socketPath,
                                      const std::vector<std::string>& arguments,
                                      const std::string& workingFolder);

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);
    // The working folder, then the arguments, of a confirmed later start.
    void ActOn(QStringList texts);

    std::string m_instanceId;
    QLocalServer* m_server = nullptr;
};

} // namespace ZEVO::Core
