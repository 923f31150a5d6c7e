#include "Lib-PluginSystem/InputPlugins/Corthane/CorthaneModule.h"

#include "core/Folders.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

namespace ZEVO::Corthane {

namespace {

std::string g_folder;

bool IsSeparator(char c)
{
    return c == ' ' || c == ',' || c == '\r' || c == '\n' || c == '\t' || c == '"';
}

// Calls take(token) for each token in order until it answers false; false then.
template <class Take>
bool ForEachToken(std::string_view text, Take take)
{
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsSeparator(text[at]))
            ++at;
        const std::size_t start = at;
        while (at < text.size() && !IsSeparator(text[at]))
            ++at;
        if (at > start && !take(text.substr(start, at - start)))
            return false;
    }
    return true;
}

#if defined(__SSE2__)
inline __m128i Is(__m128i bytes, char c)
{
    return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c));
}
#endif

// Which of the 64 bytes at p are separators, digits and signs, one bit a byte.
struct ByteClasses {
    std::uint64_t separators = 0, digits = 0, signs = 0;
};

ByteClasses Classify(const unsigned char* p)
{
    ByteClasses classes;
#if defined(__SSE2__)
    for (unsigned k = 0; k < 4; ++k) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i separator = _mm_or_si128(_mm_or_si128(_mm_or_si128(Is(b, ' '), Is(b, ',')), _mm_or_si128(Is(b, '\r'), Is(b, '\n'))),
                                               _mm_or_si128(Is(b, '\t'), Is(b, '"')));
        const __m128i shifted = _mm_sub_epi8(b, _mm_set1_epi8('0'));
        const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(9)), shifted);
        const __m128i sign = _mm_or_si128(Is(b, '-'), Is(b, '+'));
        const auto bits = [k](__m128i mask) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(mask))) << (16 * k);
        };
        classes.separators |= bits(separator);
        classes.digits |= bits(digit);
        classes.signs |= bits(sign);
    }
#else
    for (unsigned k = 0; k < 64; ++k) {
        const std::uint64_t bit = std::uint64_t(1) << k;
        if (IsSeparator(static_cast<char>(p[k])))
            classes.separators |= bit;
        else if (p[k] >= '0' && p[k] <= '9')
            classes.digits |= bit;
        else if (p[k] == '-' || p[k] == '+')
            classes.signs |= bit;
    }
#endif
    return classes;
}

