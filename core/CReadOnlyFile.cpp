#include "core/CReadOnlyFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace ZEVO::Core {

CReadOnlyFile::~CReadOnlyFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool CReadOnlyFile::Open(const std::string& path)
{
    if (m_descriptor < 0)
        m_descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return m_descriptor >= 0;
}

bool CReadOnlyFile::OpenRegular(const std::string& path)
{
    if (m_descriptor < 0) {
        std::string reason;
        m_descriptor = OpenRegularFile(path, reason);
    }
    return m_descriptor >= 0;
}

std::int64_t CReadOnlyFile::Read(char* buffer, std::size_t length)
{
    if (m_descriptor < 0)
        return -1;
    ssize_t got = 0;
    do
        got = ::read(m_descriptor, buffer, length);
    while (got < 0 && errno == EINTR);
    return got;
}

bool CReadOnlyFile::Seek(std::uint64_t offset)
{
    return m_descriptor >= 0 && offset <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) &&
           ::lseek(m_descriptor, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool CReadOnlyFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t length)
{
    if (m_descriptor < 0)
        return false;
    std::size_t filled = 0;
    while (filled < length) {
        const std::uint64_t at = offset + filled;
        if (at < offset || at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
            return false;
        const ssize_t got = ::pread(m_descriptor, buffer + filled, length - filled, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace ZEVO::Core
