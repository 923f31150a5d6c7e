#pragma once

#include "ecgmodel/CECGDocumentBase.h"
#include "ecgmodel/CHeaderSummary.h"
#include "ecgmodel/ProgressFunction.h"

#include <cstdint>
#include <string>

namespace ZEVO {

// An opened ECG file, made by the reader of its format. The header is read when the
// document is made; the ECGs are read lazily by LoadECGs. The document counts as loaded
// when it holds m_expectedECGs ECGs.
class CECGDocument : public virtual CECGDocumentBase
{
public:
    // The reader's subclass sets m_expectedECGs.
    CECGDocument(const char* formatName, const std::string& path, ProgressFunction progress);

    // Reads the ECGs (and, where the format needs it, the rest of the header) and appends
    // them, calling m_progress when set. Throws on a file it cannot read.
    virtual void LoadECGs() = 0;

    // Bytes held by the samples of the document's ECGs (CECG::GetMemorySize).
    std::uint64_t GetMemorySize() const;

    // Releases the ECGs and cleans the header down to what summary keeps, so the document stays
    // in the study tree at a fraction of its size. The expected ECG count stays, so the document
    // counts as not loaded until LoadECGs reads it again.
    void Unload(CHeaderSummary& summary);

    std::string m_formatName; // the format name of the reader that made the document
    std::string m_path;
    ProgressFunction m_progress;
    std::uint16_t m_expectedECGs = 0;
};

} // namespace ZEVO
