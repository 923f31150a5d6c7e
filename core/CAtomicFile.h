#pragma once

#include <optional>
#include <string>
#include <system_error>

struct stat;

namespace ZEVO::Core {

// Who may read a new file the suite writes; a file that is replaced keeps the mode it had.
enum class FileAccess {
    // 0600 and no ACL entries, also in a folder whose default ACL shares new files: the suite's
    // own settings, registry and state files, which can hold passwords.
    Private,
    // What the system gives any new file of the user's (made with mode 0666) in its folder: the
    // folder's default ACL where it has one, 0666 & ~umask where it has none. Documents the user
    // saves for others to read.
    Shared,
};

// Replaces a file in one step, as an editor saves: the file written is the one the path means.
// - A regular file, or nothing (its folder must exist): that path.
// - A symbolic link: the file at the end of its chain, which keeps its place; the links stay as
//   they are. A link that leads nowhere makes the file it names, as an editor would.
// - Anything else (a folder, a named pipe, a device, a socket) is refused and left as it is.
// The content goes to a new file beside that file (so the rename stays on one file system), which
// only its writer may read until Commit puts it on disk and renames it over the file, so a reader
// sees the old file or the new one, never a part. A temporary file that was not committed is
// removed when the object goes, and the file then stays as it was.
//
// An existing file that the saver may not write (as opening it for writing would decide: a 0444
// file, another user's, one whose ACL withholds the write, one on a read-only mount) is refused
// and stays as it was; the superuser writes what the system lets them write.
//
// A save never takes a file from its owner or its group: another user's file that the saver may
// write (one shared with a group of the saver's, one whose ACL lets them), or the saver's own file
// of a group they do not belong to, cannot be replaced by a new file that keeps its owner and group,
// so Commit writes the content over that file in place, as an editor does, and the file keeps its
// inode, owner, group, mode and ACL. Such a save is not atomic, but one whole version is on disk
// at every moment:
// - Until the file's first byte changes, it holds the old content whole. Before that moment the
//   temporary file (the file's name and a dot and six characters, beside it) holds the new content
//   whole and is synced with its name, and room for the growth is reserved, or, where the file
//   system cannot reserve room (ext2, NFSv3), its free space is checked against every block the
//   new content may take, block maps included, less only the data blocks the file surely holds
//   where the content goes: a save that does not fit is refused with the file untouched, whatever
//   the block size and the file's size. (On ext2 the check asks, for a file without holes, at
//   most its block maps and one block more than the save takes: in 1 KiB blocks 6 KiB more for a
//   file of 1 MiB, 4 MiB more for one of 1 GiB.)
// - Once the file is written and synced, it holds the new content whole and the temporary file goes.
// - In between, the file holds a part of each. A crash or power loss there leaves the temporary
//   file beside it with the new content whole; a write that fails there (a disk error, a full disk
//   that the check did not foresee) keeps the temporary file and throws CPartlyWrittenError, which
//   names it.
//
// A folder its user may write and enter but not list (a drop folder, 0333) takes a save as any
// other: it cannot be opened for a sync of its own, so the whole file system that holds it is
// synced in its place, which puts its names on disk as well. A power loss there leaves what it
// leaves elsewhere: after the save the new file; during a write in place the temporary file beside
// the file, under its name, with the new content whole.
//
// Who may read the file stays as it was, as an editor saves: a file that is replaced keeps its
// permission bits, its access ACL (named users and groups, the mask), its owner and its group; a
// new file takes the mode that access names. Where the ACL cannot be given to the new file, its
// mode gives nobody more than the ACL did.
//
// Every failure is a std::system_error whose what() is the reason alone ("No such file or
// directory", "Is a named pipe, not a regular file", "File too large"), and for a file partly
// written in place where its new content is kept; the caller names the path it was asked to
// write, so the user reads the name they gave.
class CAtomicFile
{
public:
    // Throws std::system_error when the path is not one to write, names a file the saver may not
    // write ("Permission denied") or the temporary file cannot be made.
    CAtomicFile(std::string target, FileAccess access);
    ~CAtomicFile();
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // The path as it was given.
    const std::string& GetTargetPath() const { return m_target; }
    // The file that Commit replaces: the target, or the end of its chain of links.
    const std::string& GetWrittenPath() const { return m_written; }
    // Where to write the content; empty once committed or discarded.
    const std::string& GetTemporaryPath() const { return m_temporary; }

