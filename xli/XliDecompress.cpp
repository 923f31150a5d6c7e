#include "xli/Mirtel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr unsigned LiteralCodes = 256;
constexpr unsigned LastAssignable = 1022;
constexpr unsigned EndCode = 1023;
constexpr unsigned CodeCount = 1024;
// Longest prefix chain an expansion may follow; longer walks come only from broken data.
constexpr int MaxLinks = 4000;

constexpr int ClassicLeads = 16;
constexpr std::size_t ClassicSamples = 5500;
constexpr std::size_t ClassicChunkBytes = 2 * ClassicSamples;
constexpr std::int32_t ClassicMaxLength = 12000;

constexpr std::size_t ChunkHeader = 8;

// The LZW dictionary of one decode call. Entries survive from chunk to chunk of one stream (the
// classic decoder may read them through broken codes); start and length say where an entry's
// string already stands in the current chunk's output (length 0: it does not), so well-formed
// data is copied instead of walked.
struct Dictionary {
    std::uint16_t prefix[CodeCount] = {};
    std::uint8_t suffix[CodeCount] = {};
    std::size_t start[CodeCount] = {};
    std::uint16_t length[CodeCount] = {};
};

// 10-bit codes, most significant bit first across byte boundaries, never past the chunk's bytes.
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_end(data + size) {}

    bool Next(unsigned& code)
    {
        // Four bytes at once while they are there: the bits held then stay below 57.
        if (m_held < 25 && m_end - m_data >= 4) {
            const std::uint64_t word = static_cast<std::uint64_t>(m_data[0]) << 24 |
                                       static_cast<std::uint64_t>(m_data[1]) << 16 |
                                       static_cast<std::uint64_t>(m_data[2]) << 8 | m_data[3];
            m_bits |= word << (32 - m_held);
            m_held += 32;
            m_data += 4;
        }
        while (m_held < 25 && m_data != m_end) {
            m_bits |= static_cast<std::uint64_t>(*m_data++) << (56 - m_held);
            m_held += 8;
        }
        if (m_held < 10)
            return false;
        code = static_cast<unsigned>(m_bits >> 54);
        m_bits <<= 10;
        m_held -= 10;
        return true;
    }

private:
    const std::uint8_t* m_data;
    const std::uint8_t* m_end;
    std::uint64_t m_bits = 0;
    int m_held = 0;
};

// Copies n bytes to a place they do not overlap. Most codes stand for a few bytes: those are copied
// here as words that may overlap each other, every byte read before any is written, instead of
// through a call to memcpy, which costs as much as the copy.
inline void CopyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n)
{
    if (n > 32) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        // The first and last 8 bytes, and for more than 16 the first and last 16.
        std::uint64_t words[4];
        const std::size_t half = n > 16 ? 16 : 8;
        std::memcpy(&words[0], from, 8);
        std::memcpy(&words[1], from + half - 8, 8);
        std::memcpy(&words[2], from + n - half, 8);
        std::memcpy(&words[3], from + n - 8, 8);
        std::memcpy(to, &words[0], 8);
        std::memcpy(to + half - 8, &words[1], 8);
        std::memcpy(to + n - half, &words[2], 8);
        std::memcpy(to + n - 8, &words[3], 8);
    } else if (n >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 0) {
        const std::uint8_t first = from[0], middle = from[n / 2], last = from[n - 1];
        to[0] = first;
        to[n / 2] = middle;
        to[n - 1] = last;
    }
}

enum class LzwEnd { Done, WalkLimit, BadCode, Overflow };

struct LzwOutcome {
    std::size_t written;
    LzwEnd end;
};

// Follows the prefix links of code down to a literal; the string ends at buffer[MaxLinks] and
// its length is returned, -1 after more than MaxLinks links.
int Expand(const Dictionary& d, unsigned code, std::uint8_t (&buffer)[MaxLinks + 1])
{
    int position = MaxLinks;
    int links = 0;
    while (code >= LiteralCodes) {
        if (++links > MaxLinks)
            return -1;
        buffer[position--] = d.suffix[code];
        code = d.prefix[code];
    }
    buffer[position] = static_cast<std::uint8_t>(code);
    return MaxLinks + 1 - position;
}

