/*
 * Creates a log handler that publishes into a table widget supplied by the host. The factory takes
 * the table from the properties and hands it to the constructor, which passes it on to the
 * inherited publisher.
 */
#include "lib-mostrel/CListBoxLogHandler.h"

#include "core/CLogRecord.h"

#include <QApplication>
#include <QTableWidget>

namespace ZEVO::Logging {

std::unique_ptr<CLogHandler> CListBoxLogHandler::Factory::Create(
    const int& level, const std::string& /*name*/, ZEVO::Core::CPropertyMap* properties)
{
    if (properties == nullptr)
        return nullptr;
    QTableWidget* listView = properties->GetProperty<QTableWidget*>("HWND");
    return std::make_unique<CListBoxLogHandler>(level, listView, properties);
}

std::unique_ptr<CLogHandler> CListBoxLogHandler::Factory::Create(const int& /*level*/,
                                                                 const std::string& /*name*/)
{
    // Without properties there is no table to publish into.
    return nullptr;
}

CListBoxLogHandler::CListBoxLogHandler(const int& level, QTableWidget* listView,
                                       ZEVO::Core::CPropertyMap* properties)
    : CLogListHandler(level, properties)
{
    // The cast also gives null for a plain QCoreApplication, not only when no application object
    // exists.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        throw LogCreationError("cannot init common controls");
    m_publisher.SetView(listView);
}

CListBoxLogHandler::~CListBoxLogHandler() = default;

} // namespace ZEVO::Logging
