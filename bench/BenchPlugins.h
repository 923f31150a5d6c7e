#pragma once

#include "Lib-PluginSystem/CKernel.h"
#include "core/Folders.h"

#include <string>

// The benchmarks that open files through the kernel load the plugins built beside them once.
namespace BenchPlugins {

inline void LoadPluginsOnce()
{
    static const bool loaded = [] {
        std::string folder;
        ZEVO::Core::GetModuleDir(nullptr, folder);
        ZEVO::PluginSystem::CKernel::Instance()->LoadPlugins(folder + "/Plugins", ".so", false);
        return true;
    }();
    (void)loaded;
}

} // namespace BenchPlugins
