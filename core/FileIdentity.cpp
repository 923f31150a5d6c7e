/*
 * Reads a file's device and inode numbers with one stat call, so two names of one file compare
 * equal.
 */
#include "core/FileIdentity.h"

#include <sys/stat.h>

namespace ZEVO::Core {

std::optional<CFileIdentity> FileIdentityOf(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return CFileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

} // namespace ZEVO::Core
