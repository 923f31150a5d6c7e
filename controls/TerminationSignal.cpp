#include "controls/TerminationSignal.h"

#include <QObject>
#include <QSocketNotifier>

#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace ZEVO::Controls {

namespace {

// The handler only writes a byte: the GUI thread reads it and does the work.
int g_signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_requests = 0;

void OnTerminationSignal(int signal)
{
    if (g_requests != 0)
        _exit(128 + signal);
    g_requests = 1;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

void OnTerminationRequest(QObject* context, unsigned graceSeconds, std::function<void()> onRequest)
{
    if (g_signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context,
                     [graceSeconds, onRequest = std::move(onRequest)] {
                         char byte = 0;
                         [[maybe_unused]] const auto read = ::read(g_signalPipe[0], &byte, 1);
                         // The default action of SIGALRM ends the process, should the orderly end hang.
                         ::alarm(graceSeconds);
                         onRequest();
                     });
    std::signal(SIGTERM, &OnTerminationSignal);
    std::signal(SIGINT, &OnTerminationSignal);
}

} // namespace ZEVO::Controls
