#include "core/VectorDecoding.h"

#if defined(__SSE2__)
#define ZEVO_VECTOR_CLASSES 1
#include <emmintrin.h>
#endif
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define ZEVO_VECTOR_UNITS 1
#include <tmmintrin.h>
#endif

#include <atomic>
#include <bit>

namespace ZEVO::Core {

namespace {

const VectorUnits& Processor()
{
    // Asked in plain code rather than through function multi-versioning (target_clones, ifunc):
    // its resolvers run while a library is being relocated, before sanitizer coverage hooks can be
    // called, which takes down every instrumented program that loads the library.
    static const VectorUnits units = [] {
        VectorUnits u;
#if defined(ZEVO_VECTOR_UNITS)
        __builtin_cpu_init();
        u.sse2 = __builtin_cpu_supports("sse2");
        u.shuffles = u.sse2 && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
        u.avx2 = u.shuffles && __builtin_cpu_supports("avx2");
        u.avx512f = u.avx2 && __builtin_cpu_supports("avx512f");
        u.x86_64_v4 = u.avx512f && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512cd") &&
                      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
#endif
        return u;
    }();
    return units;
}

// The units the roads take: the processor's, or those of the ScopedVectorUnits that lives. Set on
// first use, so that a road asks with one load.
std::atomic<const VectorUnits*> g_active{nullptr};

[[gnu::noinline]] const VectorUnits& FirstActive()
{
    const VectorUnits* none = nullptr;
    g_active.compare_exchange_strong(none, &Processor(), std::memory_order_acq_rel);
    return *g_active.load(std::memory_order_acquire);
}

inline const VectorUnits& Active()
{
    if (const VectorUnits* active = g_active.load(std::memory_order_acquire)) [[likely]]
        return *active;
    return FirstActive();
}

} // namespace

const VectorUnits& VectorUnits::OfProcessor()
{
    return Active();
}

bool VectorUnits::Within(const VectorUnits& processor) const
{
    return (!sse2 || processor.sse2) && (!shuffles || processor.shuffles) && (!avx2 || processor.avx2) &&
           (!avx512f || processor.avx512f) && (!x86_64_v4 || processor.x86_64_v4);
}

ScopedVectorUnits::ScopedVectorUnits(const VectorUnits& units)
    : m_before(&Active())
{
    const VectorUnits& processor = Processor();
    m_complete = units.Within(processor);
    m_units.sse2 = units.sse2 && processor.sse2;
    m_units.shuffles = units.shuffles && processor.shuffles;
    m_units.avx2 = units.avx2 && processor.avx2;
    m_units.avx512f = units.avx512f && processor.avx512f;
    m_units.x86_64_v4 = units.x86_64_v4 && processor.x86_64_v4;
    g_active.store(&m_units, std::memory_order_release);
}

ScopedVectorUnits::~ScopedVectorUnits()
{
    g_active.store(m_before, std::memory_order_release);
}

namespace {

// A byte or a character at a time.
template <bool CommasAndQuotes, bool Plus, class Char>
DecimalWindow ClassifyPlainly(const Char* p)
{
    DecimalWindow window;
    for (unsigned at = 0; at < DecimalWindowSize; ++at) {
        const Char c = p[at];
        const std::uint64_t bit = std::uint64_t{1} << at;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || (CommasAndQuotes && (c == ',' || c == '"')))
            window.separators |= bit;
        else if (c >= '0' && c <= '9')
            window.digits |= bit;
        else if (c == '-')
            window.minus |= bit;
        else if (Plus && c == '+')
            window.plus |= bit;
    }
    return window;
}

#if defined(ZEVO_VECTOR_CLASSES)
inline std::uint64_t Bits(__m128i holds, unsigned at)
{
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(holds))) << at;
}

inline __m128i Is(__m128i bytes, char c)
{
    return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c));
}

// Sixteen bytes at a time.
template <bool CommasAndQuotes, bool Plus>
[[gnu::always_inline]] inline DecimalWindow ClassifyVectors(const char* p)
{
    DecimalWindow window;
    for (unsigned at = 0; at < DecimalWindowSize; at += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        __m128i separator = _mm_or_si128(_mm_or_si128(Is(b, ' '), Is(b, '\t')), _mm_or_si128(Is(b, '\n'), Is(b, '\r')));
        if constexpr (CommasAndQuotes)
            separator = _mm_or_si128(separator, _mm_or_si128(Is(b, ','), Is(b, '"')));
        // A digit lies 0 to 9 above '0', counted without sign.
        const __m128i d = _mm_sub_epi8(b, _mm_set1_epi8('0'));
        window.separators |= Bits(separator, at);
        window.digits |= Bits(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d), at);
        window.minus |= Bits(Is(b, '-'), at);
        if constexpr (Plus)
            window.plus |= Bits(Is(b, '+'), at);
    }
    return window;
}

