/*
 * Runs a call on the thread context lives in, at once when already there and otherwise through
 * that thread's event loop.
 */
#include "controls/GuiThread.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace ZEVO::Controls {

void RunOnGuiThread(QObject* context, std::function<void()> call, GuiCall how)
{
    // A blocking queued call to the current thread would deadlock, so this test must come first.
    if (QThread::currentThread() == context->thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(context, std::move(call),
                              how == GuiCall::Wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

} // namespace ZEVO::Controls
