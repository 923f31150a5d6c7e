#pragma once

#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFile.h"
#include "Lib-PluginSystem/InputPlugins/Frame/IniInput.h"
#include "Lib-PluginSystem/InputPlugins/Frame/OneRecordingLoad.h"
#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Frame/SameFileLoad.h"
#include "Lib-PluginSystem/InputPlugins/Frame/VendorXmlRecognition.h"
#include "core/CXmlDomDocument.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGDocument.h"
#include "hl7model/CAnnotatedECG.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZEVO::InputPlugins {

// The lazy load of a vendor XML document that holds one recording (see LoadOneRecording), from the
// recording its header shows (see LoadFromSameFile; the reader TReader recognises the file and
// reads its header again): builds TECG (path, series 0, number 1, progress) and appends it, then applies the
// plugin's INI file again. A failure of the ECG reaches the caller as std::runtime_error with nothing appended; the
// INI file never costs the document.
template <class TECG, class TReader>
void LoadOneVendorECG(CECGDocument& document, const std::string& iniPath, const char* logSource)
{
    LoadFromSameFile(document, HeaderPassOf<TReader>(document), [&] {
        const bool built = LoadOneRecording(document, [&] {
            CSeries* series = &document.m_annotatedECG.component.GetOrGrow(0)->series;
            try {
                return std::make_shared<TECG>(document.m_path, series, 1, document.m_progress);
            } catch (const std::runtime_error&) {
                throw;
            } catch (const std::exception& e) {
                throw std::runtime_error(e.what());
            }
        });
        if (!built)
            return;
        SkipOnFailure(logSource, __LINE__, IniNotApplied(iniPath, document.m_path), [&] {
            ApplyIniInput(iniPath.c_str(), document.m_path.c_str(), &document.m_annotatedECG, false);
        });
    });
}

// Starts the reading of a vendor ECG from the file as it stands: its status text "None", then the
// file loaded into document (namespace-blind). False, with the status text "Cannot parse document: "
// and the parser's reason, when the file of the format does not load. Throws the reader's refusal
// of a file that is not of its format (LoadVendorFile).
inline bool OpenVendorXml(CECG& ecg, Core::CXmlDomDocument& document, const VendorXmlRecognition& format)
{
    ecg.m_text = "None";
    if (LoadVendorFile(document, ecg.m_path, format))
        return true;
    ecg.m_text = "Cannot parse document: " + document.parseErrorReason();
    return false;
}

// Loads what a vendor file's header is read from: the file without its samples (see
// CWaveformFilter), which gives the same values, unless the plugin's INI file takes values of the
// file, which may be anywhere; the whole file then, as for a file that the filter cannot follow.
// Throws the reader's refusal of a file that is not of its format (RequireRecognised,
// LoadVendorFile).
inline bool LoadVendorHeader(Core::CXmlDomDocument& document, const std::string& path,
                             const VendorXmlRecognition& format, const std::string& iniPath)
{
    if (!HasSpecialInput(iniPath.c_str())) {
        CWaveformFile file(path, *format.waveforms);
        if (file.LoadMarkup(document)) {
            RequireRecognised(document, path, format, file.Head());
            return true;
        }
    }
    return LoadVendorFile(document, path, format);
}

} // namespace ZEVO::InputPlugins