// The value of the count (1 to 8) decimal digits at the start of the little-endian word.
std::uint64_t DigitsValue(std::uint64_t word, unsigned count)
{
    constexpr std::uint64_t Ones = 0x0101010101010101;
    // The digits moved to the top, below them zeros: each byte one digit, the first the highest.
    std::uint64_t v = (word - 0x30 * Ones) << (64 - 8 * count);
    v = v * 10 + (v >> 8);
    return (((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
            (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >> 32;
}

#if defined(__x86_64__)
// Whether the processor has the byte shuffles and bit counts of TakeShortTokens.
bool HasShuffles()
{
    static const bool shuffles = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    }();
    return shuffles;
}

// For each 8-bit mask of 16-bit lanes, the byte shuffle that moves the lanes it names to the front.
struct LaneGathers {
    alignas(16) std::uint8_t bytes[256][16];
    constexpr LaneGathers() : bytes{}
    {
        for (unsigned mask = 0; mask < 256; ++mask) {
            unsigned at = 0;
            for (unsigned lane = 0; lane < 8; ++lane)
                if (mask & (1u << lane)) {
                    bytes[mask][at++] = static_cast<std::uint8_t>(2 * lane);
                    bytes[mask][at++] = static_cast<std::uint8_t>(2 * lane + 1);
                }
            while (at < 16)
                bytes[mask][at++] = 0x80;
        }
    }
};
constexpr LaneGathers Gathers;

// The value of the token that ends at each of the 8 positions of the halves of a 16-byte chunk:
// its digits (up to 4) weighed by 1, 10, 100 and 1000, negated after a minus.
__attribute__((target("ssse3,popcnt"))) inline __m128i HalfValues(__m128i digit, __m128i tens, __m128i hundreds,
                                                                  __m128i thousands, __m128i negative)
{
    const __m128i oneTen = _mm_set1_epi16(0x0A01); // bytes 1 and 10
    const __m128i low = _mm_maddubs_epi16(_mm_unpacklo_epi8(digit, tens), oneTen);
    const __m128i high = _mm_maddubs_epi16(_mm_unpacklo_epi8(hundreds, thousands), oneTen);
    const __m128i value = _mm_add_epi16(low, _mm_mullo_epi16(high, _mm_set1_epi16(100)));
    return _mm_sign_epi16(value, _mm_or_si128(_mm_unpacklo_epi8(negative, negative), _mm_set1_epi16(1)));
}

// The samples of the tokens ending at the bits of ends in the 64 bytes at p (a window that starts
// outside a token, whose tokens are a sign at most and digits; digitBits marks its digits), 16
// bytes at a time: written to out if every token holds 4 digits at the most (so its sample is
// within 16 bits) and they all fit below limit. Answers how many (0 when it wrote none).
__attribute__((target("ssse3,popcnt"))) std::size_t TakeShortTokens(const unsigned char* p, std::uint64_t ends,
                                                                    std::uint64_t digitBits, std::int16_t* out,
                                                                    const std::int16_t* limit)
{
    const std::uint64_t longRuns =
        digitBits & (digitBits << 1) & (digitBits << 2) & (digitBits << 3) & (digitBits << 4);
    if (!ends || (ends & longRuns) || std::popcount(ends) > limit - out)
        return 0;
    alignas(16) std::int16_t staged[64 + 8];
    std::size_t count = 0;
    const __m128i zero = _mm_setzero_si128();
    __m128i lastDigits = zero, lastValues = zero, lastMinus = zero;
    for (unsigned chunk = 0; chunk < 4; ++chunk) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * chunk));
        const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
        const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(9)), shifted);
        const __m128i values = _mm_and_si128(shifted, digits);
        const __m128i minus = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('-'));
        const auto chunkEnds = static_cast<unsigned>(ends >> (16 * chunk)) & 0xFFFF;
        if (chunkEnds) {
            // Byte i of a "k" vector is byte i - k of the window (0 before the window).
            const __m128i digits1 = _mm_alignr_epi8(digits, lastDigits, 15);
            const __m128i digits2 = _mm_alignr_epi8(digits, lastDigits, 14);
            const __m128i digits3 = _mm_alignr_epi8(digits, lastDigits, 13);
            const __m128i digits4 = _mm_alignr_epi8(digits, lastDigits, 12);
            // Runs of 2, 3 and 4 digits ending at each byte.
            const __m128i run2 = _mm_and_si128(digits, digits1);
            const __m128i run3 = _mm_and_si128(run2, digits2);
            const __m128i run4 = _mm_and_si128(run3, digits3);
            const __m128i tens = _mm_and_si128(_mm_alignr_epi8(values, lastValues, 15), run2);
            const __m128i hundreds = _mm_and_si128(_mm_alignr_epi8(values, lastValues, 14), run3);
            const __m128i thousands = _mm_and_si128(_mm_alignr_epi8(values, lastValues, 13), run4);
            // A run of exactly k digits ending here, with a minus before it.
            const __m128i negative = _mm_or_si128(
                _mm_or_si128(_mm_and_si128(_mm_andnot_si128(digits1, digits), _mm_alignr_epi8(minus, lastMinus, 15)),
                             _mm_and_si128(_mm_andnot_si128(digits2, run2), _mm_alignr_epi8(minus, lastMinus, 14))),
                _mm_or_si128(_mm_and_si128(_mm_andnot_si128(digits3, run3), _mm_alignr_epi8(minus, lastMinus, 13)),
                             _mm_and_si128(_mm_andnot_si128(digits4, run4), _mm_alignr_epi8(minus, lastMinus, 12))));
            const unsigned masks[2] = {chunkEnds & 0xFF, chunkEnds >> 8};
            const __m128i halves[2] = {
                HalfValues(values, tens, hundreds, thousands, negative),
                HalfValues(_mm_unpackhi_epi64(values, values), _mm_unpackhi_epi64(tens, tens),
                           _mm_unpackhi_epi64(hundreds, hundreds), _mm_unpackhi_epi64(thousands, thousands),
                           _mm_unpackhi_epi64(negative, negative))};
            for (unsigned half = 0; half < 2; ++half) {
                if (!masks[half])
                    continue;
                const __m128i gather = _mm_load_si128(reinterpret_cast<const __m128i*>(Gathers.bytes[masks[half]]));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(staged + count), _mm_shuffle_epi8(halves[half], gather));
                count += static_cast<std::size_t>(std::popcount(masks[half]));
            }
        }
        lastDigits = digits;
        lastValues = values;
        lastMinus = minus;
    }
    std::memcpy(out, staged, count * sizeof(std::int16_t));
    return count;
}
#endif

} // namespace

