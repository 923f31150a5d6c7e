#include "core/CDeserializer.h"

namespace ZEVO::Core {

CDeserializer<TEXT_ARCHIVE>::CDeserializer(const std::string& path)
    : CBaseSerializer(path, std::ios::in)
{
}

CDeserializer<TEXT_ARCHIVE>::~CDeserializer() = default;

} // namespace ZEVO::Core
