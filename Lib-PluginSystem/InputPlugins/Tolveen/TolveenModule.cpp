#include "Lib-PluginSystem/InputPlugins/Tolveen/TolveenModule.h"

#include "core/Folders.h"

namespace ZEVO::Tolveen {

namespace {
std::string g_folder;
}

std::string GetTolveenIniPath()
{
    std::string folder = g_folder;
    if (folder.empty())
        Core::GetModuleDirOfAddress(reinterpret_cast<const void*>(&GetTolveenIniPath), folder);
    return folder + "/Tolveen.ini";
}

void SetTolveenFolder(const std::string& folder)
{
    g_folder = folder;
}

} // namespace ZEVO::Tolveen
