#include "Source/CPlenvorSuite2App.h"

#include "controls/TerminationSignal.h"

#include <new>

namespace {

constexpr unsigned EndGraceSeconds = 20;

} // namespace

int main(int argc, char** argv)
{
    std::set_new_handler(&CPlenvorSuite2App::OutOfMemoryHandler);
    CPlenvorSuite2App app(argc, argv);

    // A termination request (SIGTERM, SIGINT, SIGHUP) writes the settings at once, even while a
    // long read holds the GUI thread, then ends the program as the user would, so they are written
    // again as at any ordinary end. A second request, or an end that takes longer than the grace
    // period, ends the process at once.
    const ZEVO::Controls::CTerminationWatch watch(
        &app, EndGraceSeconds, [&app] { app.RequestEnd(); }, [&app] { app.SaveSettingsAtOnce(); });

    int result = 0;
    // A request that came during start-up has ended it; the event loop is not entered then.
    if (app.InitInstance() && !app.IsEnding())
        result = app.exec();
    else if (app.HadCommandLineError())
        result = 1;
    // However it began (File > Exit, the window's close, a request), the end is sure: a later
    // start no longer hands its inputs to this one, and an end held up by a wait that never
    // ends ends the process once the grace period is over.
    app.StopServing();
    ZEVO::Controls::EndWithin(EndGraceSeconds);
    app.ExitInstance();
    return result;
}
