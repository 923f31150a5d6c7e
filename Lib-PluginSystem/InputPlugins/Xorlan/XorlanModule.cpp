/*
 * Gives the INI path from a process-wide folder override or, without one, from the module's
 * location, looked up on each call.
 */
#include "Lib-PluginSystem/InputPlugins/Xorlan/XorlanModule.h"

#include "core/Folders.h"

namespace ZEVO::Xorlan {

namespace {
std::string g_folder;
}

std::string GetXorlanFolder()
{
    if (!g_folder.empty())
        return g_folder;
    std::string folder;
    // Any function of this module would serve as the address.
    Core::GetModuleDirOfAddress(reinterpret_cast<const void*>(&GetXorlanFolder), folder);
    return folder;
}

void SetXorlanFolder(const std::string& folder)
{
    g_folder = folder;
}

std::string GetXorlanIniPath()
{
    return GetXorlanFolder() + "/Xorlan.ini";
}

} // namespace ZEVO::Xorlan