// Decodes one chunk's LZW bytes into out (at most capacity bytes). Strict decoding refuses what
// only broken data holds (a first code above 255, a code beyond the next one to be assigned,
// output past the capacity) as StrictChunk does; otherwise such data decodes as the classic decoder
// does: a first code as its low byte, an unknown code as the previous string plus its first byte,
// output cut at the capacity.
LzwOutcome DecodeChunk(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::size_t capacity,
                       Dictionary& d, bool strict)
{
    BitReader bits(in, size);
    unsigned code = 0;
    if (!bits.Next(code))
        return {0, LzwEnd::Done};
    std::fill(d.length + LiteralCodes, d.length + CodeCount, std::uint16_t{0});
    if (strict && code >= LiteralCodes)
        return {0, LzwEnd::BadCode};
    if (capacity == 0)
        return {0, LzwEnd::Overflow};
    out[0] = static_cast<std::uint8_t>(code);
    std::size_t written = 1;
    unsigned previous = code;
    std::size_t previousStart = 0;
    std::size_t previousLength = 1;
    bool previousInPlace = code < LiteralCodes; // the previous string written is its code's expansion
    unsigned next = LiteralCodes;
    std::uint8_t walk[MaxLinks + 1];

    // Appends bytes; false (after writing what fits) when the capacity is reached first.
    const auto append = [&](const std::uint8_t* bytes, std::size_t n) {
        const std::size_t room = capacity - written;
        CopyBytes(out + written, bytes, std::min(n, room));
        if (n > room) {
            written = capacity;
            return false;
        }
        written += n;
        return true;
    };
    // Appends the expansion of a code by walking its links: Overflow, WalkLimit or Done.
    const auto appendWalked = [&](unsigned walked) {
        const int n = Expand(d, walked, walk);
        if (n < 0)
            return LzwEnd::WalkLimit;
        return append(walk + MaxLinks + 1 - n, static_cast<std::size_t>(n)) ? LzwEnd::Done : LzwEnd::Overflow;
    };

    while (bits.Next(code) && code != EndCode) {
        const std::size_t start = written;
        bool inPlace = true;
        if (code < next) {
            if (code < LiteralCodes) {
                const std::uint8_t byte = static_cast<std::uint8_t>(code);
                if (!append(&byte, 1))
                    return {written, LzwEnd::Overflow};
            } else if (d.length[code] != 0) {
                if (!append(out + d.start[code], d.length[code]))
                    return {written, LzwEnd::Overflow};
            } else if (const LzwEnd end = appendWalked(code); end != LzwEnd::Done) {
                return {end == LzwEnd::WalkLimit ? 0 : written, end};
            }
        } else {
            if (strict && code != next)
                return {written, LzwEnd::BadCode};
            // Not yet in the dictionary: the previous string followed by the first byte written last.
            const std::uint8_t first = out[previousStart];
            if (previousInPlace) {
                if (!append(out + previousStart, previousLength))
                    return {written, LzwEnd::Overflow};
            } else if (const LzwEnd end = appendWalked(previous); end != LzwEnd::Done) {
                return {end == LzwEnd::WalkLimit ? 0 : written, end};
            }
            if (!append(&first, 1))
                return {written, LzwEnd::Overflow};
            inPlace = code == next && previousInPlace;
        }
        if (next <= LastAssignable) {
            d.prefix[next] = static_cast<std::uint16_t>(previous);
            d.suffix[next] = out[start];
            if (previousInPlace) {
                d.start[next] = previousStart;
                d.length[next] = static_cast<std::uint16_t>(previousLength + 1);
            } else {
                d.length[next] = 0;
            }
            ++next;
        }
        previous = code;
        previousStart = start;
        previousLength = written - start;
        previousInPlace = inPlace;
    }
    return {written, LzwEnd::Done};
}

// The second-difference predictor between two samples: the last sample, the step to it from the one
// before, and the difference the next sample takes. Only the low 16 bits of a sample are kept, and
// the predictor only adds and subtracts: the low 16 bits of its state give the same samples as the
// whole 32 bits.
struct Predictor {
    std::uint32_t last = 0;
    std::uint32_t step = 0;
    std::uint32_t difference = 0;
};

#if defined(__SSE2__)
// Each lane the sum of itself and the lanes before it.
inline __m128i PrefixSums(__m128i x)
{
    x = _mm_add_epi16(x, _mm_slli_si128(x, 2));
    x = _mm_add_epi16(x, _mm_slli_si128(x, 4));
    return _mm_add_epi16(x, _mm_slli_si128(x, 8));
}

