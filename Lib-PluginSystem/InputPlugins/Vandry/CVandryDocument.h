#pragma once

#include "ecgmodel/CECGDocument.h"

namespace ZEVO::Vandry {

// A Philips Sierra XML file: the header is read when the document is made, the one ECG when
// LoadECGs is first called. The INI file beside the plugin corrects the header after each read.
class CVandryDocument final : public CECGDocument
{
public:
    // Reads the header. Throws std::runtime_error "Cannot parse document: " and the parser's
    // reason for a file that does not parse, and the reader's refusal of a file that is no Sierra
    // file (InputPlugins::RequireRecognised); a file without a duration, a sampling rate or a
    // readable acquisition time expects no ECG.
    CVandryDocument(const std::string& path, ProgressFunction progress);
    // Reads nothing; the file is read by the first LoadECGs.
    CVandryDocument(const std::string& path, int ecgCount);
    ~CVandryDocument() override = default;

    // Reads the waveforms into the one ECG; nothing when it is there or none is expected. The
    // document then expects that one ECG, whatever count a stub was made with.
    // The reader's errors (a waveform parameter that is not a number, data too short for the
    // leads it declares) pass to the caller and leave no ECG behind.
    void LoadECGs() override;

private:
    // The reader's own lazy load, which LoadECGs runs on the file the header came from.
    void ReadECG();
    bool LoadHeader();
};

} // namespace ZEVO::Vandry
