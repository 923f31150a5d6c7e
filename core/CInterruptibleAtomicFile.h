#pragma once

#include "core/CAtomicFile.h"

#include <memory>
#include <string>

namespace ZEVO::Core {

// A CAtomicFile for a program that a signal may end while it writes (a tool run from a terminal,
// which may write gigabytes): a termination request (SIGINT from Ctrl+C, SIGQUIT from Ctrl+\,
// SIGTERM, SIGHUP from a closed terminal) or a write past the file size limit (SIGXFSZ) that comes
// while the temporary file is written removes that file, then ends the process as the signal's
// default does, so its exit status stays the signal's (SIGQUIT's default dumps a core where the
// limits let it); the target stays as it was. A signal the process was started to
// ignore stays ignored (a write past the limit then fails with "File too large", and the caller
// discards as after any failed write).
//
// Commit holds the termination requests until it is done and lets a write past the limit fail
// rather than end the process, so that a replace under way (a write in place included) is never
// cut in two: a request that came meanwhile ends the process once it is done. Discard and the
// making of the temporary file hold them too, so no signal comes between a file's making or
// removal and the handler's knowing it.
//
// For a program of one thread: the requests are held on the calling thread only. The signals'
// handlers are the process's, so one object at a time: a second while one exists throws
// std::logic_error. When it goes, the signals get back the actions they had.
class CInterruptibleAtomicFile
{
public:
    // Throws as CAtomicFile's constructor does.
    CInterruptibleAtomicFile(std::string target, FileAccess access);
    ~CInterruptibleAtomicFile();
    CInterruptibleAtomicFile(const CInterruptibleAtomicFile&) = delete;
    CInterruptibleAtomicFile& operator=(const CInterruptibleAtomicFile&) = delete;

    // Where to write the content; empty once committed or discarded.
    const std::string& GetTemporaryPath() const { return m_file->GetTemporaryPath(); }

    // As CAtomicFile's, with the signals held (see above).
    void Commit();
    void Discard();

private:
    std::unique_ptr<CAtomicFile> m_file;
};

} // namespace ZEVO::Core
