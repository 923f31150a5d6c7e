#pragma once

#include <bit>
#include <cstdint>

// Decimal text read many bytes at a time, and what the processor offers every routine that uses
// vector instructions. Built with ZEVO_PLAIN_DECODING the module takes its plain roads alone and
// reports no vector units, so that a test program checks every caller's plain road on a machine
// that has the instructions.
namespace ZEVO::Core {

// What the processor offers the vector roads, asked once per process. Each road is built for its
// instructions (a target attribute) and taken only where the processor has them.
struct VectorUnits {
    bool shuffles = false;  // SSSE3 byte shuffles and POPCNT
    bool avx2 = false;
    bool avx512f = false;
    bool x86_64_v4 = false; // AVX-512 F, BW, CD, DQ and VL

    static const VectorUnits& OfProcessor();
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

// The kinds of the DecimalWindowSize bytes at p.
DecimalWindow ClassifyDecimalWindow(const char* p, DecimalSyntax syntax);

// The short whole numbers a window starts with: its numbers (runs of bytes between separators)
// from its first on, while each is an optional sign and one to four digits and a separator in the
// window follows it. A window that starts inside a number must not be given.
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
    const std::uint64_t signs = window.minus | window.plus;
    const std::uint64_t starts = ~separators & ((separators << 1) | 1u);
    // From the first byte that no short number holds on, nothing is taken: a byte that is no
    // separator, digit or sign, a sign that does not start a number or that no digit follows, and
    // the fifth digit of a run.
    const std::uint64_t odd = ~(separators | digits | signs) | (signs & ~(starts & (digits >> 1))) |
                              (digits & (digits << 1) & (digits << 2) & (digits << 3) & (digits << 4));
    ShortNumbers numbers;
    // A number ends before a separator (so never at the window's last byte).
    numbers.ends = ~separators & (separators >> 1);
    if (odd)
        numbers.ends &= (std::uint64_t{1} << std::countr_zero(odd)) - 1u;
    if (!numbers.ends)
        return numbers;
    // A minus added at the start of its number carries through it to the separator after its end.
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

} // namespace ZEVO::Core