// Every lane the last lane.
inline __m128i LastLane(__m128i x)
{
    return _mm_shuffle_epi32(_mm_shufflehi_epi16(x, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}
#endif

// Predicts count samples from the third of a lead on (each then takes the difference of the raw
// value high[i] << 8 | low[i] less 64) into out, which may hold the bytes of samples already read:
// each sample's bytes are read before it is written. As a chain of 32-bit additions,
// s = last + (step - difference), a sample at a time; eight at a time in 16-bit lanes, the steps
// and the samples as running sums of the differences and of the steps.
void Predict(const std::uint8_t* high, const std::uint8_t* low, std::size_t count, Predictor& p, std::int16_t* out)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    if (count >= 8) {
        const __m128i sixtyFour = _mm_set1_epi16(64);
        __m128i last = _mm_set1_epi16(static_cast<short>(p.last));
        __m128i step = _mm_set1_epi16(static_cast<short>(p.step));
        __m128i difference = _mm_cvtsi32_si128(static_cast<int>(p.difference & 0xFFFFu)); // lane 0
        for (; count - i >= 8; i += 8) {
            const __m128i raw = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(low + i)),
                                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(high + i)));
            const __m128i differences = _mm_sub_epi16(raw, sixtyFour);
            // Sample j takes the difference carried in (j = 0) or that of the raw value before it.
            const __m128i taken = _mm_or_si128(_mm_slli_si128(differences, 2), difference);
            difference = _mm_srli_si128(differences, 14);
            const __m128i steps = _mm_sub_epi16(step, PrefixSums(taken));
            const __m128i samples = _mm_add_epi16(last, PrefixSums(steps));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), samples);
            step = LastLane(steps);
            last = LastLane(samples);
        }
        p.last = static_cast<std::uint32_t>(_mm_cvtsi128_si32(last)) & 0xFFFFu;
        p.step = static_cast<std::uint32_t>(_mm_cvtsi128_si32(step)) & 0xFFFFu;
        p.difference = static_cast<std::uint32_t>(_mm_cvtsi128_si32(difference)) & 0xFFFFu;
    }
#endif
    for (; i < count; ++i) {
        const std::int32_t raw = static_cast<std::int16_t>(static_cast<std::uint16_t>(high[i] << 8 | low[i]));
        p.step -= p.difference;
        p.last += p.step;
        out[i] = static_cast<std::int16_t>(p.last);
        p.difference = static_cast<std::uint32_t>(raw - 64);
    }
}

// De-interleaves the 2n bytes (n high bytes, then the n low bytes) and undoes the
// second-difference predictor: s[k] = 2 s[k-1] - s[k-2] - d(k), d(2) the chunk's term, d(k) the
// de-interleaved value at k-1 minus 64. Writes the first `count` samples (count <= n). Only the
// low 16 bits of each sample are kept, so the recurrence runs in wrapping 32-bit arithmetic.
void Reconstruct(const std::uint8_t* bytes, std::size_t n, std::size_t count, std::int16_t term, std::int16_t* samples)
{
    const auto raw = [&](std::size_t k) {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>((bytes[k] << 8) | bytes[n + k]));
    };
    if (count == 0)
        return;
    std::uint32_t older = static_cast<std::uint32_t>(static_cast<std::int32_t>(raw(0)));
    samples[0] = static_cast<std::int16_t>(older);
    if (count == 1)
        return;
    std::uint32_t last = static_cast<std::uint32_t>(static_cast<std::int32_t>(raw(1)));
    samples[1] = static_cast<std::int16_t>(last);
    // 2 last - older - difference as last + step.
    Predictor predictor;
    predictor.last = last;
    predictor.step = last - older;
    predictor.difference = static_cast<std::uint32_t>(static_cast<std::int32_t>(term));
    Predict(bytes + 2, bytes + n + 2, count - 2, predictor, samples + 2);
}

// The most bytes a chunk of `size` LZW bytes can decode to: the k-th code (from 0) stands for at
// most k + 1 bytes, and no string is longer than the dictionary's last entry.
std::size_t MaxDecodedBytes(std::size_t size)
{
    constexpr std::size_t Longest = LastAssignable - LiteralCodes + 3;
    const std::size_t codes = size / 10 * 8 + (size % 10) * 8 / 10;
    if (codes <= Longest)
        return codes * (codes + 1) / 2;
    return Longest * (Longest + 1) / 2 + (codes - Longest) * Longest;
}

// Strict decoding reads only entries the chunk itself assigned: a first code above 255, or a code
// beyond the next one to be assigned, is a broken code. Every string is then at most the
// dictionary's size long, so its links can always be walked.
class StrictChunk {
public:
    StrictChunk(const std::uint8_t* in, std::size_t size, Dictionary& d) : m_in(in), m_size(size), m_d(d) {}

