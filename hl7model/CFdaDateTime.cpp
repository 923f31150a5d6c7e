#include "hl7model/CFdaDateTime.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/replace.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace pt = boost::posix_time;

namespace {

const char* const kFdaFormat = "%FDA";
const char* const kFdaOutputFormat = "%Y%m%d%H%M%S.%f";
const char* const kFdaInputFormat = "%Y%m%d%H%M%S%F";

std::uint16_t ReadField(const std::string& text, std::size_t pos, std::size_t len)
{
    try {
        return boost::lexical_cast<std::uint16_t>(text.substr(pos, len));
    } catch (const boost::bad_lexical_cast& e) {
        throw std::runtime_error(e.what());
    }
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The length of an HL7 time stamp without its time-zone suffix (a sign and hhmm after the year
// at the least). The offset is checked but not applied: callers keep the wall-clock time as it
// was written.
std::size_t LengthWithoutZone(const std::string& text)
{
    const std::size_t sign = text.find_first_of("+-", 4);
    if (sign == std::string::npos)
        return text.size();
    const std::string_view zone = std::string_view(text).substr(sign + 1);
    const bool wellFormed = zone.size() == 4 && IsDigit(zone[0]) && IsDigit(zone[1])
        && IsDigit(zone[2]) && IsDigit(zone[3])
        && (zone[0] - '0') * 10 + (zone[1] - '0') <= 23
        && (zone[2] - '0') * 10 + (zone[3] - '0') <= 59;
    if (!wellFormed)
        throw std::runtime_error("Invalid time zone in datetime string");
    return sign;
}

// The common time stamp, digits in every field read and each field within its range, built
// without the detour through text that the general road takes; empty for anything else, which
// the general road reads (or refuses) as it always has.
std::optional<pt::ptime> PlainTimeStamp(std::string_view text)
{
    const std::size_t size = text.size();
    // Character 14 is the decimal point, whatever is written there; past 6 digits of fraction
    // nothing is read.
    for (std::size_t i = 0; i < std::min<std::size_t>(size, 21); ++i)
        if (i != 14 && !IsDigit(text[i]))
            return std::nullopt;
    const auto field = [&text](std::size_t pos) { return (text[pos] - '0') * 10 + (text[pos + 1] - '0'); };
    const int year = field(0) * 100 + field(2);
    const int month = size > 5 ? field(4) : 1;
    const int day = size > 7 ? field(6) : 1;
    const int hour = size > 9 ? field(8) : 0;
    const int minute = size > 11 ? field(10) : 0;
    const int second = size > 13 ? field(12) : 0;
    std::int64_t microseconds = 0;
    for (std::size_t i = 15; i < 21; ++i)
        microseconds = microseconds * 10 + (i < size ? text[i] - '0' : 0);
    if (year < 1400 || year > 9999 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    if (day > boost::gregorian::gregorian_calendar::end_of_month_day(static_cast<unsigned short>(year),
                                                                     static_cast<unsigned short>(month)))
        return std::nullopt;
    return pt::ptime(boost::gregorian::date(static_cast<unsigned short>(year), static_cast<unsigned short>(month),
                                            static_cast<unsigned short>(day)),
                     pt::time_duration(hour, minute, second) + pt::microseconds(microseconds));
}

// The rank of special values in the ordering of CFdaDateTime.
int Rank(const pt::ptime& t)
{
    if (t.is_neg_infinity())
        return 0;
    if (t.is_pos_infinity())
        return 2;
    if (t.is_not_a_date_time())
        return 3;
    return 1;
}

// The output format with "%f" and "%F" already replaced by the millisecond digits of the
// rounded value, so that the facet never writes its six microsecond digits.
std::string ExpandFractionDirectives(const std::string& format, const pt::ptime& rounded,
                                     bool hasFraction)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d",
                  static_cast<int>(rounded.time_of_day().fractional_seconds() / 1000));
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        const char directive = format[++i];
        if (directive == 'f') {
            out += digits;
        } else if (directive == 'F') {
            if (hasFraction) {
                out += '.';
                out += digits;
            }
        } else {
            out += '%';
            out += directive;
        }
    }
    return out;
}

// The two formats a reader's time stamps come in most (the canonical one, as an input format, and
// its digits without the fraction), for which a text of plain digits is read as the general road
// reads it without making a facet; empty for anything else, which the general road reads.
std::optional<pt::ptime> PlainFormattedTimeStamp(const std::string& value, const std::string& inputFormat)
{
    const bool fraction = inputFormat == kFdaInputFormat;
    if (!fraction && inputFormat != "%Y%m%d%H%M%S")
        return std::nullopt;
    const std::size_t size = value.size();
    if (size < 14 || !std::all_of(value.begin(), value.begin() + 14, IsDigit))
        return std::nullopt;
    if (size > 14 && (!fraction || value[14] != '.' || size < 16 || size > 21 ||
                      !std::all_of(value.begin() + 15, value.end(), IsDigit)))
        return std::nullopt;
    return PlainTimeStamp(value);
}

// The canonical text of a time that is no special value, its milliseconds rounded, as the general
// road writes it through a facet.
std::string CanonicalText(const pt::ptime& value)
{
    const pt::ptime rounded = [&value] {
        pt::ptime r = value + pt::microseconds(500);
        return r - pt::microseconds(r.time_of_day().fractional_seconds() % 1000);
    }();
    const boost::gregorian::date day = rounded.date();
    const pt::time_duration time = rounded.time_of_day();
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d.%03d", static_cast<int>(day.year()),
                  static_cast<int>(day.month()), static_cast<int>(day.day()), static_cast<int>(time.hours()),
                  static_cast<int>(time.minutes()), static_cast<int>(time.seconds()),
                  static_cast<int>(time.fractional_seconds() / 1000));
    return text;
}

} // namespace

