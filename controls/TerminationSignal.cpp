#include "controls/TerminationSignal.h"

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace ZEVO::Controls {

namespace {

// The handler only writes a byte to each listener and starts the grace period: the GUI thread and
// the watch's thread read their byte and do the work.
int g_guiPipe[2] = {-1, -1};
int g_watchPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_requests = 0;
volatile std::sig_atomic_t g_graceSeconds = 0;

void OnTerminationSignal(int signal)
{
    if (g_requests != 0)
        _exit(128 + signal);
    const int savedErrno = errno;
    g_requests = 1;
    // The default action of SIGALRM ends the process, should the orderly end hang.
    ::alarm(static_cast<unsigned>(g_graceSeconds));
    const char byte = 1;
    [[maybe_unused]] const auto toGui = ::write(g_guiPipe[1], &byte, 1);
    [[maybe_unused]] const auto toWatch = ::write(g_watchPipe[1], &byte, 1);
    errno = savedErrno;
}

void ClosePair(int (&pair)[2])
{
    for (int& end : pair) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

} // namespace

struct CTerminationWatch::Private
{
    std::thread watcher;
    bool listening = false;
};

CTerminationWatch::CTerminationWatch(QObject* context, unsigned graceSeconds,
                                     std::function<void()> onRequest, std::function<void()> atOnce)
    : m_private(std::make_unique<Private>())
{
    if (g_guiPipe[0] >= 0)
        return; // one watch at a time
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_guiPipe) != 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_watchPipe) != 0) {
        ClosePair(g_guiPipe);
        return;
    }
    try {
        // A byte 1 is a request, a byte 0 (or the pipe's end) ends the watch.
        m_private->watcher = std::thread([atOnce = std::move(atOnce)] {
            char byte = 0;
            ssize_t got = 0;
            do
                got = ::read(g_watchPipe[0], &byte, 1);
            while (got < 0 && errno == EINTR);
            if (got == 1 && byte == 1 && atOnce)
                atOnce();
        });
    } catch (const std::system_error&) {
        ClosePair(g_guiPipe);
        ClosePair(g_watchPipe);
        return;
    }
    m_private->listening = true;
    auto* notifier = new QSocketNotifier(g_guiPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [onRequest = std::move(onRequest)] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(g_guiPipe[0], &byte, 1);
        onRequest();
    });
    g_graceSeconds = static_cast<std::sig_atomic_t>(graceSeconds);
    std::signal(SIGTERM, &OnTerminationSignal);
    std::signal(SIGINT, &OnTerminationSignal);
}

CTerminationWatch::~CTerminationWatch()
{
    if (!m_private->listening)
        return;
    EndAtTerminationRequest();
    const char stop = 0;
    [[maybe_unused]] const auto written = ::write(g_watchPipe[1], &stop, 1);
    m_private->watcher.join();
    // The notifier belongs to the context and may outlive the watch: its end of the pair stays.
    ClosePair(g_watchPipe);
}

void EndAtTerminationRequest()
{
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

} // namespace ZEVO::Controls
