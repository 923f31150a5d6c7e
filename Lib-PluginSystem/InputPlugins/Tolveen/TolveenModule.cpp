#include "Lib-PluginSystem/InputPlugins/Tolveen/TolveenModule.h"

#include "core/Folders.h"

namespace ZEVO::Tolveen {

namespace {
std::string g_folder;
}

std::string GetTolveenIniPath()
{
    std::string folder = g_folder;
    if (folder.empty())
        Core::GetModuleDirOfAddress(reinterpret_cast<const void*>(&GetTolveenIniPath), folder);
    return folder + "/Tolveen.ini";
}

const std::vector<InputPlugins::WaveformPlace>& TolveenWaveforms()
{
    static const std::vector<InputPlugins::WaveformPlace> places = {
        {{"CHANNEL"}, "DATA", InputPlugins::WaveformPlace::EText::Base64},
        {{"TYPICAL_CYCLE_CHANNEL"}, "DATA", InputPlugins::WaveformPlace::EText::Base64},
    };
    return places;
}

void SetTolveenFolder(const std::string& folder)
{
    g_folder = folder;
}

} // namespace ZEVO::Tolveen
