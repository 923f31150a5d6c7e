#pragma once

#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFilter.h"
#include "Lib-PluginSystem/InputPlugins/Frame/VendorXmlRecognition.h"
#include "ecgmodel/CLeadID.h"

#include <string>
#include <vector>

namespace ZEVO::Prevane {

// Source label of the reader's records.
inline constexpr const char* PrevaneReaderSource = ".\\PrevaneReader";

// How the reader tells its files: by recognition, and by every read of a file it took.
const InputPlugins::VendorXmlRecognition& PrevaneRecognition();

// Where the samples lie, as Base64 text: every WaveFormData element, rhythm and median (place 0).
const std::vector<InputPlugins::WaveformPlace>& PrevaneWaveforms();

// Real MUSE files nest their elements a few levels deep, 4 at most
// (RestingECG/Waveform/LeadData/WaveFormData): a file nested deeper than
// this is refused while it is parsed.
inline constexpr unsigned PrevaneMaxDepth = 16;

// The folder of Prevane.ini: the folder of the module that holds this code (Prevane.so, or a
// test program), unless set.
std::string GetPrevaneFolder();
// Points the reader at another folder; an empty text goes back to the module's own.
void SetPrevaneFolder(const std::string& folder);
std::string GetPrevaneIniPath();

// The lead of a LeadID text: I, II, III, aVR, aVL, aVF and V1 to V6 (exact letter case) by
// their codes; any other name as a custom lead labelled with it; no name as an unknown lead.
CLeadID LeadFromText(const std::string& text);

// Whole-text conversions of a file's number: the whole text, no blanks, nothing else. Throw
// std::runtime_error "<what> '<text>' is not a whole number" (or "... is not a number").
int WholeInt(const std::string& text, const std::string& what);
float WholeFloat(const std::string& text, const std::string& what);

// A WARNING record of the reader.
void Warn(int line, const std::string& message);

} // namespace ZEVO::Prevane