CFdaDateTime::CFdaDateTime() : m_DateTime(pt::not_a_date_time) {}

CFdaDateTime::CFdaDateTime(const CFdaDateTime& other) = default;

CFdaDateTime::CFdaDateTime(const pt::ptime& value) : m_DateTime(value) {}

CFdaDateTime::CFdaDateTime(const char* value) : m_DateTime(pt::not_a_date_time)
{
    DecodeDate(value);
}

CFdaDateTime::CFdaDateTime(const char* value, const char* format)
    : m_DateTime(pt::not_a_date_time)
{
    DecodeDate(value, format);
}

CFdaDateTime::CFdaDateTime(const std::string& value, const std::string& format)
    : m_DateTime(pt::not_a_date_time)
{
    DecodeDate(value, format);
}

CFdaDateTime::~CFdaDateTime() = default;

CFdaDateTime& CFdaDateTime::operator=(const CFdaDateTime& other) = default;

CFdaDateTime& CFdaDateTime::operator=(const pt::ptime& value)
{
    m_DateTime = value;
    return *this;
}

bool CFdaDateTime::IsValid() const
{
    return !m_DateTime.is_special();
}

void CFdaDateTime::clear()
{
    m_DateTime = pt::ptime(pt::not_a_date_time);
}

void CFdaDateTime::SetToCurrentTime()
{
    m_DateTime = pt::microsec_clock::local_time();
}

void CFdaDateTime::SetDateTime(std::uint16_t year, std::uint16_t month, std::uint16_t day,
                               std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                               std::uint32_t microseconds)
{
    clear();
    m_DateTime = pt::ptime(boost::gregorian::date(year, month, day),
                           pt::time_duration(hour, minute, second)
                               + pt::microseconds(microseconds));
}

std::optional<pt::ptime> CFdaDateTime::DecodePlain(std::string_view value)
{
    // DecodeDate's first road: a text without a zone sign from its fifth character on.
    if (value.size() < 4 || value.find_first_of("+-", 4) != std::string_view::npos)
        return std::nullopt;
    return PlainTimeStamp(value);
}

void CFdaDateTime::DecodeDate(const char* value)
{
    DecodeDate(std::string(value ? value : ""));
}

void CFdaDateTime::DecodeDate(const std::string& value)
{
    clear();
    if (value.size() < 4)
        throw std::runtime_error("Datetime string too short");
    const std::size_t length = LengthWithoutZone(value);
    if (const auto plain = PlainTimeStamp(std::string_view(value).substr(0, length))) {
        m_DateTime = *plain;
        return;
    }
    const std::string text = value.substr(0, length);

    std::uint16_t month = 1, day = 1, hour = 0, minute = 0, second = 0;
    std::string fraction = "000000";
    const std::uint16_t year = ReadField(text, 0, 4);
    if (text.size() > 5)
        month = ReadField(text, 4, 2);
    if (text.size() > 7)
        day = ReadField(text, 6, 2);
    if (text.size() > 9)
        hour = ReadField(text, 8, 2);
    if (text.size() > 11)
        minute = ReadField(text, 10, 2);
    if (text.size() > 13)
        second = ReadField(text, 12, 2);
    if (text.size() > 15)   // character 14 is the decimal point, whatever is written there
        fraction = text.substr(15, 6);

    char built[96];
    std::snprintf(built, sizeof built, "%d-%02d-%02d %02d:%02d:%02d.%s", year, month, day, hour,
                  minute, second, fraction.c_str());
    try {
        m_DateTime = pt::time_from_string(built);
    } catch (const boost::bad_lexical_cast& e) {
        clear();
        throw std::runtime_error(e.what());
    } catch (const std::ios_base::failure& e) {
        clear();
        throw std::runtime_error(e.what());
    } catch (...) {
        // Date errors (year, month or day out of range) pass on as the date library raised them.
        clear();
        throw;
    }
}

