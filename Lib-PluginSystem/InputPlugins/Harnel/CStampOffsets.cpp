#include "Lib-PluginSystem/InputPlugins/Harnel/CStampOffsets.h"

namespace ZEVO::Harnel {

namespace {

bool IsStampDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

CStampOffsets::CStampOffsets(const CFdaDateTime& start) : m_start(start) {}

std::optional<std::int64_t> CStampOffsets::Microseconds(std::string_view text)
{
    // YYYYMMDDhhmmss, then a point and at most six digits of fraction: nothing else.
    constexpr std::size_t minuteDigits = 12, point = 14, longest = 21;
    const std::size_t size = text.size();
    if (size < point || size > longest || (size > point && text[point] != '.'))
        return std::nullopt;
    // A stamp of the minute before needs its seconds and fraction checked only: the minute kept is
    // all digits.
    const std::string_view minute = text.substr(0, minuteDigits);
    const bool sameMinute = minute == m_minute;
    for (std::size_t i = sameMinute ? minuteDigits : 0; i < size; ++i)
        if (i != point && !IsStampDigit(text[i]))
            return std::nullopt;
    const int second = (text[12] - '0') * 10 + (text[13] - '0');
    if (second > 59)
        return std::nullopt;
    std::int64_t fraction = 0;
    for (std::size_t i = point + 1; i < longest; ++i)
        fraction = fraction * 10 + (i < size ? text[i] - '0' : 0);
    if (!sameMinute) {
        // The plain road reads the stamp as the minute's start plus its seconds and fraction,
        // and takes it exactly when it takes the minute's start (the second being in range).
        m_minute.assign(minute);
        const auto start = CFdaDateTime::DecodePlain(m_minute + "00");
        m_minuteOffset.reset();
        if (start)
            m_minuteOffset = (CFdaDateTime(*start) - m_start).total_microseconds();
    }
    if (!m_minuteOffset)
        return std::nullopt;
    return *m_minuteOffset + second * std::int64_t{1000000} + fraction;
}

} // namespace ZEVO::Harnel
