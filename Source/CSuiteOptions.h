#pragma once

// Boost 1.74's list.hpp uses this type without including it.
#include <boost/serialization/library_version_type.hpp>
#include <boost/serialization/list.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>

#include <list>
#include <map>
#include <string>

namespace Suite::Options {

// The main program's persistent settings: which input plugins to load at start-up and what the
// user last chose in the file, folder and URL dialogs. Kept as a Boost text archive
// ("Vireltra.txt") in the configuration folder.
class CSuiteOptions
{
public:
    CSuiteOptions();
    virtual ~CSuiteOptions() = default;

    // Defaults of every field; PluginsDirectories is left empty.
    void Reset();
    // Writes through a temporary file that replaces the old one only when complete. Throws
    // std::runtime_error when that fails; the old file then stays as it was.
    void Save(const std::string& path) const;
    // Throws std::runtime_error "Cannot open input file" for a file that cannot be opened and
    // "Error in deserialization: %s" for a broken one; fields read before the failure keep
    // their new values.
    void Load(const std::string& path);

    bool operator==(const CSuiteOptions&) const = default;

    std::string LastDataFolder;
    std::string LastFormatName;
    std::string LastStateFileFolder;
    std::string LastPluginFolder;
    // Folders relative to the program's folder whose plugin files are loaded at start-up.
    std::list<std::string> PluginsDirectories;
    // Plugin files by path; true = load at start-up.
    std::map<std::string, bool> SpecificPlugins;
    std::string LastUrl;
    // Download time-out in seconds.
    int iTimeOut = 60;
    bool bShowLimitedDialog = true;

    // The archive order differs from the declaration order: the map and the list come first.
    template <class Archive>
    void serialize(Archive& archive, const unsigned int /*version*/)
    {
        archive& BOOST_SERIALIZATION_NVP(SpecificPlugins);
        archive& BOOST_SERIALIZATION_NVP(PluginsDirectories);
        archive& LastDataFolder;
        archive& LastFormatName;
        archive& LastStateFileFolder;
        archive& LastPluginFolder;
        archive& LastUrl;
        archive& BOOST_SERIALIZATION_NVP(iTimeOut);
        archive& BOOST_SERIALIZATION_NVP(bShowLimitedDialog);
    }
};

} // namespace Suite::Options