    // The bytes the chunk decodes to, from the codes alone: only the lengths of the entries'
    // strings are kept (no output is made, and the dictionary is left alone). False for a broken
    // code.
    bool Count(std::size_t& bytes)
    {
        std::uint16_t length[CodeCount];
        std::fill(length, length + LiteralCodes, std::uint16_t{1});
        bytes = 0;
        return Run<false>(
            [&](unsigned code, unsigned previous, bool known) {
                bytes += known ? length[code] : length[previous] + 1u;
            },
            [&](unsigned assigned, unsigned previous) {
                length[assigned] = static_cast<std::uint16_t>(length[previous] + 1);
            });
    }

    // Hands the bytes the chunk decodes to, in order, to emit(bytes, n); false for a broken code
    // (after the bytes before it).
    template <typename Emit>
    bool Decode(Emit emit)
    {
        std::uint8_t walk[MaxLinks + 1];
        return Run<true>([&](unsigned code, unsigned previous, bool known) {
            const int n = Expand(m_d, known ? code : previous, walk);
            emit(walk + MaxLinks + 1 - n, static_cast<std::size_t>(n));
            if (!known)
                emit(&m_head[previous], 1);
        }, [](unsigned, unsigned) {});
    }

private:
    // Calls string(code, previous, known) for each code (known false: the code being assigned,
    // which stands for the previous string and its first byte), and assigned(entry, previous) for
    // each entry assigned; false at a broken code. The dictionary's entries are made only where
    // they are to be expanded (Entries): a count needs none of them.
    template <bool Entries, typename String, typename Assigned>
    bool Run(String string, Assigned assigned)
    {
        BitReader bits(m_in, m_size);
        unsigned code = 0;
        if (!bits.Next(code))
            return true;
        if (code >= LiteralCodes)
            return false;
        if constexpr (Entries)
            for (unsigned literal = 0; literal < LiteralCodes; ++literal)
                m_head[literal] = static_cast<std::uint8_t>(literal);
        string(code, code, true);
        unsigned previous = code;
        unsigned next = LiteralCodes;
        while (bits.Next(code) && code != EndCode) {
            const bool known = code < next;
            if (!known && code != next)
                return false;
            string(code, previous, known);
            if (next <= LastAssignable) {
                if constexpr (Entries) {
                    m_d.prefix[next] = static_cast<std::uint16_t>(previous);
                    m_d.suffix[next] = known ? m_head[code] : m_head[previous];
                    m_head[next] = m_head[previous];
                }
                assigned(next, previous);
                ++next;
            }
            previous = code;
        }
        return true;
    }

    const std::uint8_t* m_in;
    std::size_t m_size;
    Dictionary& m_d;
    std::uint8_t m_head[CodeCount] = {}; // the first byte of each entry's string
};

// Where a chunk's bytes go in a lead: the first half of them are the samples' high bytes, the
// second half their low bytes (an odd last byte belongs to neither). Only the first `kept`
// samples are stored; the rest of the bytes are passed over.
class LeadBytes {
public:
    LeadBytes(std::int16_t* lead, std::size_t samples, std::size_t kept)
        : m_lead(lead), m_samples(samples), m_kept(kept)
    {
    }

    void operator()(const std::uint8_t* bytes, std::size_t n)
    {
        for (std::size_t k = 0; k < n; ++k, ++m_at) {
            if (m_at < m_kept) {
                m_lead[m_at] = static_cast<std::int16_t>(bytes[k] << 8);
            } else if (m_at >= m_samples && m_at - m_samples < m_kept) {
                std::int16_t& sample = m_lead[m_at - m_samples];
                sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(sample) | bytes[k]);
            }
        }
    }

private:
    std::int16_t* m_lead;
    std::size_t m_samples;
    std::size_t m_kept;
    std::size_t m_at = 0;
};

