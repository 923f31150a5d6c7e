#pragma once

#include <cstddef>
#include <string_view>

namespace ZEVO::VocabularyManagement::Detail {

// A null text counts as an empty one.
inline std::string_view View(const char* text)
{
    return text ? std::string_view(text) : std::string_view();
}

// Letter case is folded for ASCII letters only; other bytes of UTF-8 text compare exactly.
inline bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace ZEVO::VocabularyManagement::Detail
