#include "core/CDeserializer.h"

namespace ZEVO::Core {

CDeserializer<TEXT_ARCHIVE>::CDeserializer(const std::string& path)
    : CBaseSerializer(path, std::ios::in)
{
    seekg(0, std::ios::end);
    const std::streamoff end = tellg();
    seekg(0, std::ios::beg);
    if (end > 0)
        m_size = static_cast<std::size_t>(end);
    clear();
}

CDeserializer<TEXT_ARCHIVE>::~CDeserializer() = default;

} // namespace ZEVO::Core
