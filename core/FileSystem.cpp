#include "core/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ZEVO::Core {

FileStamp StampOf(const std::string& path)
{
    struct stat status{};
    if (path.empty() || ::stat(path.c_str(), &status) != 0)
        return FileStamp();
    return FileStamp{true,
                     static_cast<std::uint64_t>(status.st_dev),
                     static_cast<std::uint64_t>(status.st_ino),
                     static_cast<std::int64_t>(status.st_size),
                     static_cast<std::int64_t>(status.st_mtim.tv_sec),
                     status.st_mtim.tv_nsec};
}

bool IsReadableFile(const std::string& path)
{
    return ::access(path.c_str(), R_OK) == 0;
}

bool WriteNewPrivateFile(const std::string& path, const std::string& text)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    const char* data = text.data();
    std::size_t left = text.size();
    bool ok = true;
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
    return ::close(descriptor) == 0 && ok;
}

} // namespace ZEVO::Core
