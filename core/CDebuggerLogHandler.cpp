/*
 * Writes each record that Accept lets through to OutputDebugText as five lines: logger, level and
 * time, origin, process and thread, message.
 */
#include "core/CDebuggerLogHandler.h"

#include "core/CLogRecord.h"
#include "core/DebugTrace.h"
#include "core/LogLevel.h"

#include <boost/format.hpp>

namespace ZEVO::Logging {

CDebuggerLogHandler::CDebuggerLogHandler(const int& level, const std::string& name)
    : CDebuggerLogHandler(level, name, nullptr)
{
}

CDebuggerLogHandler::CDebuggerLogHandler(const int& level, const std::string& name,
                                         ZEVO::Core::CPropertyMap* properties)
    : CLogHandler(level, properties)
    , m_name(name)
{
}

void CDebuggerLogHandler::Publish(CLogRecord& record)
{
    // Held over Accept and all five calls, so the lines of two records published through this
    // handler at once do not mix.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Accept(record))
        return;
    using boost::format;
    using ZEVO::Core::OutputDebugText;
    // Texts are escaped as in the record's text form: one line stays one line.
    OutputDebugText((format("%s (Logger name: %s)\n") % EscapeLogText(m_name) % EscapeLogText(record.m_loggerName)).str());
    // boost::format throws when the number of arguments differs from the number of placeholders,
    // so a change to one of these texts must change both.
    OutputDebugText((format("Level: %s Time %s\n") % GetLogLevelName(record.m_level) % FormatLogTime(record.m_time.m_time)).str());
    OutputDebugText((format("Sequence: %d, from %s:%d\n") % record.m_sequence % EscapeLogText(record.m_sourceFile)
                     % record.m_sourceLine)
                        .str());
    OutputDebugText((format("Process ID: %d  -  Thread ID: %d\n") % record.m_processId % record.m_threadId).str());
    OutputDebugText((format("Message: %s\n") % EscapeLogText(record.m_message)).str());
}

} // namespace ZEVO::Logging