void CFdaDateTime::DecodeDate(const char* value, const char* format)
{
    DecodeDate(std::string(value ? value : ""), std::string(format ? format : ""));
}

void CFdaDateTime::DecodeDate(const std::string& value, const std::string& format)
{
    clear();
    try {
        const std::string inputFormat =
            boost::algorithm::replace_all_copy(format, kFdaFormat, kFdaInputFormat);
        if (const auto plain = PlainFormattedTimeStamp(value, inputFormat)) {
            m_DateTime = *plain;
            return;
        }
        std::istringstream in(value);
        in.imbue(std::locale(std::locale::classic(), new pt::time_input_facet(inputFormat)));
        in.exceptions(std::ios_base::failbit | std::ios_base::badbit);
        pt::ptime parsed(pt::not_a_date_time);
        in >> parsed;
        m_DateTime = parsed;
    } catch (...) {
        clear();
        throw std::runtime_error("Unable to decode date/time");
    }
}

std::string CFdaDateTime::Format(const char* format) const
{
    // A special value has no text: writing "not-a-date-time" into a document would corrupt it.
    if (!IsValid() || format == nullptr)
        return std::string();
    try {
        if (std::string_view(format) == kFdaFormat)
            return CanonicalText(m_DateTime);
        const std::string expanded =
            boost::algorithm::replace_all_copy(std::string(format), kFdaFormat, kFdaOutputFormat);
        const bool hasFraction = m_DateTime.time_of_day().fractional_seconds() != 0;
        const bool rounds = boost::algorithm::contains(expanded, "%f")
            || (hasFraction && boost::algorithm::contains(expanded, "%F"));
        pt::ptime value = m_DateTime;
        if (rounds) {
            value += pt::microseconds(500);
            value -= pt::microseconds(value.time_of_day().fractional_seconds() % 1000);
        }
        std::ostringstream out;
        out.imbue(std::locale(std::locale::classic(),
                              new pt::time_facet(
                                  ExpandFractionDirectives(expanded, value, hasFraction).c_str())));
        out.exceptions(std::ios_base::failbit | std::ios_base::badbit);
        out << value;
        return out.str();
    } catch (...) {
        return std::string();
    }
}

pt::time_duration operator-(const CFdaDateTime& lhs, const CFdaDateTime& rhs)
{
    return lhs.m_DateTime - rhs.m_DateTime;
}

CFdaDateTime& CFdaDateTime::operator+=(const pt::time_duration& duration)
{
    m_DateTime += duration;
    return *this;
}

CFdaDateTime& CFdaDateTime::operator-=(const pt::time_duration& duration)
{
    m_DateTime -= duration;
    return *this;
}

CFdaDateTime operator+(CFdaDateTime value, const pt::time_duration& duration)
{
    value += duration;
    return value;
}

CFdaDateTime operator-(CFdaDateTime value, const pt::time_duration& duration)
{
    value -= duration;
    return value;
}

CFdaDateTime& CFdaDateTime::AddMicroseconds(std::int64_t microseconds)
{
    return *this += pt::microseconds(microseconds);
}

std::strong_ordering operator<=>(const CFdaDateTime& lhs, const CFdaDateTime& rhs)
{
    const int lr = Rank(lhs.m_DateTime), rr = Rank(rhs.m_DateTime);
    if (lr != rr || lr != 1)
        return lr <=> rr;
    if (lhs.m_DateTime < rhs.m_DateTime)
        return std::strong_ordering::less;
    if (rhs.m_DateTime < lhs.m_DateTime)
        return std::strong_ordering::greater;
    return std::strong_ordering::equal;
}

bool operator==(const CFdaDateTime& lhs, const CFdaDateTime& rhs)
{
    return (lhs <=> rhs) == std::strong_ordering::equal;
}

pt::time_duration DecodeDuration(const std::string& value, const std::string& unit)
{
    std::int32_t count = 0;
    const bool ms = boost::algorithm::iequals(unit, "ms");
    const bool s = !ms && boost::algorithm::iequals(unit, "s");
    if (!ms && !s)
        throw std::runtime_error("Unsupported measurement unit: " + unit);
    try {
        count = boost::lexical_cast<std::int32_t>(value);
    } catch (const boost::bad_lexical_cast& e) {
        throw std::runtime_error(e.what());
    }
    if (ms)
        return pt::milliseconds(count);
    return pt::seconds(count);
}