// Rebuilds the first count samples of a lead in place from the 2n bytes at the start of its storage
// (n high bytes, then the n low bytes of its values), as ReconstructInPlace does over the values.
// Writing sample k covers bytes 2k and 2k + 1, which hold high bytes still to be read until the
// middle is passed: those are kept aside first, at most n / 2 of them at once. False (nothing
// changed) when that room cannot be had.
bool RebuildInPlace(std::int16_t* lead, std::size_t n, std::size_t count, std::int16_t term,
                    std::vector<std::uint8_t>& aside)
{
    const std::size_t ring = n / 2 + 2;
    try {
        if (aside.size() < ring)
            aside.resize(ring);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(lead);
    const std::uint8_t* low = bytes + n;
    std::uint8_t* kept = aside.data();
    // High byte j is kept at j modulo the ring's size. The samples are written a block at a time;
    // before a block, the high bytes its samples' bytes hold are copied aside (only those of samples
    // that are written are ever read). A block ends at the ring's end, so that its high bytes are
    // read without wrapping, and where copying would reach a high byte not yet read: the high bytes
    // kept (below `saved`) and not yet read (from k on) always fit the ring.
    constexpr std::size_t Block = 1024;
    std::size_t saved = 0;
    // 2 last - older - difference as last + step, step being last - older less the difference.
    Predictor predictor;
    predictor.difference = static_cast<std::uint32_t>(static_cast<std::int32_t>(term));
    for (std::size_t k = 0; k < count;) {
        const std::size_t at = k % ring;
        std::size_t end = std::min({count, k + Block, k + (ring - at)});
        std::size_t upTo = std::min(2 * end, count);
        if (upTo > k + ring) {
            end = (k + ring) / 2;
            upTo = 2 * end;
        }
        for (std::size_t j = saved; j < upTo;) {
            const std::size_t slot = j % ring;
            const std::size_t copied = std::min(upTo - j, ring - slot);
            std::memcpy(kept + slot, bytes + j, copied);
            j += copied;
        }
        saved = std::max(saved, upTo);
        const std::uint8_t* high = kept + at; // the high bytes from sample k on
        const std::size_t first = k;
        // The first two samples are their raw values.
        for (; k < end && k < 2; ++k) {
            const std::uint32_t sample = static_cast<std::uint32_t>(static_cast<std::int32_t>(
                static_cast<std::int16_t>(static_cast<std::uint16_t>(high[k - first] << 8 | low[k]))));
            predictor.step = sample - predictor.last;
            predictor.last = sample;
            lead[k] = static_cast<std::int16_t>(sample);
        }
        // A sample's bytes lie at or below its low byte's place: writing the samples from k on
        // reaches no low byte of a sample after them.
        Predict(high + (k - first), low + k, end - k, predictor, lead + k);
        k = end;
    }
    return true;
}

// Undoes the second-difference predictor in place over the first count raw values of a lead, as
// Reconstruct does over the de-interleaved bytes.
void ReconstructInPlace(std::int16_t* samples, std::size_t count, std::int16_t term)
{
    if (count < 3)
        return;
    std::uint32_t older = static_cast<std::uint32_t>(static_cast<std::int32_t>(samples[0]));
    std::uint32_t last = static_cast<std::uint32_t>(static_cast<std::int32_t>(samples[1]));
    std::uint32_t difference = static_cast<std::uint32_t>(static_cast<std::int32_t>(term));
    for (std::size_t k = 2; k < count; ++k) {
        const std::uint32_t s = 2 * last - older - difference;
        const std::int32_t raw = samples[k];
        samples[k] = static_cast<std::int16_t>(s);
        older = last;
        last = s;
        difference = static_cast<std::uint32_t>(raw - 64);
    }
}

#if defined(__SSE2__)
// The eight 16-bit lanes (a + b) / 2, or (a - b) / 2 with Subtract, truncated toward zero: in
// 32-bit lanes, where the sum cannot overflow; the halves fit 16 bits again.
template <bool Subtract>
inline __m128i Halves(__m128i a, __m128i b)
{
    const auto half = [](__m128i a32, __m128i b32) {
        const __m128i sum = Subtract ? _mm_sub_epi32(a32, b32) : _mm_add_epi32(a32, b32);
        // A negative sum is raised by one before the shift, which then rounds toward zero.
        return _mm_srai_epi32(_mm_add_epi32(sum, _mm_srli_epi32(sum, 31)), 1);
    };
    const auto low = [](__m128i x) { return _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16); };
    const auto high = [](__m128i x) { return _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16); };
    return _mm_packs_epi32(half(low(a), low(b)), half(high(a), high(b)));
}
#endif

// The rules of the limb leads, x the lead's stored residual, a and b the leads it is built from:
// One for a sample, Eight for eight samples in 16-bit lanes. The results are kept as 16-bit values;
// the halves truncate toward zero.
struct LeadIII { // II - I - x, a = II, b = I
    static int One(int x, int a, int b) { return a - b - x; }
#if defined(__SSE2__)
    static __m128i Eight(__m128i x, __m128i a, __m128i b) { return _mm_sub_epi16(_mm_sub_epi16(a, b), x); }
#endif
};
struct LeadAVR { // -x - (I + II) / 2, a = I, b = II
    static int One(int x, int a, int b) { return -x - (a + b) / 2; }
#if defined(__SSE2__)
    static __m128i Eight(__m128i x, __m128i a, __m128i b)
    {
        return _mm_sub_epi16(_mm_sub_epi16(_mm_setzero_si128(), x), Halves<false>(a, b));
    }
#endif
};
struct LeadAVL { // (I - III) / 2 - x, a = I, b = III
    static int One(int x, int a, int b) { return (a - b) / 2 - x; }
#if defined(__SSE2__)
    static __m128i Eight(__m128i x, __m128i a, __m128i b) { return _mm_sub_epi16(Halves<true>(a, b), x); }
#endif
};
struct LeadAVF { // (II + III) / 2 - x, a = II, b = III
    static int One(int x, int a, int b) { return (a + b) / 2 - x; }
#if defined(__SSE2__)
    static __m128i Eight(__m128i x, __m128i a, __m128i b) { return _mm_sub_epi16(Halves<false>(a, b), x); }
#endif
};

