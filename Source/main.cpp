#include "Source/CPlenvorSuite2App.h"

#include "Source/CMainFrame.h"

#include <QSocketNotifier>

#include <csignal>
#include <new>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// A termination request (SIGTERM, SIGINT) closes the main window as the user would, so the
// settings are written as at any ordinary end.
int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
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
            if (CMainFrame* window = app.GetMainFrame())
                window->close();
            else
                app.quit();
        });
        std::signal(SIGTERM, &OnTerminationSignal);
        std::signal(SIGINT, &OnTerminationSignal);
    }

    int result = 0;
    if (app.InitInstance())
        result = app.exec();
    else if (app.HadCommandLineError())
        result = 1;
    app.ExitInstance();
    return result;
}
