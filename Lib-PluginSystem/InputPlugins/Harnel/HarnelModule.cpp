#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelModule.h"

#include "core/Folders.h"

namespace ZEVO::Harnel {

namespace {
std::string g_folder;
}

std::string GetHarnelFolder()
{
    if (!g_folder.empty())
        return g_folder;
    std::string folder;
    Core::GetModuleDirOfAddress(reinterpret_cast<const void*>(&GetHarnelFolder), folder);
    return folder;
}

void SetHarnelFolder(const std::string& folder)
{
    g_folder = folder;
}

std::string GetHarnelIniPath()
{
    return GetHarnelFolder() + "/Harnel.ini";
}

} // namespace ZEVO::Harnel
