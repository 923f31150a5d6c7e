#pragma once

#include "ecgmodel/CECGDocument.h"

namespace ZEVO::Tolveen {

// A Mortara XML file: the header (recording times, patient, site) is read when the document is
// made, the one ECG when LoadECGs is first called. Tolveen.ini corrects the header after both.
class CTolveenDocument final : public CECGDocument
{
public:
    // Reads the header. A file that does not load as XML gives an empty header and no ECG;
    // nothing is thrown for it.
    CTolveenDocument(const std::string& path, ProgressFunction progress);
    // Reads nothing; the file is read by the first LoadECGs.
    CTolveenDocument(const std::string& path, int ecgCount);
    ~CTolveenDocument() override = default;

    // Throws std::runtime_error "Cannot parse document: " and the parser's reason when the file
    // does not load as XML, and the reader's refusal of a file that is no Mortara file
    // (InputPlugins::RequireRecognised); the header is then untouched.
    bool ReadHeader(const char* path);

    // Builds the one ECG unless it is there or none is expected; the document then expects that
    // one, whatever count a stub was made with. Throws std::runtime_error with the
    // reader's text when the waveforms cannot be read; nothing is appended then.
    void LoadECGs() override;
};

} // namespace ZEVO::Tolveen