    // Writes content into the temporary file from its first byte, gives it the access Commit would
    // (see there) and puts both on disk, so that Commit, which may run on another thread, has only to
    // rename it (it syncs the file again only where what stands at the path changed meanwhile:
    // nothing else may write the temporary file after this). The file renamed after a crash so has
    // the access of the file it replaced, never the temporary file's. Throws std::system_error.
    void Write(const std::string& content);
    // Gives the written temporary file the mode, ACL, owner and group of the file it replaces (or
    // the access of a new file), syncs it, renames it over the written path and syncs the folder,
    // so the new name survives a crash; a file whose owner or group a new file cannot keep is
    // written in place instead (see above). Throws std::system_error; a failure before the rename
    // or the first byte written in place (also a folder, pipe or device put in the file's place
    // meanwhile, or the file made one the saver may not write) removes the temporary file and
    // leaves the file untouched. A failure after that byte throws CPartlyWrittenError.
    void Commit();
    // Removes the temporary file; the target stays as it was.
    void Discard();

private:
    // What stood at the written path when Write gave the temporary file its access: nothing, or a
    // file as its status showed it (a change of its mode, owner or ACL changes its status time).
    struct AccessSource
    {
        bool exists = false;
        unsigned long long device = 0;
        unsigned long long inode = 0;
        unsigned mode = 0;
        long long owner = -1;
        long long group = -1;
        long long changedSeconds = 0;
        long long changedNanoseconds = 0;

        bool operator==(const AccessSource&) const = default;
    };

    // What stands at a path: nothing (old null), or the file of that status.
    static AccessSource SourceOf(const struct ::stat* old);
    void CloseTemporary();

    std::string m_target;
    std::string m_written;
    std::string m_temporary;
    FileAccess m_access = FileAccess::Private;
    // The temporary file as Write opened it (-1 before), kept for Commit: the access Write gave it
    // may let no one read it (a write-only file).
    int m_fd = -1;
    // Write has put the temporary file's content on disk.
    bool m_contentSynced = false;
    // Write gave the temporary file the access for what stood at the path then, and synced it.
    std::optional<AccessSource> m_accessGivenFor;
    // Then: that file's owner or group cannot be kept by a new file, so it is written in place.
    bool m_givenInPlace = false;
    // The mode of a new file where its folder has no default ACL.
    unsigned m_newMode = 0600;
};

// A write in place that failed after the file's first byte changed: the file holds a part of the
// new content and a part of the old, and the whole new content is kept, synced, in the temporary
// file beside it. what(): the reason and where the content is kept ("No space left on device; the
// file is partly written, its new content is whole in /data/state.ssf.Xa81Qz").
class CPartlyWrittenError : public std::system_error
{
public:
    CPartlyWrittenError(int reason, std::string keptPath);
    const char* what() const noexcept override { return m_text.c_str(); }
    const std::string& GetKeptPath() const { return m_keptPath; }

private:
    std::string m_keptPath;
    std::string m_text;
};

// Writes content through a CAtomicFile. Throws std::system_error; the old file then stays as it
// was and no temporary file is left (a write the file system refuses, a full disk or a bounded
// file size, included), but for CPartlyWrittenError from a write in place.
void ReplaceFileContent(const std::string& path, const std::string& content,
                        FileAccess access = FileAccess::Private);

} // namespace ZEVO::Core
