/*
 * Gathers log messages in memory so that a test can check what was logged; a record that Accept
 * turns down is not kept.
 */
#pragma once

#include "core/CLogHandler.h"
#include "core/CLogRecord.h"

#include <mutex>
#include <string>
#include <vector>

namespace ZEVO::Framework::Testing {

// Keeps the message of every record it is given.
class CCollectingLogHandler : public ZEVO::Logging::CLogHandler
{
public:
    CCollectingLogHandler() : CLogHandler(0) {}

    void Publish(ZEVO::Logging::CLogRecord& record) override
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        if (Accept(record))
            m_messages.push_back(record.m_message);
    }

    // Read directly, without the mutex, so read it only while no other thread can publish.
    std::vector<std::string> m_messages;
};

} // namespace ZEVO::Framework::Testing
