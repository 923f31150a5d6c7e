#pragma once

#include "ecgmodel/CECGDocument.h"

namespace ZEVO::Corthane {

// A GE CardioSoft XML file: the header (recording times, patient, site, visit) is read when the
// document is made, the one ECG when LoadECGs is first called. Corthane.ini corrects the header
// after both.
class CCorthaneDocument final : public CECGDocument
{
public:
    // Reads the header. Throws std::runtime_error "Cannot parse document: " and the parser's
    // reason for a file that does not load as XML, and the reader's refusal of a file that is no
    // CardioSoft file (InputPlugins::RequireRecognised).
    CCorthaneDocument(const std::string& path, ProgressFunction progress);
    // Reads nothing; the file is read by the first LoadECGs.
    CCorthaneDocument(const std::string& path, int ecgCount);
    ~CCorthaneDocument() override = default;

    // Builds the one ECG unless it is there or none is expected; the document then expects that
    // one, whatever count a stub was made with. Throws std::runtime_error with the
    // reader's text when the waveforms cannot be read; nothing is appended then.
    void LoadECGs() override;
};

} // namespace ZEVO::Corthane
