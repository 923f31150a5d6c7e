#pragma once

#include <cstdint>
#include <string>

namespace ZEVO::Core {

// What tells one state of a file from another cheaply: which file it is, its size, the time its
// content last changed and the time anything of it last changed. A file missing or unreadable has
// the empty stamp. Readers keep what they read from a file beside its stamp and read it again once
// the stamp differs.
//
// The time of the content's change can be set back (`touch -r`, `cp -p`, `rsync -t`), so a file
// rewritten in place with the same size and its time put back would keep its stamp; the system
// sets the time of the last change of anything, those settings among them, to the clock's time,
// and no one can set it back. That clock moves in ticks of a few milliseconds: two writes within
// one tick are the limit of what a stamp tells apart.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    // How many names lead to the file: 0 for an open file whose last name went (removed, or
    // taken by another file).
    std::uint64_t links = 0;
    std::int64_t changedSeconds = 0;
    long changedNanoseconds = 0;
    std::int64_t statusChangedSeconds = 0;
    long statusChangedNanoseconds = 0;

    // The one rule by which two stamps are the same state of the same file: every field but the
    // number of names, as adding or taking a name sets the time of the last change of anything
    // anyway, and an open file that lost its last name has that time set too. Two empty stamps are
    // the same state (nothing there); an empty and a full one never are.
    bool IsSameState(const FileStamp& other) const;
};

// Links are followed.
FileStamp StampOf(const std::string& path);
// The stamp of the file open as descriptor, whatever its name leads to now.
FileStamp StampOf(int descriptor);

// What path leads to, links followed; what cannot be looked at counts as missing.
enum class FileKind { Missing, Regular, Other };
// One look at path: its kind and, for a regular file, its size in bytes in *size.
FileKind KindOf(const std::string& path, std::uint64_t* size = nullptr);

// True when this user may open the file at path for reading.
bool IsReadableFile(const std::string& path);

// Opens path for reading when it leads to a regular file (links followed). The open never waits:
// a named pipe, a device or a folder is refused at once with the reason "not a regular file", so
// a settings file that is not a file cannot block whoever reads it. Returns the descriptor
// (close-on-exec, reads that wait as usual; the caller closes it), or -1 with the reason.
int OpenRegularFile(const std::string& path, std::string& reason);

// The whole content of the regular file at path. Throws std::runtime_error
// "Cannot open file '<path>': <reason>", or "Cannot read file '<path>': <reason>".
std::string ReadRegularFile(const std::string& path);

// Creates path as a new file only this user can read (never an existing file or a link) and
// writes the whole text into it. False when that fails; a part written stays.
bool WriteNewPrivateFile(const std::string& path, const std::string& text);

} // namespace ZEVO::Core
