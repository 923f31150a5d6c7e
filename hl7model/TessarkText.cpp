#include "hl7model/TessarkText.h"

#include <locale>

namespace TessarkText {

namespace {

std::string Escape(std::string_view text, bool quote)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
            if (quote) {
                out += "&quot;";
                break;
            }
            [[fallthrough]];
        default: out += c;
        }
    }
    return out;
}

} // namespace

bool EqualsNoCaseSameLength(std::string_view a, std::string_view b)
{
    // Names and codes are ASCII, whose letters every locale of ours upper-cases alike: they
    // are compared directly, and only text with other bytes asks the locale.
    std::size_t i = 0;
    for (; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if ((x | y) >= 0x80)
            break;
        if (x != y && (x | 0x20) != (y | 0x20))
            return false;
        if (x != y && !((x | 0x20) >= 'a' && (x | 0x20) <= 'z'))
            return false;
    }
    if (i == a.size())
        return true;
    // The facet is looked up once: a lookup per character costs more than the comparison.
    const auto& ctype = std::use_facet<std::ctype<char>>(std::locale());
    for (; i < a.size(); ++i)
        if (ctype.toupper(a[i]) != ctype.toupper(b[i]))
            return false;
    return true;
}

std::string ToUpper(std::string_view text)
{
    const std::locale locale;
    std::string out(text);
    for (char& c : out)
        c = std::toupper(c, locale);
    return out;
}

std::string Trim(std::string_view text)
{
    const std::locale locale;
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(text[begin], locale))
        ++begin;
    while (end > begin && std::isspace(text[end - 1], locale))
        --end;
    return std::string(text.substr(begin, end - begin));
}

std::string EscapeText(std::string_view text)
{
    return Escape(text, false);
}

std::string EscapeAttribute(std::string_view text)
{
    return Escape(text, true);
}

} // namespace TessarkText
