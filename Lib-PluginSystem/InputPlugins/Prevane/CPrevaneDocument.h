#pragma once

#include "ecgmodel/CECGDocument.h"

#include <string>

namespace ZEVO::Prevane {

// One GE MUSE resting-ECG file. Built from a file it reads the header (acquisition times,
// demographics, site) and whether a rhythm recording exists (expected ECG count 1, else 0);
// LoadECGs reads the one ECG when it is first needed.
class CPrevaneDocument final : public CECGDocument
{
public:
    // A stub that does not open the file and expects ecgCount ECGs.
    CPrevaneDocument(const std::string& path, int ecgCount);
    CPrevaneDocument(const std::string& path, ProgressFunction progress);

    // Adds the one ECG unless it is there or none is expected; the document then expects that
    // one, whatever count a stub was made with. Throws the ECG reader's
    // std::runtime_error or std::logic_error for a file whose waveforms cannot be read.
    void LoadECGs() override;

    // True when the header was read. Throws std::runtime_error "Cannot parse document: " and the
    // parser's reason when the file does not load, and the reader's refusal of a file that is no
    // MUSE export (InputPlugins::RequireRecognised); nothing is written then.
    bool ReadHeader(const char* path);

private:
    // The reader's own lazy load, which LoadECGs runs on the file the header came from.
    void ReadECG();
};

} // namespace ZEVO::Prevane
