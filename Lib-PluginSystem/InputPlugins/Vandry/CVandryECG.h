#pragma once

#include "Lib-PluginSystem/InputPlugins/Vandry/VandryXPaths.h"
#include "core/CXmlDomNode.h"
#include "ecgmodel/CECG.h"

#include <memory>
#include <string>

class CAnnotatedECG;

namespace ZEVO::Vandry {

// The one ECG of a Philips Sierra file: its rhythm leads (Base64, optionally XLI-compressed,
// offset removed, mains notch filtered), the ECG's items of the header, the device's
// interpretation and measurements, and the representative beats as a median ECG.
class CVandryECG final : public CECG
{
public:
    // Reads everything from the file. A Sierra file that does not parse leaves the ECG without
    // leads and with the status text "Cannot parse document: " and the parser's reason. Throws
    // the reader's refusal of a file that is no Sierra file (InputPlugins::OpenVendorXml),
    // std::runtime_error for a waveform parameter that is no number ("bad cast: ..."), a sample
    // rate or resolution of 0 or below, waveform data that is no Base64 or holds fewer samples
    // than the leads it declares.
    CVandryECG(const std::string& path, CAnnotatedECG& annotatedECG, std::uint16_t number, ProgressFunction progress);
    ~CVandryECG() override = default;

    // What a Base64 waveform text holds.
    struct Waveform {
        std::string data;       // Base64, XML white space allowed
        // Or, for a text decoded as it was read and never held: the bytes it decodes to (room for
        // PhilipsDecode64MaxBytes of its characters) and how many, or the decoder's negative error.
        std::unique_ptr<unsigned char[]> decoded;
        long long decodedCount = 0;
        bool compressed = false; // XLI
        int sampleRate = 0;      // Hz
        float scale = 0;         // mV per unit
        int leads = 0;
        int samplesPerLead = 0;
        int notchHz = 0;         // 0: no notch filter
        int offset = 0;          // subtracted from every sample
        std::string labels;      // separated by blanks
    };
    // Adds the leads of the waveform to target. XLI data that does not decode, fewer labels than
    // leads (looked at before anything is decompressed), or XLI leads that need more memory than
    // the process can be given add no leads and log a WARNING naming the cause; each XLI lead is
    // as long as its own chunk decodes to, never longer than the declared duration, and a lead of
    // another sample count says so in a WARNING. The other failures of the constructor's
    // description are thrown. The waveform's data is let go once it is decoded, before the leads
    // are made: the Base64 text of a long recording and its samples are never held together.
    static void DecodeWaveforms(CECG& target, Waveform& waveform);
};

// The recording's items of the header, each where the file gives a text: the ECG's description
// and reason, the visit's reason and performer, the time point with its relative time and
// reference event (the dosage), and the protocol, coded with the OID. An item that fails loses
// the rest of its group (description and reason; the others). The header read takes them as the
// recording's read does, so that the pages show them before the recording is read.
void ReadRecordingItems(const Core::CXmlDomNode& document, const XPaths::Oid& oid, CAnnotatedECG& ecg);

// The value and unit of a relative time text: every character of "-+0123456789." in order, and
// the first unit whose text occurs ("yr" a, "mo" mo, "wk" wk, "day" d, "hr" h, "min" min,
// "sec" s; none: empty).
std::pair<std::string, std::string> RelativeTimeValue(const std::string& text);

// Appends a filter control variable to a series, unless both values are empty: the first value
// as a physical quantity in Hz, the second as a text.
void AddFilterControlVariable(CSeries& series, const std::string& code, const std::string& firstCode,
                              const std::string& firstValue, const std::string& secondCode,
                              const std::string& secondValue);

} // namespace ZEVO::Vandry
