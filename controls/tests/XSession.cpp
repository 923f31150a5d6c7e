#include "controls/tests/XSession.h"

#include <QProcessEnvironment>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace ZEVO::Testing {

namespace {

// How long the server may take to say which display it took.
constexpr int ServerStartMs = 30000;
// Between two keys, time for a menu to open.
constexpr int KeyDelayMs = 400;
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

std::uint32_t FindWindow(xcb_connection_t* connection, const std::string& prefix)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr), &std::free);
    if (!tree)
        return 0;
    const xcb_atom_t netName = Atom(connection, "_NET_WM_NAME");
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t window = children[i];
        for (const xcb_atom_t property : {netName, static_cast<xcb_atom_t>(XCB_ATOM_WM_NAME)}) {
            if (property != XCB_ATOM_NONE && Title(connection, window, property).rfind(prefix, 0) == 0 &&
                IsMapped(connection, window))
                return window;
        }
    }
    return 0;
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
        if (const std::uint32_t window = FindWindow(connection.get(), prefix))
            return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(WindowPollMs));
    } while (std::chrono::steady_clock::now() < end);
    return 0;
}

bool CXSession::Type(std::uint32_t window, const QStringList& keys)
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
        std::this_thread::sleep_for(std::chrono::milliseconds(KeyDelayMs));
        if (!run({"key", key}))
            return false;
    }
    return true;
}

bool CXSession::RequestClose(std::uint32_t window)
{
    const ConnectionPtr connection = Connect(m_display);
    if (!connection)
        return false;
    const xcb_atom_t protocols = Atom(connection.get(), "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = Atom(connection.get(), "WM_DELETE_WINDOW");
    if (protocols == XCB_ATOM_NONE || deleteWindow == XCB_ATOM_NONE)
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = protocols;
    event.data.data32[0] = deleteWindow;
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection.get(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    return xcb_flush(connection.get()) > 0;
}

} // namespace ZEVO::Testing
