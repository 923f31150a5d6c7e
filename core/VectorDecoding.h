#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Decimal text read many bytes at a time, and what the processor offers every routine that uses
// vector instructions. Every road is built on every x86 machine and chosen when it is called, by
// the one answer of VectorUnits::OfProcessor; a test takes each road the machine has through
// ScopedVectorUnits and holds it to the plain road, the one taken where there are no units.
namespace ZEVO::Core {

// What the processor offers the vector roads, asked once per process. Each road is built for its
// instructions (a target attribute) and taken only where the processor has them.
struct VectorUnits {
    bool sse2 = false;      // 16-byte registers; every x86-64 processor has them
    bool shuffles = false;  // SSSE3 byte shuffles and POPCNT
    bool avx2 = false;
    bool avx512f = false;
    bool x86_64_v4 = false; // AVX-512 F, BW, CD, DQ and VL

    // What the processor has, or while a ScopedVectorUnits lives, the part of it that one takes.
    static const VectorUnits& OfProcessor();
    // Whether the processor has every unit these name.
    bool Within(const VectorUnits& processor) const;
};

// While it lives, OfProcessor answers the units given, as far as the processor has them, in every
// thread: the roads of the units left out are not taken (a routine that chose its road when it
// was made keeps it). For tests, which take each road in turn: made and ended while no road runs,
// an inner one giving back, when it ends, the units of the one around it.
class ScopedVectorUnits
{
public:
    explicit ScopedVectorUnits(const VectorUnits& units);
    ~ScopedVectorUnits();
    ScopedVectorUnits(const ScopedVectorUnits&) = delete;
    ScopedVectorUnits& operator=(const ScopedVectorUnits&) = delete;

