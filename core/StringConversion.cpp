/*
 * Converts between UTF-8 and wide strings, one wide character per code point, with strict checks
 * in both directions. Each conversion builds its result in a local string and moves it to out at
 * the end, so a failure halfway leaves out empty.
 */
#include "core/StringConversion.h"

#include <cstdint>

namespace ZEVO::Core {

namespace {

bool IsUtf8CodePage(unsigned int codePage)
{
    return codePage == CP_UTF8 || codePage == CP_ACP;
}

bool IsScalarValue(std::uint32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

} // namespace

bool StringToWString(const std::string& text, std::wstring& out, unsigned int codePage)
{
    out.clear();
    if (!IsUtf8CodePage(codePage))
        return false;
    std::wstring result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length;
        std::uint32_t c;
        // The lead byte fixes the sequence length and gives the top bits of the code point.
        // Continuation bytes, 0xC0, 0xC1 and those above 0xF4 cannot start a character.
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
        } else {
            return false;
        }
        // Checked before the loop reads on, so a sequence cut off at the end of the text is
        // refused.
        if (text.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms and surrogates are not UTF-8.
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by length: E0 80 AF yields 0x2F, below the 0x800 that three bytes
        // require, and fails.
        if (c < smallest[length] || !IsScalarValue(c))
            return false;
        result += static_cast<wchar_t>(c);
        i += length;
    }
    out = std::move(result);
    return true;
}

bool WStringToString(const std::wstring& text, std::string& out, unsigned int codePage)
{
    out.clear();
    if (!IsUtf8CodePage(codePage))
        return false;
    std::string result;
    result.reserve(text.size());
    for (const wchar_t wide : text) {
        // As an unsigned number, a negative wchar_t becomes too large and fails the scalar check.
        const auto c = static_cast<std::uint32_t>(wide);
        if (!IsScalarValue(c))
            return false;
        if (c < 0x80) {
            result += static_cast<char>(c);
        } else if (c < 0x800) {
            // For example, 0xE9 becomes C3 A9.
            result += static_cast<char>(0xC0 | (c >> 6));
            result += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            result += static_cast<char>(0xE0 | (c >> 12));
            result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            result += static_cast<char>(0xF0 | (c >> 18));
            result += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out = std::move(result);
    return true;
}

} // namespace ZEVO::Core
