#pragma once

#include <string>

namespace ZEVO::PluginSystem {

// "$Revision: 1.10 $" -> "1.10": the keyword without its first 11 and last 2 characters.
inline std::string RevisionNumber(const std::string& keyword)
{
    if (keyword.size() < 13)
        return std::string();
    return keyword.substr(11, keyword.size() - 13);
}

} // namespace ZEVO::PluginSystem
