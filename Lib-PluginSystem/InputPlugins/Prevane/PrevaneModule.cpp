/*
 * Holds what the reader's parts share: the recognition record, the place of the samples, the INI
 * folder, and the conversions from file text to leads and numbers. The two tables are
 * function-local statics, built at first use and then shared; the folder is one process-wide text
 * that SetPrevaneFolder changes.
 */
#include "Lib-PluginSystem/InputPlugins/Prevane/PrevaneModule.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/CPrevaneVerifier.h"
#include "core/Folders.h"
#include "core/LogLevel.h"

#include <boost/lexical_cast.hpp>

#include <cmath>
#include <stdexcept>

namespace ZEVO::Prevane {

namespace {
std::string g_folder;
}

std::string GetPrevaneFolder()
{
    // The module's folder is looked up anew on each call and not stored in g_folder, where an
    // empty text has to keep meaning unset.
    if (!g_folder.empty())
        return g_folder;
    std::string folder;
    Core::GetModuleDirOfAddress(reinterpret_cast<const void*>(&GetPrevaneFolder), folder);
    return folder;
}

void SetPrevaneFolder(const std::string& folder)
{
    g_folder = folder;
}

const InputPlugins::VendorXmlRecognition& PrevaneRecognition()
{
    static const InputPlugins::VendorXmlRecognition muse = {
        "CGEMuseECGManager::CanOpenFile\nOut Of Memory Exception\n", PrevaneReaderSource, 127, "TestDemographics",
        &PrevaneWaveforms(), {"RestingECG"}, PrevaneMaxDepth, "GE MUSE XML",
        [] { return std::unique_ptr<InputPlugins::CVendorXmlVerifier>(new CPrevaneVerifier); }};
    return muse;
}

const std::vector<InputPlugins::WaveformPlace>& PrevaneWaveforms()
{
    using Place = InputPlugins::WaveformPlace;
    static const std::vector<Place> places = {{{"WaveFormData"}, "", Place::EText::Base64}};
    return places;
}

std::string GetPrevaneIniPath()
{
    return GetPrevaneFolder() + "/Prevane.ini";
}

CLeadID LeadFromText(const std::string& text)
{
    using namespace LeadSpecification;
    static const std::pair<const char*, LEAD_SPECIFICATION> known[] = {
        {"I", I},     {"II", II},   {"III", III}, {"aVR", AVR}, {"aVL", AVL}, {"aVF", AVF},
        {"V1", V1},   {"V2", V2},   {"V3", V3},   {"V4", V4},   {"V5", V5},   {"V6", V6},
    };
    for (const auto& [name, code] : known)
        if (text == name)
            return CLeadID(code, text);
    // Matching above is exact, so v7 or avr falls through to a custom lead; only an empty text is
    // unknown.
    if (text.empty())
        return CLeadID(UNKNOWN, text);
    return CLeadID(CUSTOM_LEAD, text);
}

int WholeInt(const std::string& text, const std::string& what)
{
    try {
        // lexical_cast also rejects numbers outside the range of int, so 99999999999 throws rather
        // than wraps.
        return boost::lexical_cast<int>(text);
    } catch (const boost::bad_lexical_cast&) {
        throw std::runtime_error(what + " '" + text + "' is not a whole number");
    }
}

float WholeFloat(const std::string& text, const std::string& what)
{
    float value = 0;
    try {
        value = boost::lexical_cast<float>(text);
    } catch (const boost::bad_lexical_cast&) {
        throw std::runtime_error(what + " '" + text + "' is not a number");
    }
    // lexical_cast accepts texts such as nan and inf, which would pass as numbers without this
    // check.
    if (!std::isfinite(value))
        throw std::runtime_error(what + " '" + text + "' is not a number");
    return value;
}

void Warn(int line, const std::string& message)
{
    // The line is the caller's, passed as __LINE__, so the record points at the place that warned.
    InputPlugins::PluginLog(Logging::WARNING, PrevaneReaderSource, line, message);
}

} // namespace ZEVO::Prevane
