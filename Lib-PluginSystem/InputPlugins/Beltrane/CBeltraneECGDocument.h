#pragma once

#include "ecgmodel/CECGDocument.h"

namespace ZEVO::Beltrane {

struct IshneHeader;

// An ISHNE Holter file: the patient and recording header is read when the document is made,
// the one ECG when LoadECGs is first called. Beltrane.ini beside the plugin corrects the header
// after both reads.
class CBeltraneECGDocument final : public CECGDocument
{
public:
    // Reads the header record (a short file leaves the record's defaults in place; the checksum
    // is checked only by LoadECGs). Throws std::runtime_error "Cannot open input file".
    // Progress: (1, 1) at the end.
    CBeltraneECGDocument(const std::string& path, ProgressFunction progress);
    // Reads nothing; the file is read by the first LoadECGs.
    CBeltraneECGDocument(const std::string& path, int ecgCount);
    ~CBeltraneECGDocument() override = default;

    // Reads the one ECG when it is not there yet and some is expected; the document then expects
    // that one, whatever count a stub was made with. Throws std::runtime_error with the reader's
    // text, leaving the document without ECG.
    void LoadECGs() override;

private:
    // The reader's own lazy load, which LoadECGs runs on the file the header came from.
    void ReadECG();
    void StoreHeader(const IshneHeader& header, std::int64_t fileSize);
    void ApplyIni();
};

} // namespace ZEVO::Beltrane
