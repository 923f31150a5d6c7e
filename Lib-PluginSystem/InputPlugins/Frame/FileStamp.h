#pragma once

#include <ctime>
#include <string>

#include <sys/types.h>

namespace ZEVO::InputPlugins {

// What tells one state of a file from another cheaply: which file it is, its size and the time
// it last changed. A file missing or unreadable has the empty stamp. Readers keep what they read
// from a settings file beside its stamp and read it again once the stamp differs.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::time_t changedSeconds = 0;
    long changedNanoseconds = 0;

    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path);

} // namespace ZEVO::InputPlugins
