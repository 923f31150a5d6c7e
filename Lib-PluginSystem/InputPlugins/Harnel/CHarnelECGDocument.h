#pragma once

#include "ecgmodel/CECGDocument.h"

namespace ZEVO::Harnel {

// An HL7 annotated-ECG file: the header is read when the document is made, the ECGs (one per
// series of the file) when LoadECGs is first called. The INI file beside the plugin corrects the
// header after every read.
class CHarnelECGDocument final : public CECGDocument
{
public:
    // Reads the header and counts the series; throws std::runtime_error with the reader's text
    // when the file cannot be read, is no annotated ECG ("File NOT supported or NOT valid") or
    // holds no series. Progress: (0, 2), (1, 2), (2, 2).
    CHarnelECGDocument(const std::string& path, ProgressFunction progress);
    // Reads nothing; the file is read by the first LoadECGs.
    CHarnelECGDocument(const std::string& path, int ecgCount);
    ~CHarnelECGDocument() override = default;

    // Reads the whole file and builds one ECG for each series it holds, which becomes the expected
    // count; nothing when the expected ECGs are there. Throws std::runtime_error when the file
    // cannot be read or holds no series.
    void LoadECGs() override;

private:
    // The reader's own lazy load, which LoadECGs runs on the file the header came from.
    void ReadECGs();
    void ApplyIni();
};

} // namespace ZEVO::Harnel
