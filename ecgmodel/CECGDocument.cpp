/*
 * Tracks which documents had ECGs loaded or released, and how many bytes they held afterwards.
 * Documents link themselves into one process-wide list guarded by changedLock: ECGsChanged enters
 * a document, TakeChangedECGs empties the list, and the destructor unlinks a document still in it.
 */
#include "ecgmodel/CECGDocument.h"

#include <mutex>

namespace ZEVO {

namespace {

std::mutex changedLock;
// The first of the documents whose ECGs changed, the last noted first.
CECGDocument* changedFirst = nullptr;

} // namespace

CECGDocument::CECGDocument(const char* formatName, const std::string& path, ProgressFunction progress)
    : m_formatName(formatName != nullptr ? formatName : "")
    , m_path(path)
    , m_progress(std::move(progress))
    , m_fileStamp(Core::StampOf(path))
{
}

CECGDocument::~CECGDocument()
{
    const std::lock_guard<std::mutex> lock(changedLock);
    if (!m_changedListed)
        return;
    (m_changedBefore ? m_changedBefore->m_changedAfter : changedFirst) = m_changedAfter;
    if (m_changedAfter)
        m_changedAfter->m_changedBefore = m_changedBefore;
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
    // The ECGs work on series of the annotated ECG, so they must go before it is cleaned. The
    // change noted next then records 0 bytes.
    clear();
    ECGsChanged();
    summary.Collect(m_annotatedECG);
    m_annotatedECG.Clean();
    summary.Restore(m_annotatedECG);
}

void CECGDocument::ECGsChanged()
{
    // Measured before locking, so other threads do not wait while the ECGs are walked.
    const std::uint64_t samples = GetMemorySize();
    const std::lock_guard<std::mutex> lock(changedLock);
    m_changedSamples = samples;
    // A listed document keeps its place and only its size is replaced: a load followed by an
    // unload before the next take is reported once, with 0 bytes.
    if (m_changedListed)
        return;
    m_changedListed = true;
    m_changedBefore = nullptr;
    m_changedAfter = changedFirst;
    if (changedFirst)
        changedFirst->m_changedBefore = this;
    changedFirst = this;
}

void CECGDocument::TakeChangedECGs(const std::function<void(const CECGDocument&, std::uint64_t)>& take)
{
    const std::lock_guard<std::mutex> lock(changedLock);
    while (CECGDocument* document = changedFirst) {
        changedFirst = document->m_changedAfter;
        if (changedFirst)
            changedFirst->m_changedBefore = nullptr;
        // Unlinked before take runs, so the document can be listed again by a later change.
        document->m_changedListed = false;
        document->m_changedAfter = nullptr;
        take(*document, document->m_changedSamples);
    }
}

} // namespace ZEVO