    // Whether the processor has all the units given, so that each of their roads is taken.
    bool Complete() const { return m_complete; }

private:
    VectorUnits m_units;
    const VectorUnits* m_before; // what OfProcessor answered before
    bool m_complete;
};

// What separates the numbers of a decimal text and what may lead them. Blank, tab, line feed and
// carriage return always separate.
struct DecimalSyntax {
    bool commasAndQuotes = false; // ',' and '"' separate too
    bool plus = false;            // a '+' may lead a number as a '-' does (the number stays as it is)
};

// Bytes read at once: a window.
inline constexpr unsigned DecimalWindowSize = 64;

// The kinds of the bytes of a window, bit i for its byte i.
struct DecimalWindow {
    std::uint64_t separators = 0;
    std::uint64_t digits = 0;
    std::uint64_t minus = 0;
    std::uint64_t plus = 0; // only where the syntax lets a '+' lead a number
};

// The kinds of the DecimalWindowSize bytes at p: 8-bit text, or UTF-16 text (a character beyond
// ASCII is of no kind).
DecimalWindow ClassifyDecimalWindow(const char* p, DecimalSyntax syntax);
DecimalWindow ClassifyDecimalWindow(const char16_t* p, DecimalSyntax syntax);

// The whole numbers a window starts with: its numbers (runs of bytes between separators) from its
// first on, while each is an optional sign and digits and a separator in the window follows it.
// From the first byte that no such number holds on, nothing is taken: a byte that is no
// separator, digit or sign, a sign that does not start a number or that no digit follows, and any
// byte of alsoOdd. A window that starts inside a number must not be given.
struct WholeNumbers {
    std::uint64_t starts = 0; // the first byte of each number, and of each run after the last
    std::uint64_t ends = 0;   // the last byte of each number
};
inline WholeNumbers FindWholeNumbers(const DecimalWindow& window, std::uint64_t alsoOdd = 0)
{
    const std::uint64_t separators = window.separators;
    const std::uint64_t digits = window.digits;
    const std::uint64_t signs = window.minus | window.plus;
    WholeNumbers numbers;
    numbers.starts = ~separators & ((separators << 1) | 1u);
    const std::uint64_t odd = ~(separators | digits | signs) | (signs & ~(numbers.starts & (digits >> 1))) | alsoOdd;
    // A number ends before a separator (so never at the window's last byte).
    numbers.ends = ~separators & (separators >> 1);
    if (odd)
        numbers.ends &= (std::uint64_t{1} << std::countr_zero(odd)) - 1u;
    return numbers;
}

// The short whole numbers a window starts with: its whole numbers while each has one to four
// digits (the fifth digit of a run is odd).
struct ShortNumbers {
    std::uint64_t ends = 0;     // the last byte of each number
    std::uint64_t negative = 0; // the last byte of each number led by a minus
    unsigned count = 0;         // numbers (at most DecimalWindowSize / 2)
    unsigned reach = 0;         // bytes up to the end of the last number; 0 for none
};
inline ShortNumbers FindShortNumbers(const DecimalWindow& window)
{
    const std::uint64_t separators = window.separators;
    const std::uint64_t digits = window.digits;
    ShortNumbers numbers;
    numbers.ends =
        FindWholeNumbers(window, digits & (digits << 1) & (digits << 2) & (digits << 3) & (digits << 4)).ends;
    if (!numbers.ends)
        return numbers;
    // A minus added at the start of its number carries through it to the separator after its end.
    const std::uint64_t starts = ~separators & ((separators << 1) | 1u);
    numbers.negative = (((~separators + (window.minus & starts)) & separators) >> 1) & numbers.ends;
    numbers.count = static_cast<unsigned>(std::popcount(numbers.ends));
    numbers.reach = DecimalWindowSize - static_cast<unsigned>(std::countl_zero(numbers.ends));
    return numbers;
}

// Room DecodeShortNumbers needs at out: a window's numbers and the lanes written past them.
inline constexpr unsigned ShortNumbersRoom = DecimalWindowSize / 2 + 8;

// Writes the values of the numbers found in the window at p to out, in their order; answers their
// count. Sixteen bytes at a time where the processor has the shuffles, one number at a time
// otherwise; out has room for ShortNumbersRoom values, and those past the count are overwritten.
unsigned DecodeShortNumbers(const char* p, const ShortNumbers& numbers, std::int16_t* out);

// The value of the count (1 to 8) decimal digits of 8-bit text at p, whatever follows them; 8
// bytes at p are read.
inline std::uint32_t DigitsValue(const char* p, unsigned count)
{
    constexpr std::uint64_t Ones = 0x0101010101010101;
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    // The digits moved to the top, below them zeros: each byte one digit, the first the highest.
    std::uint64_t v = (word - 0x30 * Ones) << (64 - 8 * count);
    // Pairs of digits, then the pairs weighed in two halves at once.
    v = v * 10 + (v >> 8);
    return static_cast<std::uint32_t>((((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
                                       (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
                                      32);
}

// The weight of each digit of a whole number of n digits (n = 1..5), its first digit first.
alignas(16) inline constexpr std::int16_t DigitWeights[6][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},    {1, 0, 0, 0, 0, 0, 0, 0},       {10, 1, 0, 0, 0, 0, 0, 0},
    {100, 10, 1, 0, 0, 0, 0, 0}, {1000, 100, 10, 1, 0, 0, 0, 0}, {10000, 1000, 100, 10, 1, 0, 0, 0},
};

// The value of the count (1 to 5) decimal digits of UTF-16 text at p, whatever follows them; 8
// characters at p are read. Taken by the vector roads only (a plain road reads a digit at a time).
inline std::int32_t DigitsValue(const char16_t* p, unsigned count)
{
#if defined(__SSE2__)
    const __m128i d = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi16('0'));
    // Lanes past the digits weigh 0, whatever they hold.
    __m128i sum = _mm_madd_epi16(d, _mm_load_si128(reinterpret_cast<const __m128i*>(DigitWeights[count])));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(sum);
#else
    std::int32_t value = 0;
    for (unsigned i = 0; i < count; ++i)
        value += (static_cast<std::int32_t>(p[i]) - '0') * DigitWeights[count][i];
    return value;
#endif
}

} // namespace ZEVO::Core
