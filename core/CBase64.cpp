#include "core/CBase64.h"

#include <array>
#include <cstdint>

namespace ZEVO::Core {

namespace {

constexpr std::int8_t WHITE = -2;
constexpr std::int8_t BAD = -1;

constexpr std::array<std::int8_t, 256> BuildTable()
{
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table)
        entry = BAD;
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    for (unsigned char c : {' ', '\t', '\r', '\n'})
        table[c] = WHITE;
    return table;
}

constexpr auto TABLE = BuildTable();

} // namespace

bool CBase64::decode(const unsigned char* text, int length, std::string& out)
{
    out.clear();
    if (length < 0 || (!text && length > 0))
        return false;
    std::string result;
    result.reserve(static_cast<size_t>(length) / 4 * 3 + 3);
    std::uint32_t group = 0;
    int inGroup = 0;
    int padding = 0;
    for (int i = 0; i < length; ++i) {
        const unsigned char c = text[i];
        if (TABLE[c] == WHITE)
            continue;
        if (c == '=') {
            // Padding only completes a group of two or three characters.
            if (inGroup + padding < 2 || inGroup + padding >= 4)
                return false;
            ++padding;
            continue;
        }
        if (TABLE[c] == BAD || padding > 0)
            return false;
        group = (group << 6) | static_cast<std::uint32_t>(TABLE[c]);
        if (++inGroup == 4) {
            result += static_cast<char>(group >> 16);
            result += static_cast<char>((group >> 8) & 0xFF);
            result += static_cast<char>(group & 0xFF);
            group = 0;
            inGroup = 0;
        }
    }
    if (inGroup == 1 || (padding > 0 && inGroup + padding != 4))
        return false;
    if (inGroup == 2) {
        result += static_cast<char>(group >> 4);
    } else if (inGroup == 3) {
        result += static_cast<char>(group >> 10);
        result += static_cast<char>((group >> 2) & 0xFF);
    }
    out = std::move(result);
    return true;
}

} // namespace ZEVO::Core
