/*
 * Reads numbers out of text with std::from_chars, in two strengths. The Leading functions skip
 * white space and ignore whatever follows the number, while the Whole ones also require the parse
 * to stop exactly at the end of the text. Both go through WithoutPlus first, and any parse error
 * gives nothing rather than a zero.
 */
#include "Lib-PluginSystem/InputPlugins/Frame/NumberText.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace ZEVO::InputPlugins {

namespace {

// from_chars takes a minus sign but no plus sign; a plus before another sign is refused.
std::string_view WithoutPlus(std::string_view text)
{
    // "+-3" keeps its plus, so from_chars fails on it instead of reading -3.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    return text;
}

std::string_view WithoutLeadingSpace(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r')))
        text.remove_prefix(1);
    return WithoutPlus(text);
}

} // namespace

std::optional<int> LeadingInt(std::string_view text)
{
    text = WithoutLeadingSpace(text);
    int value = 0;
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // Where the parse stopped (at) does not matter here: "12.7" gives 12.
    if (error != std::errc())
        return std::nullopt;
    return value;
}

std::optional<double> LeadingDouble(std::string_view text)
{
    text = WithoutLeadingSpace(text);
    double value = 0;
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // from_chars reads "inf" and "nan" without an error, so only isfinite turns them away.
    if (error != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> WholeInt(std::string_view text)
{
    text = WithoutPlus(text);
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value, 10);
    // "12 " parses as 12 but stops before the blank, so at != end refuses it.
    if (text.empty() || error != std::errc() || at != end)
        return std::nullopt;
    return value;
}

std::optional<double> WholeDouble(std::string_view text)
{
    text = WithoutPlus(text);
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (text.empty() || error != std::errc() || at != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace ZEVO::InputPlugins
