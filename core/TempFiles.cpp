/*
 * Creates uniquely named files and folders under the temporary directory; the system picks the
 * name and creates the entry in one step, so two callers cannot get the same one. CTempFolder ties
 * a folder's life to an object, while what the two free functions create is left to the caller to
 * remove.
 */
#include "core/TempFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace ZEVO::Core {

namespace {

// Returns a writable buffer with its terminating zero, since mkstemps and mkdtemp overwrite the
// X's in place.
std::vector<char> Template(const std::string& prefix, const std::string& suffix)
{
    if (prefix.find('/') != std::string::npos || suffix.find('/') != std::string::npos)
        throw std::runtime_error("A temporary file name must not hold a folder: " + prefix + suffix);
    const std::string pattern = GetTempDir() + "/" + prefix + "XXXXXX" + suffix;
    return std::vector<char>(pattern.c_str(), pattern.c_str() + pattern.size() + 1);
}

} // namespace

std::string GetTempDir()
{
    const char* tmp = std::getenv("TMPDIR");
    struct stat info{};
    // A relative TMPDIR is passed over, as its meaning would change with the working directory.
    if (tmp && *tmp == '/' && stat(tmp, &info) == 0 && S_ISDIR(info.st_mode)) {
        std::string folder = tmp;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    }
    return "/tmp";
}

std::string CreateTempFile(const std::string& prefix, const std::string& suffix)
{
    auto name = Template(prefix, suffix);
    // The suffix length tells mkstemps where the X's end.
    const int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0)
        throw std::runtime_error("Cannot create a temporary file in " + GetTempDir() + ": " + std::strerror(errno));
    close(fd);
    return name.data();
}

std::string CreateTempFolder(const std::string& prefix)
{
    auto name = Template(prefix, std::string());
    if (!mkdtemp(name.data()))
        throw std::runtime_error("Cannot create a temporary folder in " + GetTempDir() + ": " + std::strerror(errno));
    return name.data();
}

CTempFolder::CTempFolder(const std::string& prefix)
    : m_path(CreateTempFolder(prefix))
{
}

CTempFolder::~CTempFolder()
{
    // With an error code, a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string CTempFolder::File(const std::string& name) const
{
    return m_path + "/" + name;
}

} // namespace ZEVO::Core
