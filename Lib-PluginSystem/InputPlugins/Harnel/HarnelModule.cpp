#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelModule.h"

#include "core/Folders.h"

#include <sys/stat.h>

namespace ZEVO::Harnel {

namespace {
std::string g_folder;
}

std::string GetHarnelFolder()
{
    if (!g_folder.empty())
        return g_folder;
    // The library does not move while it is loaded.
    static const std::string moduleFolder = [] {
        std::string folder;
        Core::GetModuleDirOfAddress(reinterpret_cast<const void*>(&GetHarnelFolder), folder);
        return folder;
    }();
    return moduleFolder;
}

void SetHarnelFolder(const std::string& folder)
{
    g_folder = folder;
}

std::string GetHarnelIniPath()
{
    return GetHarnelFolder() + "/Harnel.ini";
}

std::string CheckRegularFile(const std::string& path, std::uint64_t* size)
{
    // Links are followed; a file that cannot be looked at counts as missing. One look at the file
    // tells its kind and its size: every file of a listed study is checked here.
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0)
        return "File '" + path + "' does not exist";
    if (!S_ISREG(status.st_mode))
        return "'" + path + "' is not a regular file";
    if (size)
        *size = static_cast<std::uint64_t>(status.st_size);
    return {};
}

} // namespace ZEVO::Harnel
