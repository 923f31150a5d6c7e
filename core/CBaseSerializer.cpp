#include "core/CBaseSerializer.h"

#include "core/FileSystem.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ZEVO::Core {

CBaseSerializer::CBaseSerializer(const std::string& path, std::ios::openmode mode)
    : m_path(path)
{
    if ((mode & std::ios::out) == 0) {
        // A file that is read must be a regular one: a named pipe in its place would block the
        // open for good. The stream opens the very file that was checked, through its descriptor.
        std::string reason;
        const int descriptor = OpenRegularFile(path, reason);
        if (descriptor < 0)
            throw std::runtime_error("Cannot open file '" + path + "': " + reason);
        errno = 0;
        open("/proc/self/fd/" + std::to_string(descriptor), mode | std::ios::binary);
        const int error = errno;
        ::close(descriptor);
        if (!is_open())
            throw std::runtime_error("Cannot open file '" + path + "': " + std::strerror(error ? error : EIO));
        return;
    }
    errno = 0;
    open(path, mode | std::ios::binary);
    if (!is_open())
        throw std::runtime_error("Cannot open file '" + path + "': " + std::strerror(errno ? errno : EIO));
}

CBaseSerializer::~CBaseSerializer() = default;

} // namespace ZEVO::Core
