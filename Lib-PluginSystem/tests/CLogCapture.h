/*
 * Lets a test look at what was logged: the capture registers itself as a handler, and each
 * published record is appended to a list that the test reads directly or by level.
 */
#pragma once

#include "core/CLogHandler.h"
#include "core/CLogRecord.h"
#include "core/CLogger.h"

#include <string>
#include <vector>

// Collects the records of one logger while it lives.
class CLogCapture : public ZEVO::Logging::CLogHandler
{
public:
    struct Record
    {
        int level;
        std::string message;
        std::string source;
    };

    explicit CLogCapture(ZEVO::Logging::CLogger& logger)
        : CLogHandler(0)
        , m_Logger(logger)
    {
        // The logger gets a plain pointer to this object, so the destructor must take it back, and
        // the logger must outlive the capture.
        m_Logger.AddHandler(this);
    }
    ~CLogCapture() override { m_Logger.RemoveHandler(this); }

    void Publish(ZEVO::Logging::CLogRecord& record) override
    {
        Records.push_back({record.m_level, record.m_message, record.m_sourceFile});
    }

    std::vector<std::string> Messages(int level) const
    {
        std::vector<std::string> messages;
        for (const Record& record : Records)
            if (record.level == level)
                messages.push_back(record.message);
        return messages;
    }

    std::vector<Record> Records;

private:
    ZEVO::Logging::CLogger& m_Logger;
};
