#pragma once

#include <cstdint>
#include <string>

namespace ZEVO::Logging {

class CLogger;

// Wall-clock time of a record: seconds since 1 January 1970 (UTC), the
// milliseconds within that second, the local offset west of UTC in minutes and
// whether daylight saving time was in effect.
struct CLogTime
{
    std::int64_t m_time = 0;
    std::uint16_t m_millitm = 0;
    std::int16_t m_timezone = 0;
    std::int16_t m_dstflag = 0;

    static CLogTime Now();
};

// One logged event. Lives for one CLogger::Log call; handlers copy what they keep.
class CLogRecord
{
public:
    // Throws std::runtime_error "LogRecord level can't be OFF or ALL" for level 0 or 8.
    CLogRecord(const int& level, const CLogger& logger, const std::string& message, const std::string& sourceFile,
               int sourceLine);

    // Throws the constructor's error for a level no record may carry.
    static void CheckLevel(int level);

    // The record's one-line text form, built into m_text:
    // "\n" name|LEVEL|dd/mm/YYYY HH:MM:SS.<ms>|sequence|file|line|thread|process|message
    // with the time in local time and the milliseconds without leading zeros.
    // Carriage returns, line feeds and "|" inside the texts are written as the
    // escapes \r, \n and \| so that one record is always one line of the log.
    const char* ToString();

    std::int32_t m_level;
    std::string m_loggerName;
    std::string m_message;
    std::string m_text;
    CLogTime m_time;
    // Set by each handler that publishes the record, just before it writes it.
    std::uint32_t m_sequence = 0;
    std::string m_sourceFile;
    std::uint32_t m_sourceLine;
    std::uint32_t m_threadId;
    std::uint32_t m_processId;
};

// Escapes carriage return, line feed and "|" as \r, \n and \|.
std::string EscapeLogText(const std::string& text);

// The local time of t in the form "%d/%m/%Y %H:%M:%S." (no milliseconds).
std::string FormatLogTime(std::int64_t t);

} // namespace ZEVO::Logging
