/*
 * Decodes Base64 text in pieces: Take turns each four characters into three bytes and keeps an
 * unfinished group in the decoder until the next piece, then Finish checks how the text ended and
 * writes the bytes of a short last group. decode runs both over a whole text. A failure stays set
 * in the decoder, so a caller may feed all pieces and look at the result of Finish alone.
 */
#include "core/CBase64.h"

#include <array>
#include <cstdint>

namespace ZEVO::Core {

namespace {

// Both marks are negative, so one sign test tells them from the values 0 to 63.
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

std::size_t CBase64::Decoder::Take(const unsigned char* text, std::size_t length, unsigned char* out)
{
    unsigned char* const first = out;
    const unsigned char* const end = text + length;
    const unsigned char* p = text;
    while (p < end && !m_failed) {
        // Whole groups of eight characters while no group is half done.
        while (m_inGroup == 0 && m_padding == 0 && end - p >= 8) {
            const std::int8_t v[8] = {TABLE[p[0]], TABLE[p[1]], TABLE[p[2]], TABLE[p[3]],
                                      TABLE[p[4]], TABLE[p[5]], TABLE[p[6]], TABLE[p[7]]};
            // The OR is negative as soon as one value is. The code below then takes a single
            // character, and the loop tries groups of eight again once no group is half done.
            if ((v[0] | v[1] | v[2] | v[3] | v[4] | v[5] | v[6] | v[7]) < 0)
                break;
            std::uint64_t bits = 0;
            for (const std::int8_t value : v)
                bits = (bits << 6) | static_cast<std::uint64_t>(value);
            // Eight values of 6 bits make 48 bits, written from the top byte down: "TWFuTWFu"
            // gives "ManMan".
            for (int shift = 40; shift >= 0; shift -= 8)
                *out++ = static_cast<unsigned char>(bits >> shift);
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char c = *p++;
        if (TABLE[c] == WHITE)
            continue;
        if (c == '=') {
            // Padding only completes a group of two or three characters.
            if (m_inGroup + m_padding < 2 || m_inGroup + m_padding >= 4)
                m_failed = true;
            ++m_padding;
            continue;
        }
        // White space was skipped above, so it may still follow the padding; other characters may
        // not.
        if (TABLE[c] == BAD || m_padding > 0) {
            m_failed = true;
            break;
        }
        m_group = (m_group << 6) | static_cast<std::uint32_t>(TABLE[c]);
        if (++m_inGroup == 4) {
            *out++ = static_cast<unsigned char>(m_group >> 16);
            *out++ = static_cast<unsigned char>((m_group >> 8) & 0xFF);
            *out++ = static_cast<unsigned char>(m_group & 0xFF);
            m_group = 0;
            m_inGroup = 0;
        }
    }
    // A piece that fails counts as 0 bytes, even if some were already put into out.
    return m_failed ? 0 : static_cast<std::size_t>(out - first);
}

bool CBase64::Decoder::Finish(unsigned char* out, std::size_t& written)
{
    written = 0;
    // A single character holds 6 bits, too few for a byte. Padding may be missing but not partial:
    // "QQ" and "QQ==" pass, "QQ=" fails.
    if (m_failed || m_inGroup == 1 || (m_padding > 0 && m_inGroup + m_padding != 4))
        return false;
    if (m_inGroup == 2) {
        // Two characters hold 12 bits, of which the top 8 count: "QQ" is 16 and 16, so 1040 >> 4 =
        // 65, "A".
        out[written++] = static_cast<unsigned char>(m_group >> 4);
    } else if (m_inGroup == 3) {
        // Three characters hold 18 bits: two bytes, and 2 low bits that are dropped.
        out[written++] = static_cast<unsigned char>(m_group >> 10);
        out[written++] = static_cast<unsigned char>((m_group >> 2) & 0xFF);
    }
    return true;
}

bool CBase64::decode(const unsigned char* text, int length, std::string& out)
{
    out.clear();
    if (length < 0 || (!text && length > 0))
        return false;
    // The three spare bytes of Room take what Finish adds: 6 characters get 6 bytes, of which Take
    // fills 3 and Finish 1.
    std::string result(Decoder::Room(static_cast<std::size_t>(length)), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(result.data());
    Decoder decoder;
    std::size_t size = decoder.Take(text, static_cast<std::size_t>(length), bytes);
    std::size_t last = 0;
    if (!decoder.Finish(bytes + size, last))
        return false;
    result.resize(size + last);
    out = std::move(result);
    return true;
}

} // namespace ZEVO::Core
