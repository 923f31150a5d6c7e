/*
 * Takes a file's state from one stat call, which follows symbolic links, so a link gets its
 * target's stamp.
 */
#include "Lib-PluginSystem/InputPlugins/Frame/FileStamp.h"

#include <sys/stat.h>

namespace ZEVO::InputPlugins {

FileStamp StampOf(const std::string& path)
{
    struct stat status{};
    if (path.empty() || ::stat(path.c_str(), &status) != 0)
        return FileStamp();
    return FileStamp{true, status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

} // namespace ZEVO::InputPlugins
