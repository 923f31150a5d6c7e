#include "Source/CPlenvorSuite2App.h"

#include "controls/CDisplayOpening.h"
#include "controls/TerminationSignal.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr unsigned EndGraceSeconds = 20;

} // namespace

int main(int argc, char** argv)
{
    std::set_new_handler(&CPlenvorSuite2App::OutOfMemoryHandler);
    // Without a display (a terminal over ssh), the usage and a line that does not parse are still
    // answered in the terminal that typed them, and any other start says in one line why it ends.
    // The line is read as Qt left it, its own options taken out.
    const std::unique_ptr<CPlenvorSuite2App> application = [&argc, argv] {
        const ZEVO::Controls::CDisplayOpening opening([&argc, argv](const std::string& reason) {
            return CPlenvorSuite2App::AnswerWithoutDisplay(
                std::vector<std::string>(argv + std::min(argc, 1), argv + argc), reason);
        });
        return std::make_unique<CPlenvorSuite2App>(argc, argv);
    }();
    CPlenvorSuite2App& app = *application;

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
