#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelDecoding.h"

#include "core/CBackgroundMapping.h"
#include "core/LargeMemory.h"
#include "core/VectorDecoding.h"
#include "hl7model/TranscodeXMLText.h"

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <iterator>
#include <limits>
#include <type_traits>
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

// Whether [begin, end), a number beyond the range of a double, is too large rather than too small.
// Decided from the text alone, as the locale's decimal point must not matter: a double spans about
// 4.9e-324 to 1.8e308, so the power of ten of the first significant digit is above 0 for a number
// too large and below 0 for one too small.
bool IsBeyondLargest(const char* begin, const char* end)
{
    // Far beyond any power a piece's digits could shift: the exponent's sign then decides.
    constexpr long long Saturated = 1'000'000'000'000LL;
    const char* p = begin;
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
    while (p != end && *p == '0')
        ++p;
    long long power = -1;
    while (p != end && *p >= '0' && *p <= '9') {
        power = std::min(power + 1, Saturated);
        ++p;
    }
    if (p != end && *p == '.') {
        ++p;
        // Only zeros before the point: the first significant digit follows them.
        for (; power < 0 && p != end && *p == '0'; ++p)
            power = std::max(power - 1, -Saturated);
        while (p != end && *p >= '0' && *p <= '9')
            ++p;
    }
    long long exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = p != end && *p == '-';
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        for (; p != end && *p >= '0' && *p <= '9'; ++p)
            exponent = std::min(exponent * 10 + (*p - '0'), Saturated);
        if (negative)
            exponent = -exponent;
    }
    return power + exponent > 0;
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
        // The text is a number, only too large or too small.
        const double magnitude = IsBeyondLargest(begin, end) ? std::numeric_limits<double>::infinity() : 0.0;
        parsed = *begin == '-' ? -magnitude : magnitude;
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

// Room set aside at once for the samples of a sequence: the whole of a resting lead. Room for as
// many as the rest of the file could hold follows only when they pass it.
constexpr std::size_t FirstRoom = 16384;

// Room is made ready ahead of the samples up to two windows past the last one written, and again
// when they come within a window of its end; a window is this many samples (16 MB) or an eighth of
// those written, whichever is more. The second thread then has the decoding of a window's text
// (tens of ms) to get ahead, and room for a count the lead never reaches is made resident only up
// to two windows beyond the samples that came.
constexpr std::size_t MapWindow = (std::size_t{16} << 20) / sizeof(std::int16_t);

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t';
}

// A piece of the parser's text as UTF-8 at the end of target.
void AppendPieceText(std::string& target, const char16_t* begin, const char16_t* end)
{
    AppendTranscodedXMLText(target, reinterpret_cast<const XMLCh*>(begin), static_cast<std::size_t>(end - begin));
}

// Characters of a window, and how many it needs readable: eight more from its last piece start.
constexpr unsigned WindowSize = Core::DecimalWindowSize;
constexpr std::ptrdiff_t WindowReach = WindowSize + 8;

} // namespace

CDigitsDecoder::CDigitsDecoder(double factor, std::int16_t missingMarker,
                               std::function<void(const std::string&)> badPiece)
    : m_factor(factor), m_missingMarker(missingMarker), m_badPiece(std::move(badPiece))
{
    const Core::VectorUnits& units = Core::VectorUnits::OfProcessor();
    m_windows = units.sse2;
    m_shortNumbers = factor == 1.0 && units.shuffles;
}

CDigitsDecoder::~CDigitsDecoder() = default;

void CDigitsDecoder::StopMapping()
{
    m_mapping.reset();
    m_earlierMapping.reset();
}

void CDigitsDecoder::MapAhead()
{
    const std::size_t size = m_samples.size();
    const std::size_t capacity = m_samples.capacity();
    m_limit = capacity;
    if (!m_mapAhead)
        return;
    const std::size_t window = std::max(MapWindow, size / 8);
    m_mappedTo = std::max(m_mappedTo, size);
    if (m_mappedTo < capacity && m_mappedTo - size <= window) {
        // The samples are within a window of the end of the room made ready: the next stretch,
        // up to two windows past them, is made ready while they go on. The stretch before goes
        // on too (it has had a window's time, so it is done or nearly): stopping it would wait
        // for its thread, which on a busy machine may not have run yet.
        m_earlierMapping = std::move(m_mapping);
        const std::size_t end = capacity - m_mappedTo <= 2 * window ? capacity : size + 2 * window;
        const std::size_t bytes = (end - m_mappedTo) * sizeof(std::int16_t);
        if (bytes >= Core::CBackgroundMapping::ThreadFrom) {
            try {
                m_mapping = std::make_unique<Core::CBackgroundMapping>(
                    std::vector<Core::CBackgroundMapping::Block>{{m_samples.data() + m_mappedTo, bytes}});
            } catch (const std::exception&) {
                // Without it the first writes map the room.
            }
            m_mappedTo = end;
        } else {
            m_mappedTo = capacity; // a last stretch that small is mapped by the writes themselves
        }
    }
    if (m_mappedTo < capacity)
        m_limit = m_mappedTo - window;
}

