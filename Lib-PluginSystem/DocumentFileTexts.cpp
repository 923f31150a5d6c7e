#include "Lib-PluginSystem/DocumentFileTexts.h"

namespace ZEVO::PluginSystem {

std::string ChangedFileText(const std::string& path)
{
    return "The file '" + path + "' has changed since it was opened; open it again.";
}

std::string MissingFileText(const std::string& path)
{
    return "The file '" + path + "' no longer exists.";
}

std::string UnreadableFileText(const std::string& path, const std::string& reason)
{
    return "The file '" + path + "' cannot be read: " + reason + ".";
}

} // namespace ZEVO::PluginSystem
