#pragma once

#include <QProcess>

#include <cstdint>
#include <string>
#include <vector>

namespace ZEVO::Testing {

// A private X server (Xvfb, no window manager) for a program run as a separate process, and the
// two things a person does to its window that no signal stands in for: choose a menu item with
// the keyboard, and close the window from its title bar (the WM_DELETE_WINDOW request a window
// manager sends).
class CXSession
{
public:
    // Starts the server; IsRunning says whether it came up.
    CXSession();
    // Ends the server.
    ~CXSession();
    CXSession(const CXSession&) = delete;
    CXSession& operator=(const CXSession&) = delete;

    bool IsRunning() const { return !m_display.empty(); }
    // ":N", for the DISPLAY of the program.
    const std::string& Display() const { return m_display; }
    // Why the server did not come up.
    const std::string& Failure() const { return m_failure; }

    // The first mapped top-level window whose title starts with prefix, waiting for it at most
    // timeoutMs; 0 when there is none by then.
    std::uint32_t WaitForWindow(const std::string& prefix, int timeoutMs);
    // Gives the window the keyboard focus and presses the keys one after the other, each as
    // xdotool names it ("alt+f", "Up", "Return"), as a person types them: each key once the window
    // has answered a ping sent after the focus or the key before (so a menu that key opens is
    // open), within answerMs each; false when that failed.
    bool Type(std::uint32_t window, const QStringList& keys, int answerMs);
    // Asks the window to close, as its title bar's close button does; false when that failed.
    bool RequestClose(std::uint32_t window);
    // The other mapped top-level windows with a title (a message box over the window), in the
    // server's stacking order.
    std::vector<std::uint32_t> OtherWindows(std::uint32_t window);
    // Pings the window as a window manager does (_NET_WM_PING) and waits for the answer, at most
    // timeoutMs: once it came, the program has handled everything sent to its windows before the
    // ping, keys and close requests included. false when no answer came (a program that hangs).
    bool Ping(std::uint32_t window, int timeoutMs);

private:
    QProcess m_server;
    std::string m_display;
    std::string m_failure;
    // Tells one ping's answer from another's.
    std::uint32_t m_pings = 0;
};

} // namespace ZEVO::Testing
