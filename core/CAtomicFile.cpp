#include "core/CAtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <charconv>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace ZEVO::Core {

namespace {

// The process's file-creation mask, read without changing it (umask() can only be read by setting
// it, which would race with other threads creating files). When it cannot be read, no one but the
// owner may write.
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) != 0)
            continue;
        const char* first = line.data() + 6;
        const char* last = line.data() + line.size();
        while (first != last && (*first == ' ' || *first == '\t'))
            ++first;
        unsigned mask = 0;
        const auto [end, error] = std::from_chars(first, last, mask, 8);
        if (error == std::errc() && end != first && mask <= 0777)
            return static_cast<mode_t>(mask);
        break;
    }
    return 022;
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void ThrowReason(int reason)
{
    throw std::system_error(reason, std::generic_category());
}

// The kinds of file that are never replaced by a written one and have no reason of the system's
// own; a folder gives the system's EISDIR.
enum class NotAFile { NamedPipe = 1, Device, Socket, Other };

class NotAFileCategory final : public std::error_category
{
public:
    const char* name() const noexcept override { return "not a regular file"; }
    std::string message(int kind) const override
    {
        switch (static_cast<NotAFile>(kind)) {
        case NotAFile::NamedPipe:
            return "Is a named pipe, not a regular file";
        case NotAFile::Device:
            return "Is a device, not a regular file";
        case NotAFile::Socket:
            return "Is a socket, not a regular file";
        case NotAFile::Other:
            break;
        }
        return "Is not a regular file";
    }
};

// Throws unless the file of this status may be replaced by a written one.
void CheckReplaceable(const struct stat& info)
{
    if (S_ISREG(info.st_mode))
        return;
    if (S_ISDIR(info.st_mode))
        ThrowReason(EISDIR);
    static const NotAFileCategory category;
    NotAFile kind = NotAFile::Other;
    if (S_ISFIFO(info.st_mode))
        kind = NotAFile::NamedPipe;
    else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        kind = NotAFile::Device;
    else if (S_ISSOCK(info.st_mode))
        kind = NotAFile::Socket;
    throw std::system_error(static_cast<int>(kind), category);
}

// Links followed before a chain counts as a loop, as the system counts them.
constexpr int MaxLinks = 40;

// The file a write to path means: path when it is a regular file or nothing, the end of its chain
// of symbolic links (also one that does not exist yet) when it is a link. Throws for anything else.
std::string FileToWrite(const std::string& path)
{
    std::string current = path;
    for (int links = 0;; ++links) {
        struct stat info{};
        if (lstat(current.c_str(), &info) != 0) {
            if (errno == ENOENT)
                return current; // a new file; a missing folder fails when the file is made
            ThrowReason(errno);
        }
        if (!S_ISLNK(info.st_mode)) {
            CheckReplaceable(info);
            return current;
        }
        if (links == MaxLinks)
            ThrowReason(ELOOP);
        std::string named(PATH_MAX + 1, '\0');
        const ssize_t length = readlink(current.c_str(), named.data(), named.size());
        if (length < 0)
            ThrowReason(errno);
        if (static_cast<std::size_t>(length) == named.size())
            ThrowReason(ENAMETOOLONG);
        named.resize(static_cast<std::size_t>(length));
        if (named.empty())
            ThrowReason(ENOENT);
        // A relative link names a file from the link's own folder.
        current = named.front() == '/' ? named : FolderOf(current) + "/" + named;
    }
}

