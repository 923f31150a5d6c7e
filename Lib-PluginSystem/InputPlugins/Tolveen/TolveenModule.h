#pragma once

#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFilter.h"
#include "Lib-PluginSystem/InputPlugins/Frame/VendorXmlRecognition.h"

#include <string>
#include <vector>

namespace ZEVO::Tolveen {

// The INI file applied to every document's header: Tolveen.ini in the folder of the module that
// holds this code (Tolveen.so, or a test program), unless another folder is set.
std::string GetTolveenIniPath();
// Points the reader at another folder; an empty text goes back to the module's own.
void SetTolveenFolder(const std::string& folder);

// Where the samples lie: the DATA attributes of CHANNEL (place 0) and TYPICAL_CYCLE_CHANNEL
// (place 1) elements, in Base64.
const std::vector<InputPlugins::WaveformPlace>& TolveenWaveforms();

// Source label of the reader's records.
inline constexpr const char* TolveenReaderSource = ".\\TolveenReader";

// How the reader tells its files: by recognition, and by every read of a file it took.
const InputPlugins::VendorXmlRecognition& TolveenRecognition();

// Real Mortara files nest their elements a few levels deep, 4 at most
// (ECG/GLOBAL_MEASUREMENTS/AUTOMATIC_INTERPRETATION/STATEMENT): a file nested deeper than
// this is refused while it is parsed.
inline constexpr unsigned TolveenMaxDepth = 16;

} // namespace ZEVO::Tolveen
