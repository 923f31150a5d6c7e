#pragma once

#include "core/CLogHandlerFactory.h"
#include "lib-mostrel/LogListView.h"

#include <memory>
#include <string>

class QTableWidget;
class QWidget;

namespace ZEVO::Logging {

// Shows records as rows of a list in a window of its own, titled with the handler's name. The
// window lives on the GUI thread: a handler made on another thread has its window made there,
// and the constructor does not wait for it. Records may be published from any thread.
// Destroying the handler closes its window; closing the window only hides it.
class CWndLogHandler : public CLogListHandler
{
public:
    using Factory = CSimpleLogHandlerFactory<CWndLogHandler>;

    // Throws LogCreationError "cannot init common controls" without a widget application.
    CWndLogHandler(const int& level, const std::string& name);
    // The properties are kept but not read.
    CWndLogHandler(const int& level, const std::string& name, ZEVO::Core::CPropertyMap* properties);
    ~CWndLogHandler() override;


    const std::string& GetName() const { return m_name; }
    // GUI thread only; null until the window exists.
    QWidget* GetWindow() const;
    QTableWidget* GetListView() const;

private:
    struct Window;

    std::string m_name;
    // Shared with a window creation still queued for the GUI thread, which may run after the
    // handler is gone.
    std::shared_ptr<Window> m_windowState;
};

// Adds "Wnd" and "ListBox" to the registry of handler factories (once; later calls do nothing).
void RegisterFrameLogHandlerFactories();

} // namespace ZEVO::Logging
