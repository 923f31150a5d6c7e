#pragma once

#include "core/Registry.h"

#include <cstdint>
#include <string>

namespace ZEVO::Core {

// Writes values of one registry key, which is created when missing. Every
// change is written to the registry file at once; writers in several
// processes take turns.
class CKeyWriter
{
public:
    CKeyWriter(RegistryRoot root, const std::string& subKey);
    virtual ~CKeyWriter() = default;

    // data: the value's bytes (text for REG_SZ, where a terminating zero is
    // dropped; four bytes, least significant first, for REG_DWORD). Throws
    // std::invalid_argument for REG_DWORD data of another length and
    // std::runtime_error when the registry cannot be written.
    void SetValue(const std::string& name, unsigned long type, const std::string& data);
    void SetDWordValue(const std::string& name, std::uint32_t value);
    void DeleteValue(const std::string& name);

private:
    std::string m_key;
};

} // namespace ZEVO::Core