// Bit i set for each 16-bit lane i of the two halves whose comparison holds, from bit at on.
inline std::uint64_t PairBits(__m128i low, __m128i high, unsigned at)
{
    return Bits(_mm_packs_epi16(low, high), at);
}

inline __m128i IsWide(__m128i chars, char c)
{
    return _mm_cmpeq_epi16(chars, _mm_set1_epi16(c));
}

inline __m128i Separators(__m128i chars, bool commasAndQuotes)
{
    __m128i separator = _mm_or_si128(_mm_or_si128(IsWide(chars, ' '), IsWide(chars, '\t')),
                                     _mm_or_si128(IsWide(chars, '\n'), IsWide(chars, '\r')));
    if (commasAndQuotes)
        separator = _mm_or_si128(separator, _mm_or_si128(IsWide(chars, ','), IsWide(chars, '"')));
    return separator;
}

inline __m128i WideDigits(__m128i chars)
{
    // A digit lies 0 to 9 above '0'; a character below it wraps to a negative lane, one far above
    // it stays at 10 or more.
    const __m128i d = _mm_sub_epi16(chars, _mm_set1_epi16('0'));
    return _mm_and_si128(_mm_cmpgt_epi16(d, _mm_set1_epi16(-1)), _mm_cmplt_epi16(d, _mm_set1_epi16(10)));
}

// Sixteen characters at a time, in two halves of eight.
template <bool CommasAndQuotes, bool Plus>
[[gnu::always_inline]] inline DecimalWindow ClassifyVectors(const char16_t* p)
{
    DecimalWindow window;
    for (unsigned at = 0; at < DecimalWindowSize; at += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 8));
        window.separators |= PairBits(Separators(low, CommasAndQuotes), Separators(high, CommasAndQuotes), at);
        window.digits |= PairBits(WideDigits(low), WideDigits(high), at);
        window.minus |= PairBits(IsWide(low, '-'), IsWide(high, '-'), at);
        if constexpr (Plus)
            window.plus |= PairBits(IsWide(low, '+'), IsWide(high, '+'), at);
    }
    return window;
}
#endif

#if defined(ZEVO_VECTOR_CLASSES)
template <class Char>
[[gnu::always_inline]] inline DecimalWindow ClassifyVectorsIn(const Char* p, DecimalSyntax syntax)
{
    if (syntax.commasAndQuotes)
        return syntax.plus ? ClassifyVectors<true, true>(p) : ClassifyVectors<true, false>(p);
    return syntax.plus ? ClassifyVectors<false, true>(p) : ClassifyVectors<false, false>(p);
}
#endif

// Where the units are not yet known, or a window is read without vector registers.
template <class Char>
[[gnu::noinline]] DecimalWindow ClassifyOtherwise(const Char* p, DecimalSyntax syntax)
{
#if defined(ZEVO_VECTOR_CLASSES)
    if (Active().sse2)
        return ClassifyVectorsIn(p, syntax);
#endif
    if (syntax.commasAndQuotes)
        return syntax.plus ? ClassifyPlainly<true, true>(p) : ClassifyPlainly<true, false>(p);
    return syntax.plus ? ClassifyPlainly<false, true>(p) : ClassifyPlainly<false, false>(p);
}

// The vector road calls nothing, so that it saves no registers.
template <class Char>
DecimalWindow ClassifyWindow(const Char* p, DecimalSyntax syntax)
{
#if defined(ZEVO_VECTOR_CLASSES)
    const VectorUnits* active = g_active.load(std::memory_order_acquire);
    if (active && active->sse2) [[likely]]
        return ClassifyVectorsIn(p, syntax);
#endif
    return ClassifyOtherwise(p, syntax);
}

// One number at a time: the digits before each end, weighed from the end back.
unsigned DecodePlainly(const char* p, const ShortNumbers& numbers, std::int16_t* out)
{
    unsigned count = 0;
    for (std::uint64_t ends = numbers.ends; ends; ends &= ends - 1) {
        const auto end = static_cast<unsigned>(std::countr_zero(ends));
        std::int32_t value = 0;
        std::int32_t weight = 1;
        for (unsigned at = end + 1; at-- > 0 && static_cast<unsigned>(p[at] - '0') < 10u; weight *= 10)
            value += (p[at] - '0') * weight;
        out[count++] = static_cast<std::int16_t>((numbers.negative >> end) & 1u ? -value : value);
    }
    return count;
}

#if defined(ZEVO_VECTOR_UNITS)
// For each set of ends among eight 16-bit lanes, the byte order that moves the lanes of those
// ends to the front, in their order (0x80: a zero byte).
struct LanePacking {
    alignas(16) std::uint8_t order[256][16];
};

