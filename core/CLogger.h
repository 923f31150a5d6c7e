#pragma once

#include <list>
#include <string>

namespace ZEVO::Logging {

class CLogHandler;
class CLogRecord;

// A named logger. It does not own its handlers: the host that attaches a
// handler keeps it alive while it is attached. Copying a logger copies the list
// of handler pointers.
class CLogger
{
public:
    explicit CLogger(const std::string& name);

    // False at once when the logger is disabled. Otherwise builds a record and
    // dispatches it (no record is built while no handler is attached). Level 0 or 8 throws std::runtime_error "LogRecord level
    // can't be OFF or ALL"; a handler's exception passes on and the later
    // handlers do not see the record.
    bool Log(const int& level, const std::string& sourceFile, int sourceLine, const std::string& message);

    // Publishes the record to every handler in attachment order; false when disabled.
    bool Dispatch(CLogRecord& record);

    const std::string& GetName() const { return m_name; }
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

    // Appends a handler (ignored when null or already attached).
    void AddHandler(CLogHandler* handler);
    void RemoveHandler(CLogHandler* handler);
    const std::list<CLogHandler*>& GetHandlers() const { return m_handlers; }

private:
    std::string m_name;
    bool m_enabled = true;
    std::list<CLogHandler*> m_handlers;
};

} // namespace ZEVO::Logging
