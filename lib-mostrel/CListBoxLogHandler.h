#pragma once

#include "core/CLogHandlerFactory.h"
#include "lib-mostrel/LogListView.h"

class QTableWidget;

namespace ZEVO::Logging {

// Shows records as rows of a list that the host already shows (a logger page, for example)
// and keeps alive while the handler publishes; SetUpLogListColumns gives it its columns.
// Records may be published from any thread; the rows are added on the GUI thread.
class CListBoxLogHandler : public CLogListHandler
{
public:
    // Create with properties reads the list from the property "HWND" (a QTableWidget*) and
    // ignores the name; Create without properties answers null.
    class Factory : public CLogHandlerFactory
    {
    public:
        std::unique_ptr<CLogHandler> Create(const int& level, const std::string& name,
                                            ZEVO::Core::CPropertyMap* properties) override;
        std::unique_ptr<CLogHandler> Create(const int& level, const std::string& name) override;
    };

    // Throws LogCreationError "cannot init common controls" without a widget application. Must
    // be made on the GUI thread.
    CListBoxLogHandler(const int& level, QTableWidget* listView,
                       ZEVO::Core::CPropertyMap* properties);
    ~CListBoxLogHandler() override;
};

} // namespace ZEVO::Logging
