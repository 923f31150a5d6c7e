#pragma once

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

} // namespace ZEVO::InputPlugins
