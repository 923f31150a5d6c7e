#include "Source/CSuiteOptions.h"

#include "core/CDeserializer.h"
#include "core/CSerializer.h"
#include "core/Folders.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace Suite::Options {

namespace {

std::string ExamplesFolder()
{
    std::string folder;
    try {
        ZEVO::Core::GetModuleDir(nullptr, folder);
    } catch (const std::exception&) {
        folder.clear();
    }
    return (std::filesystem::path(folder) / "Examples").string();
}

} // namespace

CSuiteOptions::CSuiteOptions()
{
    Reset();
    PluginsDirectories.push_back("Plugins");
}

void CSuiteOptions::Reset()
{
    PluginsDirectories.clear();
    SpecificPlugins.clear();
    LastUrl.clear();
    iTimeOut = 60;
    LastFormatName.clear();
    LastDataFolder = ExamplesFolder();
    LastStateFileFolder.clear();
    LastPluginFolder.clear();
    bShowLimitedDialog = true;
}

void CSuiteOptions::Save(const std::string& path) const
{
    ZEVO::Core::CSerializer<ZEVO::Core::TEXT_ARCHIVE> serializer(path);
    serializer.Serialize("SuiteOptions", *this);
    serializer.Close();
}

void CSuiteOptions::Load(const std::string& path)
{
    {
        std::ifstream probe(path, std::ios::binary);
        if (!probe.is_open())
            throw std::runtime_error("Cannot open input file");
    }
    ZEVO::Core::CDeserializer<ZEVO::Core::TEXT_ARCHIVE> deserializer(path);
    deserializer.Deserialize("SuiteOptions", *this);
}

} // namespace Suite::Options
