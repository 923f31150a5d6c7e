/*
 * Runs the caller's writer on a temporary file and commits it only after each stream check has
 * passed.
 */
#include "hl7model/ReplaceFileContents.h"

#include "core/CAtomicFile.h"

#include <fstream>
#include <memory>
#include <system_error>

bool ReplaceFileContents(const char* path, const std::function<bool(std::ostream&)>& write)
{
    if (!path || !*path)
        return false;
    // An early return below skips Commit, so the target stays as it was.
    std::unique_ptr<ZEVO::Core::CAtomicFile> file;
    try {
        // A saved document is the user's, readable as the user's other files are.
        file = std::make_unique<ZEVO::Core::CAtomicFile>(path, ZEVO::Core::FileAccess::Shared);
    } catch (const std::system_error&) {
        return false;
    }
    {
        std::ofstream out(file->GetTemporaryPath(), std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        if (!write(out))
            return false;
        out.flush();
        if (!out)
            return false;
        // Closing can fail even after a good flush, so it is checked before Commit replaces the
        // target.
        out.close();
        if (out.fail())
            return false;
    }
    try {
        file->Commit();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}
