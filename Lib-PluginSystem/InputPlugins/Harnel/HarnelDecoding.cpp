#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelDecoding.h"

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include <algorithm>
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

// Samples per block of a decoder: 64 KiB.
constexpr std::size_t BlockSamples = 32768;

} // namespace

CDigitsDecoder::CDigitsDecoder(double factor, std::int16_t missingMarker,
                               std::function<void(const std::string&)> badPiece)
    : m_factor(factor), m_missingMarker(missingMarker), m_badPiece(std::move(badPiece))
{
}

void CDigitsDecoder::Put(std::int16_t sample)
{
    if (m_out == m_blockEnd) {
        // new[] leaves the block as it is: every sample is written before it is read.
        m_blocks.emplace_back(new std::int16_t[BlockSamples]);
        m_out = m_blocks.back().get();
        m_blockEnd = m_out + BlockSamples;
    }
    *m_out++ = sample;
    ++m_report.samples;
}

void CDigitsDecoder::Piece(const char* begin, const char* end)
{
    const std::size_t length = static_cast<std::size_t>(end - begin);
    if (length == 3 && begin[0] == '\\' && begin[1] == 'N' && begin[2] == 'A') {
        Put(m_missingMarker);
        ++m_report.missing;
        return;
    }
    double digit = 0.0;
    if (!ParseRange(begin, end, digit, true)) {
        // The piece still stands for one sample: later samples keep their times.
        if (m_badPiece)
            m_badPiece(std::string(begin, length));
        Put(m_missingMarker);
        ++m_report.unreadable;
        return;
    }
    bool clamped = false;
    Put(DigitToSample(digit, m_factor, clamped));
    m_report.clamped += clamped;
}

void CDigitsDecoder::Break()
{
    if (m_carry.empty())
        return;
    Piece(m_carry.data(), m_carry.data() + m_carry.size());
    m_carry.clear();
}

void CDigitsDecoder::Append(const char* text, std::size_t length)
{
    const char* p = text;
    const char* const end = text + length;
    if (!m_carry.empty()) {
        const char* stop = p;
        while (stop < end && !IsBlank(*stop))
            ++stop;
        m_carry.append(p, stop);
        if (stop == end)
            return;
        Break();
        p = stop;
    }
    const bool wholeDigits = m_factor == 1.0;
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
        if (p < end && p > firstDigit && IsBlank(*p)) {
            if (negative)
                whole = -whole;
            if (wholeDigits && whole >= -MaxSampleMagnitude && whole <= MaxSampleMagnitude) {
                if (m_out != m_blockEnd) {
                    *m_out++ = static_cast<std::int16_t>(whole);
                    ++m_report.samples;
                } else {
                    Put(static_cast<std::int16_t>(whole));
                }
                continue;
            }
            bool clamped = false;
            Put(DigitToSample(whole, m_factor, clamped));
            m_report.clamped += clamped;
            continue;
        }
        while (p < end && !IsBlank(*p))
            ++p;
        if (p == end) {
            // The text ends inside this piece: the rest comes with the next text.
            m_carry.assign(begin, end);
            return;
        }
        Piece(begin, p);
    }
}

void CDigitsDecoder::MoveTo(std::vector<std::int16_t>& samples)
{
    const std::size_t needed = samples.size() + m_report.samples;
    if (samples.capacity() < needed)
        samples.reserve(samples.empty() ? needed : std::max(needed, samples.capacity() + samples.capacity() / 2));
    std::size_t left = m_report.samples;
    for (auto& block : m_blocks) {
        const std::size_t count = std::min(left, BlockSamples);
        samples.insert(samples.end(), block.get(), block.get() + count);
        left -= count;
        block.reset();
    }
    m_blocks.clear();
    m_out = m_blockEnd = nullptr;
    m_report = DigitsReport();
}

DigitsReport AppendDigits(const std::string& digits, double factor, std::int16_t missingMarker,
                          std::vector<std::int16_t>& samples,
                          const std::function<void(const std::string&)>& badPiece)
{
    CDigitsDecoder decoder(factor, missingMarker, badPiece);
    decoder.Append(digits.data(), digits.size());
    decoder.Finish();
    const DigitsReport report = decoder.Report();
    decoder.MoveTo(samples);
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