constexpr LanePacking MakeLanePacking()
{
    LanePacking packing{};
    for (unsigned ends = 0; ends < 256; ++ends) {
        unsigned k = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            if ((ends >> lane) & 1u) {
                packing.order[ends][k++] = static_cast<std::uint8_t>(2 * lane);
                packing.order[ends][k++] = static_cast<std::uint8_t>(2 * lane + 1);
            }
        }
        while (k < 16)
            packing.order[ends][k++] = 0x80;
    }
    return packing;
}

constexpr LanePacking PackEnds = MakeLanePacking();

// Sixteen bytes at a time, each lane takes the value of its digit and the one before it (when the
// two are digits of one number), then in 16-bit lanes that value and the one of the two digits
// before them: a number's value at its last digit, as its digits are four at most. The lanes where
// numbers end are packed together, eight at a time, so up to seven lanes past the count are written.
__attribute__((target("ssse3,popcnt"))) unsigned DecodeWithShuffles(const char* p, const ShortNumbers& numbers,
                                                                    std::int16_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i nine = _mm_set1_epi8(9);
    // The weights of the lower pair (1) and the upper pair (100) of digits, bytes in that order.
    const __m128i pairWeights = _mm_set1_epi16(100 << 8 | 1);
    const __m128i spread = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1);
    const __m128i bits = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    __m128i lastDigit = zero;
    __m128i lastIsDigit = zero;
    __m128i lastPair = zero;
    unsigned count = 0;
    for (unsigned i = 0; i < numbers.reach; i += 16) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i d = _mm_sub_epi8(chars, _mm_set1_epi8('0'));
        const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(d, nine), d);
        const __m128i digit = _mm_and_si128(d, isDigit);
        // The bytes before i come from the last sixteen (none before the window's first).
        const __m128i isDigit1 = _mm_alignr_epi8(isDigit, lastIsDigit, 15);
        const __m128i tens = _mm_and_si128(_mm_alignr_epi8(digit, lastDigit, 15), isDigit);
        const __m128i twice = _mm_add_epi8(tens, tens);
        __m128i eight = _mm_add_epi8(twice, twice);
        eight = _mm_add_epi8(eight, eight);
        const __m128i pair = _mm_add_epi8(digit, _mm_add_epi8(eight, twice));
        const __m128i upperPair = _mm_and_si128(_mm_alignr_epi8(pair, lastPair, 14), isDigit1);
        __m128i low = _mm_maddubs_epi16(_mm_unpacklo_epi8(pair, upperPair), pairWeights);
        __m128i high = _mm_maddubs_epi16(_mm_unpackhi_epi8(pair, upperPair), pairWeights);

        const __m128i negativeBits =
            _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>((numbers.negative >> i) & 0xFFFFu)), spread);
        const __m128i negated = _mm_cmpeq_epi8(_mm_and_si128(negativeBits, bits), bits);
        const __m128i negatedLow = _mm_unpacklo_epi8(negated, negated);
        const __m128i negatedHigh = _mm_unpackhi_epi8(negated, negated);
        low = _mm_sub_epi16(_mm_xor_si128(low, negatedLow), negatedLow);
        high = _mm_sub_epi16(_mm_xor_si128(high, negatedHigh), negatedHigh);

        const unsigned lowEnds = static_cast<unsigned>(numbers.ends >> i) & 0xFFu;
        const unsigned highEnds = static_cast<unsigned>(numbers.ends >> (i + 8)) & 0xFFu;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count),
                         _mm_shuffle_epi8(low, _mm_load_si128(reinterpret_cast<const __m128i*>(PackEnds.order[lowEnds]))));
        count += static_cast<unsigned>(__builtin_popcount(lowEnds));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count),
                         _mm_shuffle_epi8(high, _mm_load_si128(reinterpret_cast<const __m128i*>(PackEnds.order[highEnds]))));
        count += static_cast<unsigned>(__builtin_popcount(highEnds));
        lastDigit = digit;
        lastIsDigit = isDigit;
        lastPair = pair;
    }
    return count;
}
#endif

} // namespace

DecimalWindow ClassifyDecimalWindow(const char* p, DecimalSyntax syntax)
{
    return ClassifyWindow(p, syntax);
}

DecimalWindow ClassifyDecimalWindow(const char16_t* p, DecimalSyntax syntax)
{
    return ClassifyWindow(p, syntax);
}

unsigned DecodeShortNumbers(const char* p, const ShortNumbers& numbers, std::int16_t* out)
{
#if defined(ZEVO_VECTOR_UNITS)
    if (Active().shuffles)
        return DecodeWithShuffles(p, numbers, out);
#endif
    return DecodePlainly(p, numbers, out);
}

} // namespace ZEVO::Core