// x[k] = Rule::One(x[k], a[k], b[k]) for the n samples, eight at a time where the processor has
// the lanes: each sample depends only on the samples at its own place.
template <class Rule>
void CombineLeads(std::int16_t* x, const std::int16_t* a, const std::int16_t* b, std::size_t n)
{
    std::size_t k = 0;
#if defined(__SSE2__)
    const auto load = [&k](const std::int16_t* lead) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lead + k));
    };
    for (; n - k >= 8; k += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(x + k), Rule::Eight(load(x), load(a), load(b)));
#endif
    for (; k < n; ++k)
        x[k] = static_cast<std::int16_t>(Rule::One(x[k], a[k], b[k]));
}

// The limb leads: III from I and II, then aVR, aVL and aVF, each from its stored residual.
void DeriveLimbLead(int slot, std::int16_t* x, const std::int16_t* i, const std::int16_t* ii,
                    const std::int16_t* iii, std::size_t n)
{
    switch (slot) {
    case 2: CombineLeads<LeadIII>(x, ii, i, n); break;
    case 3: CombineLeads<LeadAVR>(x, i, ii, n); break;
    case 4: CombineLeads<LeadAVL>(x, i, iii, n); break;
    case 5: CombineLeads<LeadAVF>(x, ii, iii, n); break;
    default: break;
    }
}

// The leads among I, II and III that the limb lead of a slot is built from.
bool NeedsLead(int slot, int source)
{
    switch (slot) {
    case 2: return source == 0 || source == 1;
    case 3: return source == 0 || source == 1;
    case 4: return source == 0 || source == 2;
    case 5: return source == 1 || source == 2;
    default: return false;
    }
}

// Working storage of one call: the dictionary, one finished lead and the kept I, II and III.
struct Work {
    explicit Work(std::size_t samples) : lead(samples), limbs{std::vector<std::int16_t>(samples),
                                                              std::vector<std::int16_t>(samples),
                                                              std::vector<std::int16_t>(samples)}
    {
    }
    Dictionary dictionary;
    std::vector<std::int16_t> lead;
    std::vector<std::int16_t> limbs[3];

    // Rebuilds the limb lead of the slot in `lead` and keeps I, II and III.
    void FinishLead(int slot)
    {
        const std::size_t n = lead.size();
        DeriveLimbLead(slot, lead.data(), limbs[0].data(), limbs[1].data(), limbs[2].data(), n);
        if (slot >= 0 && slot < 3)
            std::copy(lead.begin(), lead.end(), limbs[slot].begin());
    }
};

std::int32_t ReadInt32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

std::int16_t ReadInt16(const std::uint8_t* p)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}

// Calls visit(LZW bytes, N) for each of the first `leads` chunks of the stream, as far as their
// lengths lie within it, until visit returns false.
template <typename Visit>
void ForEachWholeChunk(const std::uint8_t* stream, std::size_t length, int leads, Visit visit)
{
    std::size_t in = 0;
    for (int slot = 0; stream && slot < leads && length - in >= ChunkHeader; ++slot) {
        const std::int32_t n = ReadInt32(stream + in);
        if (n < 0 || static_cast<std::size_t>(n) > length - in - ChunkHeader ||
            !visit(stream + in + ChunkHeader, static_cast<std::size_t>(n)))
            return;
        in += ChunkHeader + static_cast<std::size_t>(n);
    }
}

} // namespace

