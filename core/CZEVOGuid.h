#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ZEVO::Core {

// A random (version 4) globally unique identifier. A new object already holds
// a fresh identifier.
class CZEVOGuid
{
public:
    CZEVOGuid();
    virtual ~CZEVOGuid() = default;

    void GenerateNewGuid();

    // "XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX" in upper-case hexadecimal; with
    // braces true enclosed in "{" and "}".
    std::string GuidToString(bool braces) const;

private:
    std::array<std::uint8_t, 16> m_bytes{};
};

} // namespace ZEVO::Core
