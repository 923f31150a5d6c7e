#include "core/CAtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

} // namespace

CAtomicFile::CAtomicFile(std::string target, FileAccess access)
    : m_target(std::move(target))
    , m_temporary(m_target + ".XXXXXX")
{
    // Decided before the file exists, so nothing between its making and its mode can fail.
    const mode_t mode = access == FileAccess::Shared ? (0666 & ~CurrentUmask()) : 0600;
    // mkstemp makes the file 0600.
    const int fd = mkstemp(m_temporary.data());
    if (fd < 0) {
        const int reason = errno;
        m_temporary.clear();
        ThrowReason(reason);
    }
    if (mode != 0600 && fchmod(fd, mode) != 0) {
        const int reason = errno;
        close(fd);
        Discard();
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
    // The content reaches the disk before the rename makes it the file.
    const int fd = open(m_temporary.c_str(), O_RDONLY | O_CLOEXEC);
    bool done = fd >= 0;
    int reason = done ? 0 : errno;
    if (done && fsync(fd) != 0) {
        done = false;
        reason = errno;
    }
    if (fd >= 0)
        close(fd);
    if (done && std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        done = false;
        reason = errno;
    }
    if (!done) {
        Discard();
        ThrowReason(reason);
    }
    m_temporary.clear();
    // The rename itself is on disk only once the folder that holds the name is.
    const int folder = open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
