#include "controls/TerminationSignal.h"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace ZEVO::Controls {

namespace {

constexpr std::array<int, 3> TerminationSignals{SIGTERM, SIGINT, SIGHUP};

// The handler only writes a byte to each listener: the GUI thread and the watch's thread read their
// byte and do the work; the watch's thread starts the grace period first.
int g_guiPipe[2] = {-1, -1};
int g_watchPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_requests = 0;
// Whether a watch exists (set and cleared on the thread that makes and ends watches).
std::atomic<bool> g_watching{false};

void OnTerminationSignal(int signal)
{
    if (g_requests != 0)
        _exit(128 + signal);
    const int savedErrno = errno;
    g_requests = 1;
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

bool IsIgnored(int signal)
{
    struct sigaction current{};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

} // namespace

struct CTerminationWatch::Private
{
    std::thread watcher;
    QPointer<QSocketNotifier> notifier;
    // The actions the signals had before the watch, given back when it ends.
    std::array<struct sigaction, TerminationSignals.size()> previous{};
    std::array<bool, TerminationSignals.size()> installed{};
    bool listening = false;
};

CTerminationWatch::CTerminationWatch(QObject* context, unsigned graceSeconds,
                                     std::function<void()> onRequest, std::function<void()> atOnce)
    : m_private(std::make_unique<Private>())
{
    if (g_watching.exchange(true))
        throw std::logic_error("A termination watch exists already: a second one would hear nothing");
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_guiPipe) != 0) {
        g_watching = false;
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_watchPipe) != 0) {
        ClosePair(g_guiPipe);
        g_watching = false;
        return;
    }
    try {
        // A byte 1 is a request, a byte 0 (or the pipe's end) ends the watch. The grace period
        // starts before anything of the end runs, so that an end that hangs, the call at once
        // included, ends as every other end does.
        m_private->watcher = std::thread([graceSeconds, atOnce = std::move(atOnce)] {
            char byte = 0;
            ssize_t got = 0;
            do
                got = ::read(g_watchPipe[0], &byte, 1);
            while (got < 0 && errno == EINTR);
            if (got != 1 || byte != 1)
                return;
            if (graceSeconds != 0)
                EndWithin(graceSeconds);
            if (atOnce)
                atOnce();
        });
    } catch (const std::system_error&) {
        ClosePair(g_guiPipe);
        ClosePair(g_watchPipe);
        g_watching = false;
        return;
    }
    m_private->listening = true;
    m_private->notifier = new QSocketNotifier(g_guiPipe[0], QSocketNotifier::Read, context);
    QObject::connect(m_private->notifier, &QSocketNotifier::activated, context,
                     [onRequest = std::move(onRequest)] {
                         char byte = 0;
                         [[maybe_unused]] const auto read = ::read(g_guiPipe[0], &byte, 1);
                         onRequest();
                     });
    g_requests = 0;

    struct sigaction action{};
    action.sa_handler = &OnTerminationSignal;
    // Interrupted system calls go on; the other termination signals wait while one is handled.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : TerminationSignals)
        sigaddset(&action.sa_mask, signal);
    for (std::size_t i = 0; i < TerminationSignals.size(); ++i) {
        const int signal = TerminationSignals[i];
        // A program started to outlive its terminal (nohup) keeps ignoring the hang-up.
        if (signal == SIGHUP && IsIgnored(signal))
            continue;
        m_private->installed[i] = ::sigaction(signal, &action, &m_private->previous[i]) == 0;
    }
}

CTerminationWatch::~CTerminationWatch()
{
    if (!m_private->listening)
        return;
    for (std::size_t i = 0; i < TerminationSignals.size(); ++i)
        if (m_private->installed[i])
            ::sigaction(TerminationSignals[i], &m_private->previous[i], nullptr);
    const char stop = 0;
    [[maybe_unused]] const auto written = ::write(g_watchPipe[1], &stop, 1);
    m_private->watcher.join();
    // The notifier reads the GUI end of the pair: it goes first, unless its context took it along.
    delete m_private->notifier.data();
    ClosePair(g_watchPipe);
    ClosePair(g_guiPipe);
    g_watching = false;
}

void EndWithin(unsigned seconds)
{
    try {
        std::thread([seconds] {
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            const std::string text =
                "The end took longer than " + std::to_string(seconds) + " s: the process ends now\n";
            [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text.data(), text.size());
            _exit(1);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the default action of SIGALRM ends the process instead. An earlier
        // deadline stays.
        const unsigned left = ::alarm(seconds);
        if (left != 0 && left < seconds)
            ::alarm(left);
    }
}

void EndAtTerminationRequest()
{
    for (const int signal : TerminationSignals)
        if (!(signal == SIGHUP && IsIgnored(signal)))
            std::signal(signal, SIG_DFL);
}

} // namespace ZEVO::Controls
