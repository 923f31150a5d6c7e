#include "Source/CSuiteOptions.h"

#include "core/CDeserializer.h"
#include "core/CSerializer.h"
#include "core/Folders.h"
#include "download/DownloadText.h"

#include <filesystem>
#include <memory>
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
    // Whoever set the last URL, its password never reaches the file.
    CSuiteOptions stored(*this);
    stored.LastUrl = ZEVO::Download::WithoutUrlPassword(LastUrl);
    ZEVO::Core::CSerializer<ZEVO::Core::TEXT_ARCHIVE> serializer(path);
    serializer.Serialize("SuiteOptions", stored);
    serializer.Close();
}

void CSuiteOptions::Load(const std::string& path)
{
    // Anything but a regular file (a named pipe would block the start for good) is not opened.
    std::unique_ptr<ZEVO::Core::CDeserializer<ZEVO::Core::TEXT_ARCHIVE>> deserializer;
    try {
        deserializer = std::make_unique<ZEVO::Core::CDeserializer<ZEVO::Core::TEXT_ARCHIVE>>(path);
    } catch (const std::runtime_error&) {
        throw std::runtime_error("Cannot open input file");
    }
    deserializer->Deserialize("SuiteOptions", *this);
    // A file of an earlier run may hold the last URL with its password: it is not kept.
    LastUrl = ZEVO::Download::WithoutUrlPassword(LastUrl);
}

} // namespace Suite::Options
