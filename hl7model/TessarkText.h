#pragma once

#include <string>
#include <string_view>

// Text helpers shared by the tree views, the path access and the XML writer.
namespace TessarkText {

// EqualsNoCase of two texts of the same length.
bool EqualsNoCaseSameLength(std::string_view a, std::string_view b);
// Equal when each character, upper-cased in the current global locale, is equal. Texts of
// different lengths are told apart without a call: most comparisons end there.
inline bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && EqualsNoCaseSameLength(a, b);
}
// The text upper-cased in the current global locale.
std::string ToUpper(std::string_view text);
// The text without leading and trailing white space (as the current global locale classifies it).
std::string Trim(std::string_view text);
// Element text with '&', '<' and '>' replaced by the predefined XML entities.
std::string EscapeText(std::string_view text);
// Attribute value with '&', '<', '>' and '"' replaced by the predefined XML entities.
std::string EscapeAttribute(std::string_view text);

} // namespace TessarkText
