#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"

#include "core/CLogger.h"

namespace ZEVO::InputPlugins {

namespace {
Logging::CLogger* g_pluginLogger = nullptr;
}

Logging::CLogger* GetPluginLogger()
{
    return g_pluginLogger;
}

void SetPluginLogger(Logging::CLogger* logger)
{
    g_pluginLogger = logger;
}

void PluginLog(int level, const char* source, int line, const std::string& message)
{
    if (!g_pluginLogger)
        return;
    try {
        g_pluginLogger->Log(level, source, line, message);
    } catch (...) {
    }
}

} // namespace ZEVO::InputPlugins
