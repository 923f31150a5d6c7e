#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelModule.h"

#include "core/Folders.h"

#include <filesystem>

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
    // Links are followed; a file that cannot be looked at counts as missing.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status))
        return "File '" + path + "' does not exist";
    if (!std::filesystem::is_regular_file(status))
        return "'" + path + "' is not a regular file";
    if (size) {
        const std::uintmax_t bytes = std::filesystem::file_size(path, error);
        if (error)
            return "File '" + path + "' does not exist";
        *size = static_cast<std::uint64_t>(bytes);
    }
    return {};
}

} // namespace ZEVO::Harnel
