#include "tools/common/CommandLineNumbers.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace ZEVO::Tools {

namespace {

// from_chars reads the number as the rule has it: no blanks, no plus sign, no base prefix; what it
// leaves unread makes the argument no number.
template <class T, class... Format>
bool ReadWhole(const std::string& argument, T& value, Format... format)
{
    const char* end = argument.data() + argument.size();
    T read{};
    const auto [stop, error] = std::from_chars(argument.data(), end, read, format...);
    if (error != std::errc() || stop != end)
        return false;
    value = read;
    return true;
}

} // namespace

bool ReadCommandLineNumber(const std::string& argument, int& value)
{
    return ReadWhole(argument, value, 10);
}

bool ReadCommandLineNumber(const std::string& argument, double& value)
{
    double read = 0.0;
    if (!ReadWhole(argument, read, std::chars_format::general) || !std::isfinite(read))
        return false;
    value = read;
    return true;
}

} // namespace ZEVO::Tools
