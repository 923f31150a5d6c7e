#include "Source/CPlenvorSuite2App.h"

#include <QSocketNotifier>

#include <csignal>
#include <new>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// A termination request (SIGTERM, SIGINT) ends the program as the user would, so the settings
// are written as at any ordinary end. A second request, or an end that takes longer than the
// grace period, ends the process at once.
int g_signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_requests = 0;
constexpr unsigned EndGraceSeconds = 20;

void OnTerminationSignal(int signal)
{
    if (g_requests != 0)
        _exit(128 + signal);
    g_requests = 1;
    const char byte = 1;
    [[maybe_unused]] const auto written = write(g_signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    std::set_new_handler(&CPlenvorSuite2App::OutOfMemoryHandler);
    CPlenvorSuite2App app(argc, argv);

    if (socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
            char byte = 0;
            [[maybe_unused]] const auto read = ::read(g_signalPipe[0], &byte, 1);
            // The default action of SIGALRM ends the process, should the orderly end hang.
            alarm(EndGraceSeconds);
            app.RequestEnd();
        });
        std::signal(SIGTERM, &OnTerminationSignal);
        std::signal(SIGINT, &OnTerminationSignal);
    }

    int result = 0;
    // A request that came during start-up has ended it; the event loop is not entered then.
    if (app.InitInstance() && !app.IsEnding())
        result = app.exec();
    else if (app.HadCommandLineError())
        result = 1;
    app.ExitInstance();
    return result;
}