std::string GetCorthaneIniPath()
{
    std::string folder = g_folder;
    if (folder.empty())
        Core::GetModuleDirOfAddress(reinterpret_cast<const void*>(&GetCorthaneIniPath), folder);
    return folder + "/Corthane.ini";
}

const std::vector<InputPlugins::WaveformPlace>& CorthaneWaveforms()
{
    using Place = InputPlugins::WaveformPlace;
    static const std::vector<Place> places = {
        {{"CardiologyXML", "StripData", "WaveformData"}, "", Place::EText::Decimal},
        {{"CardiologyXML", "RestingECGMeasurements", "MedianSamples", "WaveformData"}, "", Place::EText::Decimal},
        {{"CardiologyXML", "FullDisclosure", "FullDisclosureData"}, "", Place::EText::Decimal},
    };
    return places;
}

void SetCorthaneFolder(const std::string& folder)
{
    g_folder = folder;
}

bool ParseSampleText(std::vector<std::int16_t>& samples, std::string_view text)
{
    return ForEachToken(text, [&](std::string_view token) {
        // A plus sign is part of a whole number; from_chars takes only the minus.
        if (token.size() > 1 && token[0] == '+' && token[1] != '-')
            token.remove_prefix(1);
        std::int16_t value = 0;
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value, 10);
        if (error != std::errc() || end != token.data() + token.size())
            return false;
        samples.push_back(value);
        return true;
    });
}

const unsigned char* CSampleTextParser::Step(const unsigned char* p, const unsigned char* end, std::int16_t*& out)
{
    if (!m_inToken) {
        while (p < end && IsSeparator(static_cast<char>(*p)))
            ++p;
        if (p == end)
            return p;
        // A token: an optional sign (the plus only before a digit), then digits only.
        m_inToken = true;
        m_negative = *p == '-';
        m_digits = false;
        m_magnitude = 0;
        if (*p == '-' || *p == '+')
            ++p;
    }
    std::int32_t magnitude = m_magnitude;
    const auto* const first = p;
    for (unsigned digit = 0; p < end && (digit = static_cast<unsigned>(*p - '0')) < 10; ++p)
        magnitude = std::min<std::int32_t>(magnitude * 10 + static_cast<std::int32_t>(digit), 40000);
    m_magnitude = magnitude;
    m_digits = m_digits || p != first;
    if (p == end)
        return p; // the token may go on in the next chunk
    if (!IsSeparator(static_cast<char>(*p))) {
        m_failed = true;
        return p;
    }
    out += End(out);
    return p;
}

