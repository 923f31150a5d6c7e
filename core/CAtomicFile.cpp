#include "core/CAtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace ZEVO::Core {

namespace {

// The process's file-creation mask, read without changing it (umask() can only be read by setting
// it, which would race with other threads creating files).
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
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
    // mkstemp makes the file 0600.
    const int fd = mkstemp(m_temporary.data());
    if (fd < 0) {
        const int reason = errno;
        m_temporary.clear();
        ThrowReason(reason);
    }
    if (access == FileAccess::Shared && fchmod(fd, 0666 & ~CurrentUmask()) != 0) {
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
