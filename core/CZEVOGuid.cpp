/*
 * Draws sixteen random bytes from the kernel, forces the version and variant bits into them and
 * prints them as text. Construction already draws an identifier; GenerateNewGuid replaces it in
 * place.
 */
#include "core/CZEVOGuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace ZEVO::Core {

CZEVOGuid::CZEVOGuid()
{
    GenerateNewGuid();
}

void CZEVOGuid::GenerateNewGuid()
{
    size_t filled = 0;
    // getrandom may be interrupted or deliver less than asked, so each round continues at the
    // filled offset.
    while (filled < m_bytes.size()) {
        const ssize_t got = getrandom(m_bytes.data() + filled, m_bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("Cannot generate an identifier: ") + std::strerror(errno));
        }
        filled += static_cast<size_t>(got);
    }
    // A random 0xB7 here becomes 0x47.
    m_bytes[6] = static_cast<std::uint8_t>((m_bytes[6] & 0x0F) | 0x40); // version 4
    m_bytes[8] = static_cast<std::uint8_t>((m_bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
}

std::string CZEVOGuid::GuidToString(bool braces) const
{
    std::string text = braces ? "{" : "";
    char hex[3];
    for (size_t i = 0; i < m_bytes.size(); ++i) {
        // Splits the digits into groups of 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        std::snprintf(hex, sizeof hex, "%02X", m_bytes[i]);
        text += hex;
    }
    if (braces)
        text += '}';
    return text;
}

} // namespace ZEVO::Core
