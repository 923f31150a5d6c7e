/*
 * Builds a log record and turns it into text. The constructor copies the texts, takes thread and
 * process ids from a per-thread cache, checks the level and stamps the time. ToString joins these
 * with the sequence number the record holds at that moment, so it has to run after a handler has
 * numbered the record.
 */
#include "core/CLogRecord.h"

#include "core/CLogger.h"
#include "core/LogLevel.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>
#include <sstream>
#include <stdexcept>

namespace ZEVO::Logging {

namespace {

// A thread's id and its process's id are asked of the system once: a record is made for every
// step of every file read. A forked child asks again.
thread_local std::uint32_t t_threadId = 0;
thread_local std::uint32_t t_processId = 0;

// Runs in the child after a fork. Only the forking thread lives on there, so clearing that
// thread's copies is enough.
void ForgetIds()
{
    t_threadId = 0;
    t_processId = 0;
}

void AskIds()
{
    // A static local, so the fork handler is registered once per process, by whichever thread
    // comes first. If registering fails, the ids are asked for at every record, because cached
    // ones could be stale in a child.
    static const bool forgetsAtFork = pthread_atfork(nullptr, nullptr, ForgetIds) == 0;
    if (t_threadId && forgetsAtFork)
        return;
    t_threadId = static_cast<std::uint32_t>(syscall(SYS_gettid));
    t_processId = static_cast<std::uint32_t>(getpid());
}

} // namespace

CLogTime CLogTime::Now()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    CLogTime result;
    result.m_time = now.tv_sec;
    result.m_millitm = static_cast<std::uint16_t>(now.tv_nsec / 1000000);
    const time_t seconds = now.tv_sec;
    tm local{};
    if (localtime_r(&seconds, &local)) {
        // tm_gmtoff counts seconds east of UTC, hence the sign: two hours east is 7200 and gives
        // -120.
        result.m_timezone = static_cast<std::int16_t>(-local.tm_gmtoff / 60);
        result.m_dstflag = static_cast<std::int16_t>(local.tm_isdst > 0 ? 1 : 0);
    }
    return result;
}

CLogRecord::CLogRecord(const int& level, const CLogger& logger, const std::string& message,
                       const std::string& sourceFile, int sourceLine)
    : m_level(level)
    , m_loggerName(logger.GetName())
    , m_message(message)
    , m_sourceFile(sourceFile)
    , m_sourceLine(static_cast<std::uint32_t>(sourceLine))
{
    AskIds();
    m_threadId = t_threadId;
    m_processId = t_processId;
    CheckLevel(level);
    m_time = CLogTime::Now();
}

void CLogRecord::CheckLevel(int level)
{
    if (level == ALL || level == OFF)
        throw std::runtime_error("LogRecord level can't be OFF or ALL");
}

const char* CLogRecord::ToString()
{
    std::ostringstream text;
    text << '\n'
         << EscapeLogText(m_loggerName) << '|' << GetLogLevelName(m_level) << '|' << FormatLogTime(m_time.m_time)
         << m_time.m_millitm << '|' << m_sequence << '|' << EscapeLogText(m_sourceFile) << '|' << m_sourceLine << '|'
         << m_threadId << '|' << m_processId << '|' << EscapeLogText(m_message);
    // The returned pointer refers to m_text, so it holds only until the next ToString call or the
    // end of the record.
    m_text = text.str();
    return m_text.c_str();
}

std::string EscapeLogText(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\r': escaped += "\\r"; break;
        case '\n': escaped += "\\n"; break;
        case '|': escaped += "\\|"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

std::string FormatLogTime(std::int64_t t)
{
    const time_t seconds = static_cast<time_t>(t);
    tm local{};
    char buffer[64] = {};
    // strftime answers 0 when the text does not fit; the fallback keeps the same layout.
    if (!localtime_r(&seconds, &local) || std::strftime(buffer, sizeof buffer, "%d/%m/%Y %H:%M:%S.", &local) == 0)
        return "00/00/0000 00:00:00.";
    return buffer;
}

} // namespace ZEVO::Logging
