#pragma once

#include <functional>
#include <string>

namespace ZEVO::Logging {
class CLogger;
}

// The logger of one input plugin. The frame is a static library linked into each plugin, built
// with hidden symbols, so every plugin library keeps its own pointer.
namespace ZEVO::InputPlugins {

// The kernel's "PluginSystem" logger once RegisterPlugin took it; null before. Never owned.
Logging::CLogger* GetPluginLogger();
void SetPluginLogger(Logging::CLogger* logger);

// Writes one record through the plugin logger; nothing when it is not set. A failing handler
// never breaks the reading that logs.
void PluginLog(int level, const char* source, int line, const std::string& message);

// Runs a step that never costs a document (applying the plugin's INI file, for one): an
// exception goes no further and is logged at WARNING as what + ": " + its text.
void SkipOnFailure(const char* source, int line, const std::string& what, const std::function<void()>& step);

// What SkipOnFailure logs when the plugin's INI file could not be applied to a file.
std::string IniNotApplied(const std::string& iniPath, const std::string& path);

} // namespace ZEVO::InputPlugins
