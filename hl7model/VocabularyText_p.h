#pragma once

#include "hl7model/AsciiText.h"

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
    return EqualsIgnoringAsciiCase(a, b);
}

} // namespace ZEVO::VocabularyManagement::Detail
