#include "ecgmodel/CECGDocument.h"

namespace ZEVO {

CECGDocument::CECGDocument(const char* formatName, const std::string& path, ProgressFunction progress)
    : m_formatName(formatName != nullptr ? formatName : "")
    , m_path(path)
    , m_progress(std::move(progress))
    , m_fileStamp(Core::StampOf(path))
{
}

std::uint64_t CECGDocument::GetMemorySize() const
{
    std::uint64_t bytes = 0;
    for (const auto& ecg : *this) {
        if (ecg)
            bytes += ecg->GetMemorySize();
    }
    return bytes;
}

void CECGDocument::Unload(CHeaderSummary& summary)
{
    clear();
    summary.Collect(m_annotatedECG);
    m_annotatedECG.Clean();
    summary.Restore(m_annotatedECG);
}

} // namespace ZEVO
