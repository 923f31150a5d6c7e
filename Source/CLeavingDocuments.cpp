#include "Source/CLeavingDocuments.h"

#include "core/LargeMemory.h"
#include "ecgmodel/CECGDocument.h"
#include "graphics/dialogs/CProgressDialog.h"

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>

namespace {

// Frees the documents it was given a slice at each turn of the GUI thread's event loop, from when
// the dialog it waits for has gone (at once without one), then deletes itself and ends them at the
// next turn, which gives their memory back. A child of the application: what is left when the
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

    ~CFreeingOnTheEventLoop() override
    {
        // The memory goes back only once this has gone: Qt frees with it what it kept of the
        // dialog's connections, some of it made on the dialog's worker thread and so in that
        // thread's heap, which the giving back holds for a while (a third of a second after Load
        // State of 10,000), and the window's thread would wait that long to free there.
        if (m_documents && !QCoreApplication::closingDown())
            QTimer::singleShot(0, QCoreApplication::instance(),
                               [documents = std::shared_ptr<CLeavingDocuments>(std::move(m_documents))] {});
    }

private:
    std::unique_ptr<CLeavingDocuments> m_documents;
    QTimer m_turns;
};

} // namespace

CLeavingDocuments::CLeavingDocuments(ZEVO::PluginSystem::CDocumentPool::Entries entries)
{
    // Counted until it is enough for the memory to go back: for thousands of documents the count
    // alone takes a while.
    std::uint64_t leaving = 0;
    std::unordered_set<const ZEVO::CECGDocument*> counted;
    for (auto entry = entries.begin(); entry != entries.end() && leaving <= ZEVO::Core::FreedMemoryKeptForReuse;
         ++entry)
        if (entry->second.document && counted.insert(entry->second.document.get()).second)
            leaving += entry->second.document->GetMemorySize();
    m_giveBack = std::make_unique<ZEVO::Core::CGiveBackFreedMemory>(leaving);
    m_entries = std::move(entries);
}

CLeavingDocuments::CLeavingDocuments(std::unique_ptr<ZEVO::Core::CGiveBackFreedMemory> giveBack,
                                     ZEVO::PluginSystem::CDocumentPool::Entries entries)
    : m_giveBack(std::move(giveBack))
    , m_entries(std::move(entries))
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
        m_giveBack.reset();
        return;
    }
    std::unique_ptr<CLeavingDocuments> rest(new CLeavingDocuments(std::move(m_giveBack), std::move(m_entries)));
    m_entries.clear();
    // The progress dialog that runs this closes first; its event loop is not held up meanwhile.
    // Without one (jobs run at once) the freeing starts at the next turn.
    new CFreeingOnTheEventLoop(std::move(rest),
                               dynamic_cast<ZEVO::Graphics::CProgressDialog*>(QApplication::activeModalWidget()));
}
