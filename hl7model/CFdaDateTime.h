#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// An HL7 time stamp (TS): a point in time with microsecond resolution, or one of the special
// values not-a-date-time (the default), +infinity and -infinity.
//
// The canonical form used everywhere in the model is the pseudo-format "%FDA": it formats as
// "%Y%m%d%H%M%S.%f" (fourteen digits, a point and milliseconds) and decodes as
// "%Y%m%d%H%M%S%F" (fourteen digits and an optional fraction).
//
// Failures of decoding are thrown (see DecodeDate); formatting never throws.
class CFdaDateTime
{
public:
    CFdaDateTime();
    CFdaDateTime(const CFdaDateTime& other);
    CFdaDateTime(const boost::posix_time::ptime& value);
    // Decodes an HL7 time stamp by position (DecodeDate with one argument).
    explicit CFdaDateTime(const char* value);
    // Decodes value with a date-time library input format (DecodeDate with two arguments).
    CFdaDateTime(const char* value, const char* format);
    CFdaDateTime(const std::string& value, const std::string& format);
    ~CFdaDateTime();

    CFdaDateTime& operator=(const CFdaDateTime& other);
    CFdaDateTime& operator=(const boost::posix_time::ptime& value);

    // False for not-a-date-time and both infinities.
    bool IsValid() const;
    void clear();
    // The current local time, microsecond resolution.
    void SetToCurrentTime();
    // Throws the date library's own errors for a year, month or day out of range.
    void SetDateTime(std::uint16_t year, std::uint16_t month, std::uint16_t day,
                     std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                     std::uint32_t microseconds);

    // Reads YYYY[MM[DD[hh[mm[ss[.ffffff]]]]]] optionally followed by a time-zone suffix
    // (+hhmm or -hhmm). The zone is checked and dropped: the value is the wall-clock time as
    // written. The value is not-a-date-time after a failure:
    //  - std::runtime_error "Datetime string too short" (fewer than 4 characters), the number
    //    conversion's text for a field that is not a number, or
    //    "Invalid time zone in datetime string" for a malformed zone;
    //  - the date library's own (out-of-range) errors for a year, month or day out of range.
    void DecodeDate(const char* value);
    void DecodeDate(const std::string& value);
    // The time of a text that DecodeDate reads on its plain road (digits in every field it reads,
    // each field in range, no zone), as DecodeDate reads it; empty for any other text, which only
    // DecodeDate reads (or refuses).
    static std::optional<boost::posix_time::ptime> DecodePlain(std::string_view value);
    // Reads value with a date-time library input format in the classic locale; "%FDA" may
    // appear in the format. Any failure: std::runtime_error "Unable to decode date/time".
    void DecodeDate(const char* value, const char* format);
    void DecodeDate(const std::string& value, const std::string& format);

    // The value written with a date-time library output format; "%FDA" may appear in the
    // format. "%f" gives three digits of milliseconds and "%F" a point and three digits when the
    // value has a fraction of a second; with either, the value is rounded to the nearest
    // millisecond first. The empty text when the value is not valid or writing fails.
    std::string Format(const char* format) const;

    // The difference of two values; not-a-date-time when either is not-a-date-time.
    // total_microseconds() of the result is the signed 64-bit count of microseconds.
    friend boost::posix_time::time_duration operator-(const CFdaDateTime& lhs,
                                                      const CFdaDateTime& rhs);
    // Moves the value by a duration; a special value stays as it is.
    CFdaDateTime& operator+=(const boost::posix_time::time_duration& duration);
    CFdaDateTime& operator-=(const boost::posix_time::time_duration& duration);
    friend CFdaDateTime operator+(CFdaDateTime value,
                                  const boost::posix_time::time_duration& duration);
    friend CFdaDateTime operator-(CFdaDateTime value,
                                  const boost::posix_time::time_duration& duration);
    // Moves the value by a number of microseconds.
    CFdaDateTime& AddMicroseconds(std::int64_t microseconds);

    // Ordering: -infinity, every real time in order, +infinity, then not-a-date-time, which
    // compares later than everything and equal to itself.
    friend std::strong_ordering operator<=>(const CFdaDateTime& lhs, const CFdaDateTime& rhs);
    friend bool operator==(const CFdaDateTime& lhs, const CFdaDateTime& rhs);

    boost::posix_time::ptime m_DateTime;
};

// A duration given as an integer value and its unit, "ms" or "s" (letter case ignored).
// std::runtime_error "Unsupported measurement unit: <unit>" for any other unit, the number
// conversion's text for a value that is not a 32-bit integer.
boost::posix_time::time_duration DecodeDuration(const std::string& value, const std::string& unit);
