#pragma once

#include "Lib-PluginSystem/CPlugin.h"
#include "core/CLogger.h"

#include <map>
#include <memory>
#include <string>

namespace ZEVO::PluginSystem {

// The loaded plugin libraries, keyed by their path as listed when loading, and the logger
// "PluginSystem" that the kernel and every input plugin write to.
struct CPluginRegistry
{
    CPluginRegistry()
        : Logger("PluginSystem")
    {
    }

    std::map<std::string, std::shared_ptr<CPlugin>> Plugins;
    // Declared after Plugins so that it goes first: plugins hold a pointer to it only while loaded.
    ZEVO::Logging::CLogger Logger;
};

} // namespace ZEVO::PluginSystem
