#include "core/CBaseSerializer.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ZEVO::Core {

CBaseSerializer::CBaseSerializer(const std::string& path, std::ios::openmode mode)
    : m_path(path)
{
    errno = 0;
    open(path, mode | std::ios::binary);
    if (!is_open())
        throw std::runtime_error("Cannot open file '" + path + "': " + std::strerror(errno ? errno : EIO));
}

CBaseSerializer::~CBaseSerializer() = default;

} // namespace ZEVO::Core
