/*
 * Holds the threshold, the copied properties and the counter that handlers share through Accept,
 * which filters a record before numbering it.
 */
#include "core/CLogHandler.h"

#include "core/CLogRecord.h"
#include "core/LogLevel.h"

namespace ZEVO::Logging {

CLogHandler::LogCreationError::LogCreationError(const std::string& reason)
    : std::runtime_error("Cannot create log: " + reason)
{
}

CLogHandler::LogPublishError::LogPublishError(const std::string& reason)
    : std::runtime_error("Cannot publish message: " + reason)
{
}

CLogHandler::CLogHandler(const int& level)
    : m_level(level)
{
}

CLogHandler::CLogHandler(const int& level, ZEVO::Core::CPropertyMap* properties)
    : m_level(level)
{
    if (properties)
        m_properties = *properties;
}

bool CLogHandler::Accept(CLogRecord& record)
{
    if (m_level == OFF || record.m_level < m_level)
        return false;
    // A dropped record uses up no number, so accepted ones are numbered without gaps until the
    // 32-bit counter wraps to 0.
    record.m_sequence = m_nextSequence++;
    return true;
}

} // namespace ZEVO::Logging
