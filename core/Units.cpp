/*
 * Rescales a number between prefixed forms of one unit: both units are reduced to a power-of-ten
 * exponent, and the value is shifted by the difference. Both must be recognised before the value
 * is touched.
 */
#include "core/Units.h"

#include <optional>
#include <string_view>

namespace ZEVO::Core {

namespace {

struct Prefix
{
    std::string_view symbol;
    int exponent;
};

constexpr Prefix PREFIXES[] = {
    {"", 0},     {"da", 1},  {"h", 2},   {"k", 3},   {"M", 6},   {"G", 9},          {"T", 12},
    {"P", 15},   {"E", 18},  {"Z", 21},  {"Y", 24},  {"d", -1},  {"c", -2},         {"m", -3},
    {"u", -6},   {"\xC2\xB5", -6},       {"\xCE\xBC", -6},       {"n", -9},         {"p", -12},
    {"f", -15},  {"a", -18}, {"z", -21}, {"y", -24},
};

std::optional<int> ExponentOf(std::string_view unit, std::string_view base)
{
    // The size comparison comes first so that the subtraction cannot wrap around.
    if (unit.size() < base.size() || unit.substr(unit.size() - base.size()) != base || unit.empty())
        return std::nullopt;
    // What stands before the base must match a whole table entry: with base "m", "mm" leaves "m"
    // for -3 and "m" leaves the empty prefix for 0.
    const std::string_view prefix = unit.substr(0, unit.size() - base.size());
    for (const Prefix& candidate : PREFIXES)
        if (candidate.symbol == prefix)
            return candidate.exponent;
    return std::nullopt;
}

// 10^n for 0 <= n <= 48; exact up to 10^22.
double PowerOfTen(int n)
{
    double result = 1.0;
    for (int i = 0; i < n; ++i)
        result *= 10.0;
    return result;
}

} // namespace

bool ConvertOrderOfMagnitudes(double* value, const char* fromUnit, const char* toUnit, const char* baseUnit)
{
    if (!value || !fromUnit || !toUnit || !baseUnit)
        return false;
    const auto from = ExponentOf(fromUnit, baseUnit);
    const auto to = ExponentOf(toUnit, baseUnit);
    if (!from || !to)
        return false;
    // Multiplying or dividing by an exact power of ten keeps 5 uV -> 0.005 mV exact to the last bit.
    const int shift = *from - *to;
    // From "uV" to "mV" the shift is -6 - -3 = -3, so the value is divided by 1000; multiplying by
    // 0.001, which has no exact binary form, could round differently.
    if (shift > 0)
        *value *= PowerOfTen(shift);
    else if (shift < 0)
        *value /= PowerOfTen(-shift);
    return true;
}

} // namespace ZEVO::Core
