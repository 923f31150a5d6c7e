#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelModule.h"

#include "core/FileSystem.h"
#include "core/Folders.h"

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
    switch (Core::KindOf(path, size)) {
    case Core::FileKind::Missing:
        return "File '" + path + "' does not exist";
    case Core::FileKind::Other:
        return "'" + path + "' is not a regular file";
    case Core::FileKind::Regular:
        break;
    }
    return {};
}

} // namespace ZEVO::Harnel
