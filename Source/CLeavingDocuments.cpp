#include "Source/CLeavingDocuments.h"

#include "ecgmodel/CECGDocument.h"
#include "graphics/dialogs/CProgressDialog.h"

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <utility>

namespace {

// Frees the documents it was given a slice at each turn of the GUI thread's event loop, from when
// the dialog it waits for has gone (at once without one), then deletes itself. A child of the application: what is left when the
// application ends goes with it, before the pool and the readers' libraries.
class CFreeingOnTheEventLoop final : public QObject
{
public:
    CFreeingOnTheEventLoop(std::unique_ptr<CLeavingDocuments> documents, QObject* dialog)
        : QObject(QCoreApplication::instance())
        , m_documents(std::move(documents))
    {
        m_turns.setInterval(0);
        connect(&m_turns, &QTimer::timeout, this, [this] {
            if (!m_documents->FreeSlice())
                return;
            m_turns.stop();
            deleteLater();
        });
        if (dialog != nullptr)
            connect(dialog, &QObject::destroyed, &m_turns, qOverload<>(&QTimer::start));
        else
            m_turns.start();
    }

private:
    std::unique_ptr<CLeavingDocuments> m_documents;
    QTimer m_turns;
};

} // namespace

CLeavingDocuments::CLeavingDocuments(ZEVO::PluginSystem::CDocumentPool::Entries entries)
    : m_entries(std::move(entries))
{
}

bool CLeavingDocuments::FreeSlice()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(MaxSliceMs);
    for (std::size_t freed = 0; !m_entries.empty() && freed < MaxPerSlice && Clock::now() < end; ++freed)
        m_entries.erase(m_entries.begin());
    return m_entries.empty();
}

void CLeavingDocuments::FreeAll(const std::function<void(const std::function<void()>&)>& onGuiThread)
{
    bool done = false;
    while (!done && !ZEVO::Graphics::CProgressDialog::StopRequested())
        onGuiThread([this, &done] { done = FreeSlice(); });
    onGuiThread([this] { FreeTheRestLater(); });
}

void CLeavingDocuments::FreeTheRestLater()
{
    if (QCoreApplication::instance() == nullptr) {
        while (!FreeSlice()) {
        }
        return;
    }
    auto rest = std::make_unique<CLeavingDocuments>(std::move(m_entries));
    m_entries.clear();
    // The progress dialog that runs this closes first; its event loop is not held up meanwhile.
    // Without one (jobs run at once) the freeing starts at the next turn.
    new CFreeingOnTheEventLoop(std::move(rest),
                               dynamic_cast<ZEVO::Graphics::CProgressDialog*>(QApplication::activeModalWidget()));
}