void CDigitsDecoder::Reserve(std::size_t samples, std::size_t likely)
{
    m_bound = samples;
    m_mapAhead = likely > 0;
    const std::size_t room = std::min(samples, std::max(likely, FirstRoom));
    if (m_samples.capacity() < room) {
        StopMapping();
        m_mappedTo = 0;
        try {
            m_samples.reserve(room);
            Core::AdviseLargePages(m_samples.data(), m_samples.capacity() * sizeof(std::int16_t));
        } catch (const std::exception&) {
            // Without the memory for the likely count the samples grow as they come.
            if (m_samples.capacity() < std::min(samples, FirstRoom))
                m_samples.reserve(std::min(samples, FirstRoom));
        }
    }
    MapAhead();
}

void CDigitsDecoder::Grow(std::size_t needed)
{
    const std::size_t size = m_samples.size();
    const std::size_t capacity = m_samples.capacity();
    if (capacity - size < needed) {
        // Twice the room, never past the bound: the room reserved stays within twice what the
        // samples fill, and the samples move a few times at most while a long lead grows.
        StopMapping();
        m_mappedTo = 0;
        if (m_bound > capacity) {
            const std::size_t room =
                std::max(size + needed, capacity > m_bound / 2 ? m_bound : std::max(2 * capacity, FirstRoom));
            try {
                m_samples.reserve(room);
                Core::AdviseLargePages(m_samples.data(), m_samples.capacity() * sizeof(std::int16_t));
            } catch (const std::exception&) {
                // No room for that many: the samples grow as they come.
                m_bound = 0;
            }
        }
    }
    MapAhead();
}

inline void CDigitsDecoder::Put(std::int16_t sample)
{
    if (m_samples.size() >= m_limit) [[unlikely]]
        Grow(1);
    m_samples.push_back(sample);
}

inline std::int16_t CDigitsDecoder::WholeSample(std::int32_t whole, bool wholeDigits)
{
    if (wholeDigits && whole >= -MaxSampleMagnitude && whole <= MaxSampleMagnitude)
        return static_cast<std::int16_t>(whole);
    bool clamped = false;
    const std::int16_t sample = DigitToSample(whole, m_factor, clamped);
    m_report.clamped += clamped;
    return sample;
}

inline void CDigitsDecoder::PutWhole(std::int32_t whole, bool wholeDigits)
{
    Put(WholeSample(whole, wholeDigits));
}

