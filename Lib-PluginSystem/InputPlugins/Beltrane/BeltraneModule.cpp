#include "Lib-PluginSystem/InputPlugins/Beltrane/BeltraneModule.h"

#include "core/Folders.h"

#include <filesystem>
#include <system_error>

namespace ZEVO::Beltrane {

namespace {
std::string g_folder;
}

std::string GetBeltraneFolder()
{
    if (!g_folder.empty())
        return g_folder;
    std::string folder;
    Core::GetModuleDirOfAddress(reinterpret_cast<const void*>(&GetBeltraneFolder), folder);
    return folder;
}

void SetBeltraneFolder(const std::string& folder)
{
    g_folder = folder;
}

std::string GetBeltraneIniPath()
{
    return GetBeltraneFolder() + "/Beltrane.ini";
}

bool OpenRegularFile(const std::string& path, std::ifstream& file)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || error)
        return false;
    file.open(path, std::ios::binary);
    return file.is_open();
}

} // namespace ZEVO::Beltrane
