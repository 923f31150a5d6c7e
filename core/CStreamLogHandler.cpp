/*
 * Binds a log handler to standard output or standard error by a substring of its name, then writes
 * each record that passes the handler's filter to that stream under the handler's lock.
 */
#include "core/CStreamLogHandler.h"

#include "core/CLogRecord.h"

#include <iostream>

namespace ZEVO::Logging {

CStreamLogHandler::CStreamLogHandler(const int& level, const std::string& name)
    : CStreamLogHandler(level, name, nullptr)
{
}

CStreamLogHandler::CStreamLogHandler(const int& level, const std::string& name, ZEVO::Core::CPropertyMap* properties)
    : CLogHandler(level, properties)
    , m_name(name)
{
    std::ios::sync_with_stdio(true);
    // "out" is tested first, so a name such as "stdout-err" goes to standard output.
    if (name.find("out") != std::string::npos || name.find("OUT") != std::string::npos)
        m_stream = &std::cout;
    else if (name.find("err") != std::string::npos || name.find("ERR") != std::string::npos)
        m_stream = &std::cerr;
    else
        throw LogCreationError("Output stream " + name + " is not valid");
}

void CStreamLogHandler::Publish(CLogRecord& record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Accept(record))
        return;
    *m_stream << record.ToString();
}

} // namespace ZEVO::Logging