std::size_t CSampleTextParser::Take(const char* text, std::size_t length, std::int16_t* samples)
{
    return TakeAtMost(text, text + length, samples, Room(length));
}

std::size_t CSampleTextParser::TakeAtMost(const char*& text, const char* end, std::int16_t* samples, std::size_t most)
{
    std::int16_t* out = samples;
    const std::int16_t* const limit = samples + most;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* const last = reinterpret_cast<const unsigned char*>(end);
    // Each step writes one sample at most.
    while (p < last && !m_failed && out < limit) {
        // The window reads its digits as a little-endian word.
        if (std::endian::native == std::endian::little && !m_inToken && static_cast<std::size_t>(last - p) >= WindowReach) {
            const unsigned char* next = TakeWindow(p, out, limit);
            if (next != p) {
                p = next;
                continue;
            }
        }
        // A token the window does not take whole, byte by byte.
        p = Step(p, last, out);
    }
    text = reinterpret_cast<const char*>(p);
    return static_cast<std::size_t>(out - samples);
}

std::size_t CSampleTextParser::End(std::int16_t* samples)
{
    if (!m_inToken || m_failed)
        return 0;
    m_inToken = false;
    const std::int32_t value = m_negative ? -m_magnitude : m_magnitude;
    if (!m_digits || value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
        m_failed = true;
        return 0;
    }
    *samples = static_cast<std::int16_t>(value);
    return 1;
}

bool SplitLeadNames(std::vector<std::string>& names, std::string_view text)
{
    return ForEachToken(text, [&](std::string_view token) {
        names.emplace_back(token);
        return true;
    });
}

const unsigned char* CSampleTextParser::TakeWindow(const unsigned char* p, std::int16_t*& out, const std::int16_t* limit)
{
    const ByteClasses classes = Classify(p);
    const std::uint64_t starts = ~classes.separators & ((classes.separators << 1) | 1);
    // Tokens end before a separator; from the first byte that no plain token holds (a sign that
    // does not begin one or that no digit follows, anything but separators, digits and signs) on,
    // the tokens are left to the byte-by-byte reading.
    const std::uint64_t odd = (~classes.separators & ~classes.digits & ~classes.signs) |
                              (classes.signs & ~(starts & (classes.digits >> 1)));
    std::uint64_t ends = ~classes.separators & (classes.separators >> 1);
    if (odd)
        ends &= (std::uint64_t(1) << std::countr_zero(odd)) - 1;
#if defined(__x86_64__)
    // Tokens of 4 digits at the most (the common samples, all within 16 bits), many at once, when
    // all of them fit below limit.
    if (HasShuffles()) {
        if (const std::size_t taken = TakeShortTokens(p, ends, classes.digits, out, limit)) {
            out += taken;
            return p + (64 - std::countl_zero(ends));
        }
    }
#endif
    std::uint64_t begins = starts;
    unsigned taken = 0; // the bytes up to the end of the last token taken
    std::int16_t* written = out;
    while (ends && written < limit) {
        const auto first = static_cast<unsigned>(std::countr_zero(begins));
        const auto last = static_cast<unsigned>(std::countr_zero(ends));
        begins &= begins - 1;
        ends &= ends - 1;
        const unsigned length = last - first + 1;
        if (length > 8)
            break;
        std::uint64_t word = 0;
        std::memcpy(&word, p + first, sizeof word);
        // A sign reads as a leading zero.
        const auto lead = static_cast<unsigned char>(word);
        if (lead < '0')
            word = (word & ~std::uint64_t(0xFF)) | '0';
        const auto magnitude = static_cast<std::int64_t>(DigitsValue(word, length));
        const std::int64_t value = lead == '-' ? -magnitude : magnitude;
        if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max())
            break;
        *written++ = static_cast<std::int16_t>(value);
        taken = last + 1;
    }
    out = written;
    return p + taken;
}

} // namespace ZEVO::Corthane
