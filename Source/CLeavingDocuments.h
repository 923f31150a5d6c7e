#pragma once

#include "Lib-PluginSystem/CDocumentPool.h"

#include <cstddef>
#include <functional>
#include <memory>

// The documents of a study that has left the pool, kept until they are freed a slice at a time on
// the GUI thread. Freeing thousands of read documents takes the GUI thread for a second or more;
// run slice by slice from the progress dialog's worker, the window's event loop turns between two
// slices, so the dialog keeps painting and takes its Cancel. The pages were told the pool was
// emptied before the documents come here: nothing points into them any more.
class CLeavingDocuments
{
public:
    // A slice frees at most this many documents, and stops after MaxSliceMs.
    static constexpr std::size_t MaxPerSlice = 64;
    static constexpr int MaxSliceMs = 20;

    // Call on the GUI thread, before the documents' other owners (the pool) let go of them.
    explicit CLeavingDocuments(ZEVO::PluginSystem::CDocumentPool::Entries entries);
    CLeavingDocuments(const CLeavingDocuments&) = delete;
    CLeavingDocuments& operator=(const CLeavingDocuments&) = delete;

    // Frees one slice; call on the GUI thread. True when no document is left.
    bool FreeSlice();
    // Frees every document, one slice a call of onGuiThread, which runs what it is given on the GUI
    // thread and returns when it has run (at once when called there). Run as a job of the progress
    // dialog that the user stops (CProgressDialog::StopRequested), it stops after the slice that
    // runs, so that the dialog closes at once: the documents left are freed a slice at each turn
    // of the GUI thread's event loop after the dialog has gone, the window answering between two.
    void FreeAll(const std::function<void(const std::function<void()>&)>& onGuiThread);

private:
    // Hands the documents left, and the end of this, to the GUI thread's event loop; call on the GUI
    // thread.
    void FreeTheRestLater();

    ZEVO::PluginSystem::CDocumentPool::Entries m_entries;
};
