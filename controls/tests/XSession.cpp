#include "controls/tests/XSession.h"

#include <QProcessEnvironment>

#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ZEVO::Testing {

namespace {

// How long the server may take to say which display it took.
constexpr int ServerStartMs = 30000;
constexpr int WindowPollMs = 100;

struct CConnectionCloser
{
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using ConnectionPtr = std::unique_ptr<xcb_connection_t, CConnectionCloser>;

ConnectionPtr Connect(const std::string& display)
{
    ConnectionPtr connection(xcb_connect(display.c_str(), nullptr));
    if (connection && xcb_connection_has_error(connection.get()) != 0)
        connection.reset();
    return connection;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::char_traits<char>::length(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string Title(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->format != 8)
        return std::string();
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

bool IsMapped(xcb_connection_t* connection, xcb_window_t window)
{
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
        &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The window's title, from _NET_WM_NAME or else WM_NAME; empty when it has none.
std::string WindowTitle(xcb_connection_t* connection, xcb_window_t window)
{
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
        const xcb_atom_t property = Atom(connection, name);
        if (property == XCB_ATOM_NONE)
            continue;
        std::string title = Title(connection, window, property);
        if (!title.empty())
            return title;
    }
    return std::string();
}

// The top-level windows that are mapped and have a title, in the server's stacking order.
std::vector<xcb_window_t> TitledWindows(xcb_connection_t* connection, const std::string& prefix)
{
    std::vector<xcb_window_t> windows;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr), &std::free);
    if (!tree)
        return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const std::string title = WindowTitle(connection, children[i]);
        if (!title.empty() && title.rfind(prefix, 0) == 0 && IsMapped(connection, children[i]))
            windows.push_back(children[i]);
    }
    return windows;
}

// Sends the window a message of the window manager's protocols (WM_PROTOCOLS) as a window
// manager does: the protocol, a time stamp and the window; false when that failed. It returns once
// the server has delivered the message: a connection closed right after its last request can lose
// that request, and the window never hears of it.
bool SendProtocol(xcb_connection_t* connection, xcb_window_t window, const char* protocol, std::uint32_t stamp)
{
    const xcb_atom_t protocols = Atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t message = Atom(connection, protocol);
    if (protocols == XCB_ATOM_NONE || message == XCB_ATOM_NONE)
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = protocols;
    event.data.data32[0] = message;
    event.data.data32[1] = stamp;
    event.data.data32[2] = window;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    // The server answers requests in order: the answer to this one comes after the message went.
    const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> delivered(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr), &std::free);
    return delivered != nullptr;
}

} // namespace

CXSession::CXSession()
{
    // The server names the display it took on its standard output. -noreset: left to itself the
    // server starts anew whenever its last client leaves, and a program connecting just then (while
    // a window search of ours disconnects) loses its connection.
    m_server.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"});
    if (!m_server.waitForStarted(ServerStartMs)) {
        m_failure = "Xvfb cannot be started: " + m_server.errorString().toStdString();
        return;
    }
    QByteArray number;
    while (!number.contains('\n') && m_server.state() == QProcess::Running && m_server.waitForReadyRead(ServerStartMs))
        number += m_server.readAllStandardOutput();
    bool ok = false;
    const int display = number.trimmed().toInt(&ok);
    if (!ok) {
        m_failure = "Xvfb gave no display: " + m_server.readAllStandardError().toStdString();
        return;
    }
    m_display = ":" + std::to_string(display);
}

CXSession::~CXSession()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(10000))
        m_server.kill();
    m_server.waitForFinished(10000);
}

std::uint32_t CXSession::WaitForWindow(const std::string& prefix, int timeoutMs)
{
    const ConnectionPtr connection = Connect(m_display);
    if (!connection)
        return 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        if (const std::vector<xcb_window_t> windows = TitledWindows(connection.get(), prefix); !windows.empty())
            return windows.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(WindowPollMs));
    } while (std::chrono::steady_clock::now() < end);
    return 0;
}

bool CXSession::Type(std::uint32_t window, const QStringList& keys, int answerMs)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(m_display));
    const auto run = [&environment](const QStringList& arguments) {
        QProcess xdotool;
        xdotool.setProcessEnvironment(environment);
        xdotool.start("xdotool", arguments);
        return xdotool.waitForFinished(30000) && xdotool.exitStatus() == QProcess::NormalExit &&
               xdotool.exitCode() == 0;
    };
    if (!run({"windowfocus", "--sync", QString::number(window)}))
        return false;
    for (const QString& key : keys) {
        if (!Ping(window, answerMs) || !run({"key", key}))
            return false;
    }
    return true;
}

bool CXSession::RequestClose(std::uint32_t window)
{
    const ConnectionPtr connection = Connect(m_display);
    return connection && SendProtocol(connection.get(), window, "WM_DELETE_WINDOW", XCB_CURRENT_TIME);
}

std::vector<std::uint32_t> CXSession::OtherWindows(std::uint32_t window)
{
    std::vector<std::uint32_t> others;
    const ConnectionPtr connection = Connect(m_display);
    if (!connection)
        return others;
    for (const xcb_window_t other : TitledWindows(connection.get(), std::string()))
        if (other != window)
            others.push_back(other);
    return others;
}

bool CXSession::Ping(std::uint32_t window, int timeoutMs)
{
    const ConnectionPtr connection = Connect(m_display);
    if (!connection)
        return false;
    const xcb_atom_t protocols = Atom(connection.get(), "WM_PROTOCOLS");
    const xcb_atom_t ping = Atom(connection.get(), "_NET_WM_PING");
    // The answer is sent to the root window, to the clients that watch it (Qt 6.4 sends it to
    // those that watch its structure, window managers expect it among its children's events).
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection.get(), screen->root, XCB_CW_EVENT_MASK, &mask);
    const std::uint32_t stamp = ++m_pings;
    if (!SendProtocol(connection.get(), window, "_NET_WM_PING", stamp))
        return false;

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        while (xcb_generic_event_t* received = xcb_poll_for_event(connection.get())) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> guard(received, &std::free);
            if ((received->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
                continue;
            const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(received);
            if (answer->type == protocols && answer->data.data32[0] == ping && answer->data.data32[1] == stamp &&
                answer->data.data32[2] == window)
                return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (xcb_connection_has_error(connection.get()) != 0 || left.count() <= 0)
            return false;
        pollfd readable{xcb_get_file_descriptor(connection.get()), POLLIN, 0};
        poll(&readable, 1, static_cast<int>(left.count()));
    }
}

} // namespace ZEVO::Testing