extern "C" {

int PhilipsUncompressXLI(const unsigned char* stream, int16_t* out)
{
    if (!stream || !out)
        return -1;
    std::unique_ptr<Work> work;
    try {
        work = std::make_unique<Work>(ClassicSamples);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // The output is handled as bytes: a chunk that decodes to an odd count moves the next one
    // to an odd byte position.
    auto* bytes = reinterpret_cast<std::uint8_t*>(out);
    std::size_t in = 0;
    std::size_t position = 0;
    long long total = 0;
    for (int slot = 0; slot < ClassicLeads; ++slot) {
        const std::int32_t length = ReadInt32(stream + in);
        const std::int16_t term = ReadInt16(stream + in + 6);
        if (length < 0 || length > ClassicMaxLength)
            return -1;
        // Every chunk keeps within its 11,000 bytes, so the buffer of 16 x 11,000 bytes holds.
        const LzwOutcome outcome = DecodeChunk(stream + in + ChunkHeader, static_cast<std::size_t>(length),
                                               bytes + position, ClassicChunkBytes, work->dictionary, false);
        const std::size_t produced = outcome.end == LzwEnd::WalkLimit ? 0 : outcome.written;
        Reconstruct(bytes + position, ClassicSamples, ClassicSamples, term, work->lead.data());
        work->FinishLead(slot);
        std::memcpy(bytes + position, work->lead.data(), ClassicChunkBytes);
        position += produced;
        total += static_cast<long long>(produced);
        in += ChunkHeader + static_cast<std::size_t>(length);
    }
    return static_cast<int>(total / 2);
}

int PhilipsUncompressXLILeads(const unsigned char* stream, size_t length, int16_t* const* out, size_t* samples,
                              int leads, size_t samplesPerLead, int* chunkStatus)
{
    if ((!stream && length > 0) || !out || !samples || leads < 1 || leads > ClassicLeads)
        return MIRTEL_ERROR_ARGUMENT;
    for (int slot = 0; slot < leads; ++slot)
        if (!out[slot] && samples[slot] > 0)
            return MIRTEL_ERROR_ARGUMENT;
    // The leads are rebuilt in their place in out: the limb leads read I, II and III there. Each
    // chunk's bytes go straight to their samples; besides the dictionary, the only working storage
    // is what pairing a lead's bytes keeps aside (a quarter of the lead's bytes at most).
    std::unique_ptr<Dictionary> dictionary;
    try {
        dictionary = std::make_unique<Dictionary>();
    } catch (const std::bad_alloc&) {
        return MIRTEL_ERROR_MEMORY;
    }
    std::vector<std::uint8_t> aside;
    int status[ClassicLeads] = {};
    std::size_t keptOf[ClassicLeads] = {};
    std::size_t in = 0;
    bool reachable = true;
    int failed = 0;
    for (int slot = 0; slot < leads; ++slot) {
        int16_t* lead = out[slot];
        const std::size_t room = samples[slot];
        int& result = status[slot];
        std::size_t kept = 0;
        if (!reachable) {
            result = XLI_CHUNK_UNREACHABLE;
        } else if (length - in < ChunkHeader) {
            result = XLI_CHUNK_MISSING;
            reachable = false;
        } else {
            const std::int32_t n = ReadInt32(stream + in);
            const std::int16_t term = ReadInt16(stream + in + 6);
            if (n < 0) {
                result = XLI_CHUNK_BAD_LENGTH;
                reachable = false;
            } else if (static_cast<std::size_t>(n) > length - in - ChunkHeader) {
                result = XLI_CHUNK_TRUNCATED;
                reachable = false;
            } else {
                const std::uint8_t* lzw = stream + in + ChunkHeader;
                // The chunk's bytes go straight into the room when they fit it (copies within the
                // chunk and all); a chunk that decodes to more is counted, and its room takes only
                // the bytes of the samples it keeps.
                StrictChunk chunk(lzw, static_cast<std::size_t>(n), *dictionary);
                auto* room8 = reinterpret_cast<std::uint8_t*>(lead);
                const LzwOutcome outcome =
                    DecodeChunk(lzw, static_cast<std::size_t>(n), room8, 2 * room, *dictionary, true);
                std::size_t bytes = outcome.written;
                const bool fits = outcome.end == LzwEnd::Done;
                if (outcome.end == LzwEnd::BadCode || outcome.end == LzwEnd::WalkLimit ||
                    (outcome.end == LzwEnd::Overflow && !chunk.Count(bytes)))
                    result = XLI_CHUNK_BAD_CODE;
                else if (bytes / 2 != samplesPerLead || room != samplesPerLead)
                    result = XLI_CHUNK_SIZE;
                in += ChunkHeader + static_cast<std::size_t>(n);
                // A limb lead is whole only as far as the leads it is built from.
                std::size_t sources = room;
                if (result == XLI_CHUNK_OK || result == XLI_CHUNK_SIZE) {
                    for (int source = 0; source < 3 && source < slot; ++source) {
                        if (!NeedsLead(slot, source))
                            continue;
                        if (status[source] != XLI_CHUNK_OK && status[source] != XLI_CHUNK_SIZE)
                            result = XLI_CHUNK_SOURCE_FAILED;
                        sources = std::min(sources, keptOf[source]);
                    }
                }
                if (result == XLI_CHUNK_OK || result == XLI_CHUNK_SIZE) {
                    const std::size_t whole = bytes / 2;
                    kept = std::min(whole, room);
                    if (sources < kept) {
                        kept = sources;
                        result = XLI_CHUNK_SIZE;
                    }
                    if (kept > 0 && (!fits || !RebuildInPlace(lead, whole, kept, term, aside))) {
                        chunk.Decode(LeadBytes(lead, whole, kept));
                        ReconstructInPlace(lead, kept, term);
                    }
                    if (slot >= 2 && slot < 6)
                        DeriveLimbLead(slot, lead, out[0], out[1], out[2], kept);
                }
            }
        }
        if (room > 0)
            std::fill(lead + kept, lead + room, static_cast<int16_t>(-32768));
        keptOf[slot] = kept;
        samples[slot] = kept;
        if (result != XLI_CHUNK_OK)
            ++failed;
        if (chunkStatus)
            chunkStatus[slot] = result;
    }
    return failed;
}

int PhilipsUncompressXLIChecked(const unsigned char* stream, size_t length, int16_t* out, size_t capacity, int leads,
                                size_t samplesPerLead, int* chunkStatus)
{
    if ((!stream && length > 0) || !out || leads < 1 || leads > ClassicLeads || samplesPerLead == 0)
        return MIRTEL_ERROR_ARGUMENT;
    if (samplesPerLead > (static_cast<size_t>(-1) / 2) / static_cast<size_t>(leads) ||
        capacity < samplesPerLead * static_cast<size_t>(leads))
        return MIRTEL_ERROR_CAPACITY;
    int16_t* slots[ClassicLeads] = {};
    size_t samples[ClassicLeads] = {};
    for (int slot = 0; slot < leads; ++slot) {
        slots[slot] = out + static_cast<std::size_t>(slot) * samplesPerLead;
        samples[slot] = samplesPerLead;
    }
    return PhilipsUncompressXLILeads(stream, length, slots, samples, leads, samplesPerLead, chunkStatus);
}

size_t PhilipsXLIMaxSamplesPerLead(const unsigned char* stream, size_t length, int leads)
{
    std::size_t most = 0;
    ForEachWholeChunk(stream, length, leads, [&](const std::uint8_t*, std::size_t n) {
        most = std::max(most, MaxDecodedBytes(n) / 2);
        return true;
    });
    return most;
}

int PhilipsXLIDecodedSamples(const unsigned char* stream, size_t length, int leads, size_t* samples)
{
    if ((!stream && length > 0) || !samples || leads < 1 || leads > ClassicLeads)
        return MIRTEL_ERROR_ARGUMENT;
    std::unique_ptr<Dictionary> dictionary;
    try {
        dictionary = std::make_unique<Dictionary>();
    } catch (const std::bad_alloc&) {
        return MIRTEL_ERROR_MEMORY;
    }
    std::fill(samples, samples + leads, size_t{0});
    int slot = 0;
    ForEachWholeChunk(stream, length, leads, [&](const std::uint8_t* chunk, std::size_t n) {
        std::size_t bytes = 0;
        if (StrictChunk(chunk, n, *dictionary).Count(bytes))
            samples[slot] = bytes / 2;
        ++slot;
        return true;
    });
    return 0;
}

long long PhilipsXLIDecodedSamplesPerLead(const unsigned char* stream, size_t length, int leads)
{
    size_t samples[ClassicLeads] = {};
    if (leads < 1)
        return 0;
    const int counted = PhilipsXLIDecodedSamples(stream, length, std::min(leads, ClassicLeads), samples);
    if (counted < 0)
        return counted == MIRTEL_ERROR_MEMORY ? MIRTEL_ERROR_MEMORY : 0;
    return static_cast<long long>(*std::max_element(samples, samples + ClassicLeads));
}

const char* PhilipsXLIChunkStatusText(int status)
{
    switch (status) {
    case XLI_CHUNK_OK: return "decoded";
    case XLI_CHUNK_MISSING: return "the stream ends before the chunk";
    case XLI_CHUNK_BAD_LENGTH: return "the chunk length is negative";
    case XLI_CHUNK_TRUNCATED: return "the chunk length reaches past the end of the stream";
    case XLI_CHUNK_BAD_CODE: return "the chunk holds an LZW code that cannot occur";
    case XLI_CHUNK_SIZE: return "the chunk does not decode to the expected sample count";
    case XLI_CHUNK_SOURCE_FAILED: return "a lead it is derived from failed";
    case XLI_CHUNK_UNREACHABLE: return "it follows a chunk whose length is broken";
    default: return "unknown status";
    }
}

} // extern "C"
