/*
 * Holds what the rest of the reader shares: the INI path, the recognition record, lead naming and
 * typed access to DOM texts. IntOf and DoubleOf build on TextOf and throw through BadCast, whereas
 * TextOf itself reports a missing node as empty text. The folder is a module-wide variable read at
 * each path request, so a change applies from the next request.
 */
#include "Lib-PluginSystem/InputPlugins/Vandry/VandryModule.h"

#include "Lib-PluginSystem/InputPlugins/Frame/NumberText.h"
#include "Lib-PluginSystem/InputPlugins/Frame/XmlUtilities.h"
#include "Lib-PluginSystem/InputPlugins/Vandry/CVandryVerifier.h"
#include "core/Folders.h"

#include <stdexcept>

namespace ZEVO::Vandry {

namespace {
// Empty means the module's own folder.
std::string g_folder;

// Being noreturn, it lets the callers dereference their optional straight after the check.
[[noreturn]] void BadCast(const char* xpath, const std::string& text)
{
    throw std::runtime_error(std::string("bad cast: the text '") + text + "' of " + xpath + " is not a number");
}
} // namespace

std::string GetVandryIniPath()
{
    std::string folder = g_folder;
    // The address of a function in this module identifies the module whose folder is wanted, not
    // the host program's.
    if (folder.empty())
        Core::GetModuleDirOfAddress(reinterpret_cast<const void*>(&GetVandryIniPath), folder);
    return folder + "/Vandry.ini";
}

const std::vector<InputPlugins::WaveformPlace>& VandryWaveforms()
{
    using Place = InputPlugins::WaveformPlace;
    static const std::vector<Place> places = {{{"parsedwaveforms"}, "", Place::EText::Base64}};
    return places;
}

const InputPlugins::VendorXmlRecognition& VandryRecognition()
{
    // The factory makes a new verifier each time, because a verifier keeps the state of its parse.
    static const InputPlugins::VendorXmlRecognition sierra = {
        "CPhilipsSierraECGManager::CanOpenFile\nOut Of Memory Exception\n", VandryReaderSource, 127, "restingecgdata",
        &VandryWaveforms(), {"restingecgdata"}, VandryMaxDepth, "Philips Sierra XML",
        [] { return std::unique_ptr<InputPlugins::CVendorXmlVerifier>(new CVandryVerifier); }};
    return sierra;
}

void SetVandryFolder(const std::string& folder)
{
    g_folder = folder;
}

CLeadID VandryLead(const std::string& label)
{
    using namespace LeadSpecification;
    static const char* const Names[] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
    for (int i = 0; i < 12; ++i)
        if (label == Names[i])
            return CLeadID(static_cast<LEAD_SPECIFICATION>(I + i), label);
    // The comparison is case-sensitive, so "AVR" also ends here.
    return CLeadID(C1, label);
}

std::string TextOf(const Core::CXmlDomNode& node, const char* xpath)
{
    std::string text;
    InputPlugins::GetNodeText(node, xpath, text);
    return text;
}

int IntOf(const Core::CXmlDomNode& node, const char* xpath)
{
    const std::string text = TextOf(node, xpath);
    const std::optional<int> value = InputPlugins::WholeInt(text);
    if (!value)
        BadCast(xpath, text);
    return *value;
}

double DoubleOf(const Core::CXmlDomNode& node, const char* xpath)
{
    const std::string text = TextOf(node, xpath);
    const std::optional<double> value = InputPlugins::WholeDouble(text);
    if (!value)
        BadCast(xpath, text);
    return *value;
}

std::string DocumentVersion(const Core::CXmlDomNode& document)
{
    return TextOf(document, "//restingecgdata/documentinfo/documentversion");
}

} // namespace ZEVO::Vandry