// Gives the open new file the access of the file it replaces (old), or newMode when there is
// none. Answers 0 or the reason it failed.
int SetAccess(int fd, const struct stat* old, mode_t newMode)
{
    if (!old)
        return fchmod(fd, newMode) == 0 ? 0 : errno;
    struct stat made{};
    if (fstat(fd, &made) != 0)
        return errno;
    // The permission bits only: a set-user-ID or set-group-ID bit is never given to new content,
    // as writing a file clears it.
    mode_t mode = old->st_mode & 0777;
    bool groupKept = made.st_gid == old->st_gid;
    if (made.st_uid != old->st_uid || !groupKept) {
        // The owner is kept by a saver who may (the superuser); any owner may give the file a
        // group they belong to. A refusal is no failure: the file is then the saver's.
        if (fchown(fd, old->st_uid, old->st_gid) == 0)
            groupKept = true;
        else if (!groupKept && fchown(fd, static_cast<uid_t>(-1), old->st_gid) == 0)
            groupKept = true;
    }
    // The group of the file is not the group that was allowed: it gets what everyone gets.
    if (!groupKept)
        mode = (mode & ~mode_t{070}) | ((mode & 07) << 3);
    return fchmod(fd, mode) == 0 ? 0 : errno;
}

} // namespace

CAtomicFile::CAtomicFile(std::string target, FileAccess access)
    : m_target(std::move(target))
    , m_written(FileToWrite(m_target))
    , m_temporary(m_written + ".XXXXXX")
    , m_newMode(access == FileAccess::Shared ? (0666 & ~CurrentUmask()) : 0600)
{
    // mkstemp makes the file 0600: no one else reads the content before it is whole.
    const int fd = mkstemp(m_temporary.data());
    if (fd < 0) {
        const int reason = errno;
        m_temporary.clear();
        ThrowReason(reason);
    }
    close(fd);
}

CAtomicFile::~CAtomicFile()
{
    Discard();
}

void CAtomicFile::Commit()
{
    if (m_temporary.empty())
        throw std::runtime_error("the file was already replaced or discarded");
    const int fd = open(m_temporary.c_str(), O_RDONLY | O_CLOEXEC);
    int reason = fd >= 0 ? 0 : errno;
    // What stands at the path now decides: the file to keep the access of, nothing, or something
    // put in the file's place since it was chosen, which is not replaced either.
    struct stat old{};
    bool replacing = false;
    if (reason == 0) {
        if (lstat(m_written.c_str(), &old) == 0) {
            replacing = true;
            try {
                CheckReplaceable(old);
            } catch (const std::system_error&) {
                close(fd);
                Discard();
                throw;
            }
        } else if (errno != ENOENT) {
            reason = errno;
        }
    }
    if (reason == 0)
        reason = SetAccess(fd, replacing ? &old : nullptr, m_newMode);
    // The content reaches the disk before the rename makes it the file.
    if (reason == 0 && fsync(fd) != 0)
        reason = errno;
    if (fd >= 0)
        close(fd);
    if (reason == 0 && std::rename(m_temporary.c_str(), m_written.c_str()) != 0)
        reason = errno;
    if (reason != 0) {
        Discard();
        ThrowReason(reason);
    }
    m_temporary.clear();
    // The rename itself is on disk only once the folder that holds the name is.
    const int folder = open(FolderOf(m_written).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        ThrowReason(errno);
    // EINVAL: a file system that has nothing to sync for folders.
    const bool synced = fsync(folder) == 0 || errno == EINVAL;
    reason = errno;
    close(folder);
    if (!synced)
        ThrowReason(reason);
}

void CAtomicFile::Discard()
{
    if (m_temporary.empty())
        return;
    unlink(m_temporary.c_str());
    m_temporary.clear();
}

void ReplaceFileContent(const std::string& path, const std::string& content, FileAccess access)
{
    CAtomicFile file(path, access);
    const int fd = open(file.GetTemporaryPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        ThrowReason(errno);
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t done = write(fd, content.data() + written, content.size() - written);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            const int reason = done < 0 ? errno : EIO;
            close(fd);
            ThrowReason(reason);
        }
        written += static_cast<std::size_t>(done);
    }
    if (close(fd) != 0)
        ThrowReason(errno);
    file.Commit();
}

} // namespace ZEVO::Core
