#pragma once

#include "core/FileSystem.h"
#include "ecgmodel/CECGDocumentBase.h"
#include "ecgmodel/CHeaderSummary.h"
#include "ecgmodel/ProgressFunction.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ZEVO {

// An opened ECG file, made by the reader of its format. The header is read when the
// document is made; the ECGs are read lazily by LoadECGs. The document counts as loaded
// when it holds m_expectedECGs ECGs.
class CECGDocument : public virtual CECGDocumentBase
{
public:
    // The reader's subclass sets m_expectedECGs. The file at path is stamped here, before the
    // subclass reads anything of it (m_fileStamp).
    CECGDocument(const char* formatName, const std::string& path, ProgressFunction progress);
    ~CECGDocument() override;
    CECGDocument(const CECGDocument&) = delete;
    CECGDocument& operator=(const CECGDocument&) = delete;

    // Reads the ECGs (and, where the format needs it, the rest of the header) and appends
    // them, calling m_progress when set. Throws on a file it cannot read, and on a file that no
    // longer holds the recording whose header the document shows (the document then stays as it
    // was). The load calls ECGsChanged once it ends, however it ends: the load all readers share
    // does (InputPlugins::LoadFromSameFile).
    virtual void LoadECGs() = 0;

    // Bytes held by the samples of the document's ECGs (CECG::GetMemorySize).
    std::uint64_t GetMemorySize() const;

    // Releases the ECGs and cleans the header down to what summary keeps, so the document stays
    // in the study tree at a fraction of its size. The expected ECG count stays, so the document
    // counts as not loaded until LoadECGs reads it again. Calls ECGsChanged.
    void Unload(CHeaderSummary& summary);

    // Notes what the ECGs take now (GetMemorySize), for TakeChangedECGs; call once they were loaded
    // or released, on the thread that changed them.
    void ECGsChanged();
    // Hands take each document whose ECGs changed since the last call, whoever asked for the change
    // and on whichever thread, with the bytes they took then, and forgets them: the document pool
    // weighs its memory limit against them. Costs what changed, not how many documents there are.
    // take runs while no document may note a change nor be destroyed: it must do neither.
    static void TakeChangedECGs(const std::function<void(const CECGDocument& document, std::uint64_t samples)>& take);

    std::string m_formatName; // the format name of the reader that made the document
    std::string m_path;
    ProgressFunction m_progress;
    std::uint16_t m_expectedECGs = 0;
    // The file whose header the document shows, as it was before its header was read. A file at the
    // path in this state loads at once; one in another state (touched, copied back, another
    // recording) loads only when its header, read again, is the document's, and the document then
    // takes its stamp. The empty stamp for a stub of a state file that kept none: its first load
    // reads the header again too.
    Core::FileStamp m_fileStamp;
    // What the reader's header pass read of the recording's leads, sample counts and rates where its
    // header keeps none of them, as a text of the reader's own; empty where the header tells the
    // recording (subject, times) or nothing was read (a stub of a state file that kept none). A
    // load tells one recording from another by it as by the header.
    std::string m_recordingShape;

private:
    // The documents whose ECGs changed since the last TakeChangedECGs, linked through themselves
    // so that noting a change takes no memory; guarded by one lock of the process.
    CECGDocument* m_changedBefore = nullptr;
    CECGDocument* m_changedAfter = nullptr;
    bool m_changedListed = false;
    std::uint64_t m_changedSamples = 0;
};

} // namespace ZEVO
