#pragma once

#include <functional>

class QObject;

namespace ZEVO::Controls {

// How a call made on another thread reaches the GUI thread.
enum class GuiCall {
    // The calling thread waits until the call ran, so what the call refers to stays valid meanwhile.
    Wait,
    // The calling thread goes on; the call runs when the GUI thread's event loop gets to it.
    Post,
};

// Runs call on the GUI thread, where context (a widget, the application) lives: at once when the
// caller is on that thread, otherwise queued to context as how says. A queued call is dropped when
// context is destroyed before it runs.
void RunOnGuiThread(QObject* context, std::function<void()> call, GuiCall how = GuiCall::Wait);

} // namespace ZEVO::Controls
