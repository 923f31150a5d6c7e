#pragma once

#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFilter.h"
#include "Lib-PluginSystem/InputPlugins/Frame/VendorXmlRecognition.h"
#include "core/CXmlDomNode.h"
#include "ecgmodel/CLeadID.h"

#include <string>
#include <vector>

namespace ZEVO::Vandry {

// The INI file applied to every document's header: Vandry.ini in the folder of the module that
// holds this code (Vandry.so, or a test program), unless another folder is set.
std::string GetVandryIniPath();
// Points the reader at another folder; an empty text goes back to the module's own.
void SetVandryFolder(const std::string& folder);

// Where the rhythm samples lie, as Base64 text: every parsedwaveforms element (place 0). The
// representative beats are short and stay in the markup.
const std::vector<InputPlugins::WaveformPlace>& VandryWaveforms();

// Source label of the reader's records.
inline constexpr const char* VandryReaderSource = ".\\VandryReader";

// How the reader tells its files: by recognition, and by every read of a file it took.
const InputPlugins::VendorXmlRecognition& VandryRecognition();

// Real Sierra files nest their elements a few levels deep, 6 at most
// (restingecgdata/measurements/leadmeasurements/leadmeasurement/leadqualitystates/inops): a file nested deeper than
// this is refused while it is parsed.
inline constexpr unsigned VandryMaxDepth = 16;

// The lead of a Sierra lead label: I to V6 by their exact names; any other label is lead C1
// keeping the label as its name.
CLeadID VandryLead(const std::string& label);

// Texts from the DOM of a Sierra file. "Text" is empty when the node is missing; "number" is the
// whole text converted, and a text that is no number (or empty) raises std::runtime_error
// "bad cast" naming the XPath.
std::string TextOf(const Core::CXmlDomNode& node, const char* xpath);
int IntOf(const Core::CXmlDomNode& node, const char* xpath);
double DoubleOf(const Core::CXmlDomNode& node, const char* xpath);

// Runs one guarded reading step: whatever it throws costs that step only.
template <class Step>
void Guarded(Step&& step)
{
    try {
        step();
    } catch (...) {
    }
}

// The document version: the text of //restingecgdata/documentinfo/documentversion.
std::string DocumentVersion(const Core::CXmlDomNode& document);

} // namespace ZEVO::Vandry
