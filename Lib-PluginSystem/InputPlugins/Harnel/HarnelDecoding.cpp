#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelDecoding.h"

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include <charconv>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <typeinfo>

namespace ZEVO::Harnel {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool StartsNumber(char c)
{
    return (c >= '0' && c <= '9') || c == '.';
}

// Parses [begin, end) as a whole number; from_chars takes no leading '+' and accepts "inf" and
// "nan", which are no numbers here. A number beyond the range of a double is refused, or with
// beyondRange taken as infinity of its sign (or 0 when it is too small).
bool ParseRange(const char* begin, const char* end, double& value, bool beyondRange = false)
{
    if (begin == end)
        return false;
    if (*begin == '+') {
        ++begin;
        if (begin == end || !StartsNumber(*begin))
            return false;
    } else if (*begin == '-') {
        if (begin + 1 == end || !StartsNumber(begin[1]))
            return false;
    } else if (!StartsNumber(*begin)) {
        return false;
    }
    double parsed = 0.0;
    const auto result = std::from_chars(begin, end, parsed);
    if (result.ptr != end)
        return false;
    if (result.ec == std::errc::result_out_of_range && beyondRange) {
        // The text is a number, only too large or too small: strtod gives ±HUGE_VAL or about 0.
        parsed = std::strtod(std::string(begin, end).c_str(), nullptr);
    } else if (result.ec != std::errc() || !std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

} // namespace

bool ParseNumber(const std::string& text, double& value)
{
    return ParseRange(text.data(), text.data() + text.size(), value);
}

double ToNumber(const std::string& text)
{
    double value = 0.0;
    if (!ParseNumber(text, value))
        throw boost::bad_lexical_cast(typeid(std::string), typeid(double));
    return value;
}

std::optional<std::int32_t> SampleRateFromIncrement(double incrementSeconds, const std::string& incrementText)
{
    if (!(incrementSeconds > 0.0) || !std::isfinite(incrementSeconds))
        return std::nullopt;
    const double rate = 1.0 / incrementSeconds + 0.5;
    if (!(rate < 2147483647.0))
        return std::nullopt;
    auto sampleRate = static_cast<std::int32_t>(rate);

    // The second piece of the text split at "." (empty pieces dropped): a short fraction marks
    // a rounded increment such as 0.00133, whose rate is brought back to a multiple of 5.
    std::string pieces[2];
    int count = 0;
    std::size_t begin = 0;
    while (begin <= incrementText.size() && count < 2) {
        std::size_t end = incrementText.find('.', begin);
        if (end == std::string::npos)
            end = incrementText.size();
        if (end > begin)
            pieces[count++] = incrementText.substr(begin, end - begin);
        begin = end + 1;
    }
    if (count == 2 && pieces[1].size() < 6) {
        const std::int32_t rest = sampleRate % 5;
        if (rest >= 3)
            sampleRate += 5 - rest;
        else
            sampleRate -= rest;
    }
    if (sampleRate <= 0)
        return std::nullopt;
    return sampleRate;
}

std::optional<ScaleDecoding> DecodeScale(double scaleMilliVolts)
{
    if (!(scaleMilliVolts > 0.0) || !std::isfinite(scaleMilliVolts))
        return std::nullopt;
    ScaleDecoding decoding;
    decoding.scale = scaleMilliVolts;
    while (decoding.scale < 0.001) {
        decoding.scale *= 10.0;
        decoding.factor *= 10.0;
    }
    if (!std::isfinite(decoding.factor))
        return std::nullopt;
    decoding.resolution = static_cast<std::uint32_t>(1.0 / decoding.scale + 0.5);
    return decoding;
}

std::optional<std::int32_t> StartOffsetInSamples(std::int32_t sampleRate, double headSeconds)
{
    const double offset = std::trunc(static_cast<double>(sampleRate) * headSeconds);
    if (!std::isfinite(offset) || offset < std::numeric_limits<std::int32_t>::min() ||
        offset > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(offset);
}

std::int16_t DigitToSample(double digit, double factor, bool& clamped)
{
    const double value = factor == 1.0 ? std::trunc(digit) : std::trunc(digit / factor + 0.5);
    clamped = false;
    if (value > MaxSampleMagnitude) {
        clamped = true;
        return MaxSampleMagnitude;
    }
    if (value < -MaxSampleMagnitude) {
        clamped = true;
        return -MaxSampleMagnitude;
    }
    return static_cast<std::int16_t>(value);
}

namespace {

// Pieces of a digits text: starts of runs of non-blank characters. Branch-free, so that it runs
// at memory speed over a day of samples.
std::size_t CountPieces(const std::string& digits)
{
    std::size_t pieces = 0;
    unsigned previousBlank = 1;
    for (const char c : digits) {
        const unsigned blank = (c == ' ') | (c == '\n') | (c == '\r') | (c == '\t');
        pieces += previousBlank & (blank ^ 1u);
        previousBlank = blank;
    }
    return pieces;
}

} // namespace

DigitsReport AppendDigits(const std::string& digits, double factor, std::int16_t missingMarker,
                          std::vector<std::int16_t>& samples,
                          const std::function<void(const std::string&)>& badPiece)
{
    DigitsReport report;
    // Room for every piece at once (growing a long lead step by step costs more than counting),
    // written in place and cut to what was written at the end.
    const std::size_t first = samples.size();
    samples.resize(first + CountPieces(digits));
    std::int16_t* const start = samples.data() + first;
    std::int16_t* out = start;
    const bool wholeDigits = factor == 1.0;
    const char* p = digits.data();
    const char* const end = p + digits.size();
    while (p < end) {
        if (IsBlank(*p)) {
            ++p;
            continue;
        }
        const char* const begin = p;
        // Whole numbers of up to nine digits, the usual case, take the short road.
        const bool negative = *p == '-';
        if (negative)
            ++p;
        const char* const firstDigit = p;
        std::int32_t whole = 0;
        while (p < end && static_cast<unsigned>(*p - '0') < 10u && p - firstDigit < 9)
            whole = whole * 10 + (*p++ - '0');
        if (p > firstDigit && (p == end || IsBlank(*p))) {
            if (negative)
                whole = -whole;
            ++report.samples;
            if (wholeDigits && whole >= -MaxSampleMagnitude && whole <= MaxSampleMagnitude) {
                *out++ = static_cast<std::int16_t>(whole);
                continue;
            }
            bool clamped = false;
            *out++ = DigitToSample(whole, factor, clamped);
            report.clamped += clamped;
            continue;
        }
        while (p < end && !IsBlank(*p))
            ++p;
        const std::size_t length = static_cast<std::size_t>(p - begin);
        if (length == 3 && begin[0] == '\\' && begin[1] == 'N' && begin[2] == 'A') {
            *out++ = missingMarker;
            ++report.samples;
            ++report.missing;
            continue;
        }
        double digit = 0.0;
        if (!ParseRange(begin, p, digit, true)) {
            // The piece still stands for one sample: later samples keep their times.
            if (badPiece)
                badPiece(std::string(begin, length));
            *out++ = missingMarker;
            ++report.samples;
            ++report.unreadable;
            continue;
        }
        bool clamped = false;
        *out++ = DigitToSample(digit, factor, clamped);
        ++report.samples;
        report.clamped += clamped;
    }
    samples.resize(first + static_cast<std::size_t>(out - start));
    return report;
}

std::optional<float> RRFromHeartRate(double heartRate)
{
    if (!std::isfinite(heartRate))
        return std::nullopt;
    const double whole = std::trunc(heartRate);
    if (whole < 1.0 || whole > 2147483647.0)
        return std::nullopt;
    return static_cast<float>(60000.0 / static_cast<std::int32_t>(whole));
}

} // namespace ZEVO::Harnel
