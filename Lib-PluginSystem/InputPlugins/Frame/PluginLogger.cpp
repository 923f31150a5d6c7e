/*
 * Keeps the plugin's one logger pointer and sends log records through it; SkipOnFailure reports a
 * step that threw by the same way.
 */
#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"

#include "core/CLogger.h"
#include "core/LogLevel.h"

#include <exception>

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
    // SkipOnFailure logs from inside its catch blocks, so an exception let out here would escape
    // from it too.
    try {
        g_pluginLogger->Log(level, source, line, message);
    } catch (...) {
        // A failing log handler has nowhere to report to.
    }
}

void SkipOnFailure(const char* source, int line, const std::string& what, const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& error) {
        PluginLog(Logging::WARNING, source, line, what + ": " + error.what());
    } catch (...) {
        // A thrown object not derived from std::exception has no what() to log.
        PluginLog(Logging::WARNING, source, line, what + ": Unknown error");
    }
}

std::string IniNotApplied(const std::string& iniPath, const std::string& path)
{
    return "INI file " + iniPath + " not applied to " + path;
}

} // namespace ZEVO::InputPlugins
