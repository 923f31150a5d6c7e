/*
 * Holds what the reader's parts share: the folder of the INI file, the places of the waveform text
 * and the settings used to recognise a file.
 */
#include "Lib-PluginSystem/InputPlugins/Tolveen/TolveenModule.h"

#include "Lib-PluginSystem/InputPlugins/Tolveen/CTolveenVerifier.h"
#include "core/Folders.h"

namespace ZEVO::Tolveen {

namespace {
std::string g_folder;
}

std::string GetTolveenIniPath()
{
    // Works on a copy, so g_folder stays empty and the module's folder is looked up on each call
    // until one is set.
    std::string folder = g_folder;
    if (folder.empty())
        Core::GetModuleDirOfAddress(reinterpret_cast<const void*>(&GetTolveenIniPath), folder);
    return folder + "/Tolveen.ini";
}

const InputPlugins::VendorXmlRecognition& TolveenRecognition()
{
    // Built once, on first use. It keeps the address of the places list, which is static too and
    // so outlives this call.
    static const InputPlugins::VendorXmlRecognition mortara = {
        "CTolveenDocument::CanOpenFile\nOut Of Memory Exception\n", TolveenReaderSource, 138, "CHANNEL",
        &TolveenWaveforms(), {"ECG", "HOLTER_ECG"}, TolveenMaxDepth, "Mortara XML",
        [] { return std::unique_ptr<InputPlugins::CVendorXmlVerifier>(new CTolveenVerifier); }};
    return mortara;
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
