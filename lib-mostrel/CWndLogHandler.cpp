/*
 * Gives a log handler a window of its own and puts the "Wnd" and "ListBox" factories into the
 * registry. The constructor posts the window's creation to the GUI thread, so records can arrive
 * before the list exists; they wait in the publisher until Create hands it the list. The handler
 * and the posted calls share one Window state, which lasts until the last of them lets go of it.
 * The destructor marks that state and posts the window's deletion.
 */
#include "lib-mostrel/CWndLogHandler.h"

#include "controls/GuiThread.h"
#include "core/CLogRecord.h"
#include "core/LogHandlerFactories.h"
#include "lib-mostrel/CListBoxLogHandler.h"

#include <QApplication>
#include <QPointer>
#include <QCloseEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <atomic>

namespace ZEVO::Logging {

namespace {

bool HasWidgetApplication()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// The handler's window: closing it hides it, so its rows are kept while the handler lives.
class CLogWindow : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        hide();
        event->ignore();
    }
};

// The factories of this library join the registry when the library is loaded.
const bool registeredAtLoad = (RegisterFrameLogHandlerFactories(), true);

} // namespace

void RegisterFrameLogHandlerFactories()
{
    CLogHandlerFactoryMap& factories = GetLogHandlerFactories();
    // An entry that is there already is left alone, so a factory put in earlier under the same
    // name stays.
    if (factories.count("Wnd") == 0)
        factories["Wnd"] = std::make_unique<CWndLogHandler::Factory>();
    if (factories.count("ListBox") == 0)
        factories["ListBox"] = std::make_unique<CListBoxLogHandler::Factory>();
}

struct CWndLogHandler::Window
{
    std::atomic<bool> m_bHandlerGone{false};
    QPointer<QWidget> m_window;     // GUI thread only
    QPointer<QTableWidget> m_list;  // GUI thread only

    // GUI thread only.
    void Create(const std::string& title, CLogListPublisher publisher)
    {
        // The handler may have been destroyed while this call was queued; a window made now would
        // have nobody left to close it.
        if (m_bHandlerGone)
            return;
        auto* window = new CLogWindow;
        window->setObjectName("WndLogHandler");
        window->setWindowTitle(QString::fromUtf8(title.c_str()));
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* list = new QTableWidget(window);
        list->setObjectName("Messages");
        SetUpLogListColumns(list);
        layout->addWidget(list);
        window->resize(1100, 420);
        window->show();
        m_window = window;
        m_list = list;
        // This comes after the columns are set up: SetView appends the waiting rows at once, and a
        // row is cut to the columns the list has.
        publisher.SetView(list);
    }
};

CWndLogHandler::CWndLogHandler(const int& level, const std::string& name)
    : CWndLogHandler(level, name, nullptr)
{
}

CWndLogHandler::CWndLogHandler(const int& level, const std::string& name,
                               ZEVO::Core::CPropertyMap* properties)
    : CLogListHandler(level, properties)
    , m_name(name)
    , m_windowState(std::make_shared<Window>())
{
    (void)registeredAtLoad;
    if (!HasWidgetApplication())
        throw LogCreationError("cannot init common controls");
    // Widgets are made on the GUI thread; the constructor does not wait for it.
    ZEVO::Controls::RunOnGuiThread(
        QCoreApplication::instance(),
        [state = m_windowState, title = m_name, publisher = m_publisher] { state->Create(title, publisher); },
        ZEVO::Controls::GuiCall::Post);
}

CWndLogHandler::~CWndLogHandler()
{
    m_windowState->m_bHandlerGone = true;
    if (QCoreApplication::instance() == nullptr)
        return;
    // The lambda holds its own copy of the shared pointer, because the handler's copy is gone when
    // the call runs. If creation was skipped there is no window, hence the test.
    const auto close = [state = m_windowState] {
        if (state->m_window)
            state->m_window->deleteLater();
    };
    ZEVO::Controls::RunOnGuiThread(QCoreApplication::instance(), close, ZEVO::Controls::GuiCall::Post);
}

QWidget* CWndLogHandler::GetWindow() const
{
    return m_windowState->m_window;
}

QTableWidget* CWndLogHandler::GetListView() const
{
    return m_windowState->m_list;
}

} // namespace ZEVO::Logging
