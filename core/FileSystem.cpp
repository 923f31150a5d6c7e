/*
 * Wraps the system's file calls for looking at files, reading them whole and creating private
 * ones. Both StampOf overloads feed one converter, so a stamp taken by path can be compared with
 * one taken from a descriptor. ReadRegularFile relies on OpenRegularFile for the check of the
 * file's kind and for the reason text, and is the one function here that reports failure by
 * throwing.
 */
#include "core/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ZEVO::Core {

namespace {

FileStamp StampOfStatus(const struct stat& status)
{
    return FileStamp{true,
                     static_cast<std::uint64_t>(status.st_dev),
                     static_cast<std::uint64_t>(status.st_ino),
                     static_cast<std::int64_t>(status.st_size),
                     static_cast<std::uint64_t>(status.st_nlink),
                     static_cast<std::int64_t>(status.st_mtim.tv_sec),
                     status.st_mtim.tv_nsec,
                     static_cast<std::int64_t>(status.st_ctim.tv_sec),
                     status.st_ctim.tv_nsec};
}

} // namespace

bool FileStamp::IsSameState(const FileStamp& other) const
{
    if (!exists || !other.exists)
        return exists == other.exists;
    return device == other.device && inode == other.inode && size == other.size && changedSeconds == other.changedSeconds &&
           changedNanoseconds == other.changedNanoseconds && statusChangedSeconds == other.statusChangedSeconds &&
           statusChangedNanoseconds == other.statusChangedNanoseconds;
}

FileStamp StampOf(const std::string& path)
{
    struct stat status{};
    if (path.empty() || ::stat(path.c_str(), &status) != 0)
        return FileStamp();
    return StampOfStatus(status);
}

FileStamp StampOf(int descriptor)
{
    struct stat status{};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0)
        return FileStamp();
    return StampOfStatus(status);
}

FileKind KindOf(const std::string& path, std::uint64_t* size)
{
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0)
        return FileKind::Missing;
    if (!S_ISREG(status.st_mode))
        return FileKind::Other;
    // For the other two kinds *size keeps what the caller had in it.
    if (size)
        *size = static_cast<std::uint64_t>(status.st_size);
    return FileKind::Regular;
}

bool IsReadableFile(const std::string& path)
{
    // access judges by the real user id, not the effective one.
    return ::access(path.c_str(), R_OK) == 0;
}

int OpenRegularFile(const std::string& path, std::string& reason)
{
    // O_NONBLOCK keeps the open of a named pipe without a writer from waiting for one.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    // The kind is read from the open descriptor, not from the path, so what was checked is what
    // gets read, even if the name leads elsewhere by now.
    struct stat status{};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        reason = S_ISREG(status.st_mode) ? std::strerror(errno) : "not a regular file";
        ::close(descriptor);
        return -1;
    }
    // O_NONBLOCK served the open alone. It is taken out of the current flags, leaving the others
    // as they are, so that later reads wait as usual.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        reason = std::strerror(errno);
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

std::string ReadRegularFile(const std::string& path)
{
    std::string reason;
    const int descriptor = OpenRegularFile(path, reason);
    if (descriptor < 0)
        throw std::runtime_error("Cannot open file '" + path + "': " + reason);
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Kept before close, which may overwrite errno.
            const int error = errno;
            ::close(descriptor);
            throw std::runtime_error("Cannot read file '" + path + "': " + std::strerror(error));
        }
        // A read of zero bytes marks the end of the file, so an empty file gives an empty string.
        if (got == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(descriptor);
    return content;
}

bool WriteNewPrivateFile(const std::string& path, const std::string& text)
{
    // O_EXCL makes the open fail when the name is taken, so the mode 0600 applies to a file made
    // by this very call.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    const char* data = text.data();
    std::size_t left = text.size();
    bool ok = true;
    // write may accept only a part: if 4096 of 10000 bytes go out, data moves on by 4096 and 5904
    // are left for the next round.
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            ok = false;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // close stands first so that it runs even after a failed write; its own result counts too,
    // since it can report a late write error.
    return ::close(descriptor) == 0 && ok;
}

} // namespace ZEVO::Core
