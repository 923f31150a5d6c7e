#pragma once

#include <functional>

class QObject;

namespace ZEVO::Controls {

// Calls onRequest on the GUI thread, through context's event loop, when the process gets a
// termination request (SIGTERM or SIGINT), so the program can end as the user would end it. A
// second request, or an end that takes longer than graceSeconds after the first request, ends the
// process at once. Set up once; without a way to hear the signals (no socket pair) they keep their
// default action.
void OnTerminationRequest(QObject* context, unsigned graceSeconds, std::function<void()> onRequest);

} // namespace ZEVO::Controls
