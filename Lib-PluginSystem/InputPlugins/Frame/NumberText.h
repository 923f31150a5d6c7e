#pragma once

#include <optional>
#include <string_view>

// Numbers in file texts, read without the locale and without exceptions.
namespace ZEVO::InputPlugins {

// The whole text as a decimal integer with an optional sign ("+12", "-3"); nothing for any other
// text (blanks, a fraction, an empty text, a value beyond int).
std::optional<int> WholeInt(std::string_view text);

// The whole text as a decimal number with an optional sign, fraction and exponent; nothing for
// any other text, and for infinities and NaN.
std::optional<double> WholeDouble(std::string_view text);

// The number at the start of the text, as the C library's atoi and atof read it (leading white
// space skipped, an optional sign, then as many characters as form a number); nothing when the
// text does not start with a number or it lies beyond int (or is not finite).
std::optional<int> LeadingInt(std::string_view text);
std::optional<double> LeadingDouble(std::string_view text);

} // namespace ZEVO::InputPlugins
