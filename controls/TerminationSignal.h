#pragma once

#include <functional>
#include <memory>

class QObject;

namespace ZEVO::Controls {

// Hears termination requests for as long as it exists: SIGTERM, SIGINT and SIGHUP (a closed
// terminal or a logout; a hang-up that the program was started to ignore, as nohup does, stays
// ignored). On the first request atOnce runs at once on a thread of the watch's own, whatever the
// GUI thread is busy with (a long read of a file cannot be interrupted), so it may only touch what
// is safe from any thread; then onRequest runs on the GUI thread, through context's event loop, so
// the program can end as the user would end it. A second request ends the process at once; an end
// that takes longer than graceSeconds after the first request (0: no limit) ends as EndWithin
// ends it, with its line on stderr and exit code 1.
// One watch at a time: a second one while the first exists throws std::logic_error. Without a way
// to hear the signals (no socket pair, no thread) they keep the action they had.
class CTerminationWatch
{
public:
    CTerminationWatch(QObject* context, unsigned graceSeconds, std::function<void()> onRequest,
                      std::function<void()> atOnce = {});
    // Waits for atOnce when it runs; a request after this has the action the signal had before.
    ~CTerminationWatch();
    CTerminationWatch(const CTerminationWatch&) = delete;
    CTerminationWatch& operator=(const CTerminationWatch&) = delete;

private:
    struct Private;
    std::unique_ptr<Private> m_private;
};

// From now on a termination request ends the process at once, as the signal's default does (for
// a state in which nothing can be saved any more).
void EndAtTerminationRequest();

// From now on the process ends within seconds, whatever holds it: when it still runs then, a line
// on stderr says so and the process ends at once with exit code 1. For the end of the program,
// once its event loop has ended, so that no wait of the end can keep it running for good.
void EndWithin(unsigned seconds);

} // namespace ZEVO::Controls
