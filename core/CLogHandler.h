#pragma once

#include "core/CPropertyMap.h"

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>

namespace ZEVO::Logging {

class CLogRecord;

// Base of every log handler. A handler drops records below its threshold,
// numbers the others from 0 and writes them somewhere. Publish may be called
// from several threads at once: each handler serialises its own work under
// m_mutex.
class CLogHandler
{
public:
    class LogCreationError : public std::runtime_error
    {
    public:
        explicit LogCreationError(const std::string& reason);
    };

    class LogPublishError : public std::runtime_error
    {
    public:
        explicit LogPublishError(const std::string& reason);
    };

    explicit CLogHandler(const int& level);
    // properties may be null (empty properties); otherwise they are copied.
    CLogHandler(const int& level, ZEVO::Core::CPropertyMap* properties);
    CLogHandler(const CLogHandler&) = delete;
    CLogHandler& operator=(const CLogHandler&) = delete;
    virtual ~CLogHandler() = default;

    virtual void Publish(CLogRecord& record) = 0;

    int GetLevel() const { return m_level; }
    const ZEVO::Core::CPropertyMap& GetProperties() const { return m_properties; }

protected:
    // The common start of every Publish, called with m_mutex held: false when
    // the threshold is OFF or the record's level is below it; otherwise writes
    // the next sequence number into the record and answers true.
    bool Accept(CLogRecord& record);

    std::int32_t m_level;
    std::uint32_t m_nextSequence = 0;
    ZEVO::Core::CPropertyMap m_properties;
    std::mutex m_mutex;
};

} // namespace ZEVO::Logging
