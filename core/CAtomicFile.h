#pragma once

#include <string>

namespace ZEVO::Core {

// Who may read a file the suite writes; this is the one rule for the mode of a written file.
enum class FileAccess {
    // 0600: the suite's own settings, registry and state files, which can hold passwords.
    Private,
    // 0666 & ~umask, as any new file of the user's: documents the user saves for others to read.
    Shared,
};

// Replaces a file in one step. The content goes to a new file beside the target (so the rename
// stays on one file system) with the mode that access names; Commit puts it on disk and renames it
// over the target, so a reader sees the old file or the new one, never a part. A temporary file that
// was not committed is removed when the object goes, and the target then stays as it was.
class CAtomicFile
{
public:
    // Throws std::system_error (what() is the system's reason) when the temporary file cannot be made.
    CAtomicFile(std::string target, FileAccess access);
    ~CAtomicFile();
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    const std::string& GetTargetPath() const { return m_target; }
    // Where to write the content; empty once committed or discarded.
    const std::string& GetTemporaryPath() const { return m_temporary; }

    // Syncs the written temporary file, renames it over the target and syncs the folder, so the
    // new name survives a crash. Throws std::system_error; a failure before the rename removes the
    // temporary file and leaves the target untouched.
    void Commit();
    // Removes the temporary file; the target stays as it was.
    void Discard();

private:
    std::string m_target;
    std::string m_temporary;
};

// Writes content through a CAtomicFile. Throws std::system_error; the old file then stays as it was.
void ReplaceFileContent(const std::string& path, const std::string& content,
                        FileAccess access = FileAccess::Private);

} // namespace ZEVO::Core