inline void CDigitsDecoder::PutBatch(const std::int16_t* samples, unsigned& count)
{
    if (count == 0)
        return;
    if (m_samples.size() + count > m_limit) [[unlikely]]
        Grow(count);
    m_samples.insert(m_samples.end(), samples, samples + count);
    count = 0;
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

template <class Char>
void CDigitsDecoder::TextPiece(const Char* begin, const Char* end)
{
    if constexpr (std::is_same_v<Char, char>) {
        Piece(begin, end);
    } else {
        m_piece.clear();
        AppendPieceText(m_piece, begin, end);
        Piece(m_piece.data(), m_piece.data() + m_piece.size());
    }
}

void CDigitsDecoder::Break()
{
    if (!m_carry.empty())
        Piece(m_carry.data(), m_carry.data() + m_carry.size());
    if (!m_wideCarry.empty())
        TextPiece(m_wideCarry.data(), m_wideCarry.data() + m_wideCarry.size());
    m_carry.clear();
    m_wideCarry.clear();
}

void CDigitsDecoder::Finish()
{
    Break();
    StopMapping();
    // Room the samples did not fill goes back, whatever the lead's length: a count the file
    // declared falsely, the last doubling, or the first room of a short lead would otherwise stay
    // with the document. The copy costs far less than the decoding of the text that filled it.
    const std::size_t size = m_samples.size();
    if (m_samples.capacity() - size > size / 8)
        m_samples.shrink_to_fit();
    m_mappedTo = 0;
    m_limit = m_samples.capacity();
}

void CDigitsDecoder::Append(const char* text, std::size_t length)
{
    AppendText(text, length);
}

void CDigitsDecoder::Append(const char16_t* text, std::size_t length)
{
    AppendText(text, length);
}

template <class Char>
const Char* CDigitsDecoder::AppendWindows(const Char* p, const Char* end, bool wholeDigits)
{
    // A window of characters at a time: the blanks, digits and signs of the window are found at
    // once, so that where each piece starts and ends never waits for the value of the one before
    // it, and a window holds enough pieces that its loop's end is seldom mispredicted.
    while (end - p >= WindowReach) {
        const Core::DecimalWindow window = Core::ClassifyDecimalWindow(p, Core::DecimalSyntax{});
        const std::uint64_t blanks = window.separators;
        const std::uint64_t digits = window.digits;
        const std::uint64_t minus = window.minus;
        // Every piece takes a character and a blank: the samples of a window gather here first,
        // with room for the lanes that a packed store writes past them.
        std::int16_t batch[WindowSize / 2 + 8];
        unsigned batched = 0;
        if constexpr (std::is_same_v<Char, char>) {
            if (m_shortNumbers) {
                static_assert(std::size(batch) >= Core::ShortNumbersRoom);
                const Core::ShortNumbers numbers = Core::FindShortNumbers(window);
                if (numbers.reach) {
                    batched = Core::DecodeShortNumbers(p, numbers, batch);
                    PutBatch(batch, batched);
                    p += numbers.reach;
                    continue;
                }
            }
        }
        std::uint64_t pieces = ~blanks;
        unsigned done = WindowSize;
        while (pieces) {
            const unsigned start = static_cast<unsigned>(__builtin_ctzll(pieces));
            const std::uint64_t after = blanks >> start;
            if (!after) {
                // The piece runs on past the window: the next window starts with it, unless it
                // fills this one, when it is left to the caller.
                if (start == 0) {
                    PutBatch(batch, batched);
                    return p;
                }
                done = start;
                break;
            }
            const unsigned length = static_cast<unsigned>(__builtin_ctzll(after));
            const unsigned negative = static_cast<unsigned>(minus >> start) & 1u;
            const unsigned count = length - negative;
            const std::uint64_t all = (std::uint64_t{1} << (count & 63u)) - 1u;
            if (count - 1u < 5u && ((digits >> (start + negative)) & all) == all) {
                const auto magnitude = static_cast<std::int32_t>(Core::DigitsValue(p + start + negative, count));
                batch[batched++] = WholeSample(negative ? -magnitude : magnitude, wholeDigits);
            } else {
                PutBatch(batch, batched);
                TextPiece(p + start, p + start + length);
            }
            pieces &= ~std::uint64_t{0} << (start + length);
        }
        PutBatch(batch, batched);
        p += done;
    }
    return p;
}

template <class Char>
void CDigitsDecoder::AppendText(const Char* text, std::size_t length)
{
    const Char* p = text;
    const Char* const end = text + length;
    auto& carry = Carry<Char>();
    if (!carry.empty()) {
        const Char* stop = p;
        while (stop < end && !IsBlank(*stop))
            ++stop;
        carry.append(p, stop);
        if (stop == end)
            return;
        Break();
        p = stop;
    }
    const bool wholeDigits = m_factor == 1.0;
    while (p < end) {
        if (m_windows) {
            p = AppendWindows(p, end, wholeDigits);
            if (p == end)
                break;
        }
        if (IsBlank(*p)) {
            ++p;
            continue;
        }
        const Char* const begin = p;
        // Whole numbers of up to nine digits, the usual case, take the short road.
        const bool negative = *p == '-';
        if (negative)
            ++p;
        const Char* const firstDigit = p;
        std::int32_t whole = 0;
        while (p < end && static_cast<unsigned>(*p - '0') < 10u && p - firstDigit < 9)
            whole = whole * 10 + (*p++ - '0');
        if (p < end && p > firstDigit && IsBlank(*p)) {
            PutWhole(negative ? -whole : whole, wholeDigits);
            continue;
        }
        while (p < end && !IsBlank(*p))
            ++p;
        if (p == end) {
            // The text ends inside this piece: the rest comes with the next text.
            carry.assign(begin, end);
            return;
        }
        TextPiece(begin, p);
    }
}

DigitsReport CDigitsDecoder::Report() const
{
    DigitsReport report = m_report;
    report.samples = m_samples.size();
    return report;
}

void CDigitsDecoder::MoveTo(std::vector<std::int16_t>& samples)
{
    StopMapping();
    if (samples.empty())
        samples.swap(m_samples);
    else
        samples.insert(samples.end(), m_samples.begin(), m_samples.end());
    m_samples = std::vector<std::int16_t>();
    m_mappedTo = 0;
    m_limit = 0;
    m_report = DigitsReport();
}

DigitsReport AppendDigits(const std::string& digits, double factor, std::int16_t missingMarker,
                          std::vector<std::int16_t>& samples,
                          const std::function<void(const std::string&)>& badPiece)
{
    CDigitsDecoder decoder(factor, missingMarker, badPiece);
    // Every sample takes at least one character and a blank after it, but the last.
    decoder.Reserve(digits.size() / 2 + 1);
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
