#pragma once

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/tests/CLogCapture.h"
#include "core/CLogger.h"

// Test helper: while it lives, the plugin logger is a logger of its own whose records it keeps.
class CPluginRecordCapture
{
public:
    CPluginRecordCapture() : m_logger("PluginSystem"), m_capture(m_logger)
    {
        ZEVO::InputPlugins::SetPluginLogger(&m_logger);
    }
    ~CPluginRecordCapture() { ZEVO::InputPlugins::SetPluginLogger(nullptr); }

    const std::vector<CLogCapture::Record>& Records() const { return m_capture.Records; }
    std::vector<std::string> Messages(int level) const { return m_capture.Messages(level); }

private:
    ZEVO::Logging::CLogger m_logger;
    CLogCapture m_capture;
};
