/*
 * Log builds one record on its own stack and Dispatch passes it to the attached handlers in turn,
 * in the calling thread.
 */
#include "core/CLogger.h"

#include "core/CLogHandler.h"
#include "core/CLogRecord.h"

#include <algorithm>

namespace ZEVO::Logging {

CLogger::CLogger(const std::string& name)
    : m_name(name)
{
}

bool CLogger::Log(const int& level, const std::string& sourceFile, int sourceLine, const std::string& message)
{
    if (!m_enabled)
        return false;
    if (m_handlers.empty()) {
        // No handler would see the record: only its level is checked.
        CLogRecord::CheckLevel(level);
        return true;
    }
    CLogRecord record(level, *this, message, sourceFile, sourceLine);
    Dispatch(record);
    return true;
}

bool CLogger::Dispatch(CLogRecord& record)
{
    // Tested here too because Dispatch can be called without Log.
    if (!m_enabled)
        return false;
    // The handlers share one record, so each sees the sequence number left by the one before until
    // it sets its own.
    for (CLogHandler* handler : m_handlers)
        handler->Publish(record);
    return true;
}

void CLogger::AddHandler(CLogHandler* handler)
{
    if (handler && std::find(m_handlers.begin(), m_handlers.end(), handler) == m_handlers.end())
        m_handlers.push_back(handler);
}

void CLogger::RemoveHandler(CLogHandler* handler)
{
    // A handler that is not attached, or null, changes nothing.
    m_handlers.remove(handler);
}

} // namespace ZEVO::Logging
