#include "graphics/drawing/CTraceSummary.h"

#include <algorithm>
#include <limits>
#include <span>

namespace ZEVO::Graphics {

namespace {

constexpr short Highest = std::numeric_limits<short>::max();
constexpr short Lowest = std::numeric_limits<short>::min(); // also the missing-sample value

// Smallest valid sample, largest sample and smallest sample of a run: a missing sample (the
// lowest value) never lowers the first and never raises the second. Plain loops without branches,
// the long part over lanes of a fixed count, which the compiler keeps in vector registers at any
// optimisation level (a summary is built four times faster so). The extent of a run does not
// depend on the order its samples are taken in.
struct RunExtent {
    short min = Highest;
    short max = Lowest;
    short lowest = Highest;

    void Add(const short* s, std::size_t count)
    {
        constexpr std::size_t Lanes = 16;
        std::size_t k = 0;
        if (count >= Lanes) {
            short mn[Lanes], mx[Lanes], lo[Lanes];
            std::fill(mn, mn + Lanes, min);
            std::fill(mx, mx + Lanes, max);
            std::fill(lo, lo + Lanes, lowest);
            for (; k + Lanes <= count; k += Lanes)
                for (std::size_t j = 0; j < Lanes; ++j) {
                    const short v = s[k + j];
                    mn[j] = std::min<short>(mn[j], v == Lowest ? Highest : v);
                    mx[j] = std::max<short>(mx[j], v);
                    lo[j] = std::min<short>(lo[j], v);
                }
            min = *std::min_element(mn, mn + Lanes);
            max = *std::max_element(mx, mx + Lanes);
            lowest = *std::min_element(lo, lo + Lanes);
        }
        short mn = min, mx = max, lo = lowest;
        for (; k < count; ++k) {
            const short v = s[k];
            mn = std::min<short>(mn, v == Lowest ? Highest : v);
            mx = std::max<short>(mx, v);
            lo = std::min<short>(lo, v);
        }
        min = mn;
        max = mx;
        lowest = lo;
    }
};

// Whether any bit of [from, to) is set.
bool AnyBit(const std::vector<std::uint64_t>& bits, std::size_t from, std::size_t to)
{
    while (from < to) {
        const std::size_t word = from >> 6;
        const unsigned first = from & 63;
        const std::size_t span = std::min<std::size_t>(64 - first, to - from);
        const std::uint64_t mask = span == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << span) - 1) << first;
        if (bits[word] & mask)
            return true;
        from += span;
    }
    return false;
}

} // namespace

CTraceSummary::CTraceSummary(const short* samples, std::size_t count)
    : m_samples(samples)
    , m_count(samples ? count : 0)
{
    std::size_t blocks = m_count >> FirstShift;
    if (blocks == 0)
        return;
    {
        Level level;
        level.blocks.resize(blocks);
        level.missing.assign((blocks + 63) / 64, 0);
        constexpr std::size_t size = std::size_t(1) << FirstShift;
        for (std::size_t b = 0; b < blocks; ++b) {
            RunExtent run;
            run.Add(m_samples + b * size, size);
            level.blocks[b] = Block{run.min, run.max};
            level.missing[b >> 6] |= std::uint64_t{run.lowest == Missing} << (b & 63);
        }
        m_levels.push_back(std::move(level));
    }
    constexpr std::size_t fan = std::size_t(1) << Shift;
    while ((blocks >>= Shift) != 0) {
        const Level& below = m_levels.back();
        Level level;
        level.blocks.resize(blocks);
        level.missing.assign((blocks + 63) / 64, 0);
        for (std::size_t b = 0; b < blocks; ++b) {
            short mn = Highest, mx = Lowest;
            for (const Block& c : std::span(below.blocks).subspan(b * fan, fan)) {
                mn = std::min(mn, c.min);
                mx = std::max(mx, c.max);
            }
            level.blocks[b] = Block{mn, mx};
            // 16 bits of the level below per block: a quarter of one word.
            const std::uint64_t children = (below.missing[(b * fan) >> 6] >> ((b * fan) & 63)) & 0xFFFFu;
            level.missing[b >> 6] |= std::uint64_t{children != 0} << (b & 63);
        }
        m_levels.push_back(std::move(level));
    }
}

CTraceSummary::Extent CTraceSummary::Query(std::size_t begin, std::size_t end) const
{
    end = std::min(end, m_count);
    RunExtent run;
    bool anyMissing = false;
    const auto blocks = [&](const Level& level, std::size_t from, std::size_t to) {
        for (const Block* b = level.blocks.data() + from, *stop = level.blocks.data() + to; b < stop; ++b) {
            run.min = std::min(run.min, b->min);
            run.max = std::max(run.max, b->max);
        }
        anyMissing = anyMissing || AnyBit(level.missing, from, to);
    };
    // Both ends of the run in single samples up to the first aligned block of the first level,
    // then each level's blocks up to the next level's alignment, and the middle in the largest
    // blocks that fit.
    std::size_t lo = begin, hi = end;
    for (std::size_t level = 0; lo < hi; ++level) {
        const unsigned shift = LevelShift(level);
        const auto scan = [&](std::size_t from, std::size_t to) {
            if (level == 0)
                run.Add(m_samples + from, to - from);
            else if (from < to)
                blocks(m_levels[level - 1], from >> shift, to >> shift);
        };
        if (level == m_levels.size()) {
            scan(lo, hi);
            break;
        }
        const std::size_t next = std::size_t(1) << LevelShift(level + 1);
        const std::size_t loNext = (lo + next - 1) & ~(next - 1);
        const std::size_t hiNext = hi & ~(next - 1);
        if (loNext >= hiNext) {
            scan(lo, hi);
            break;
        }
        scan(lo, loNext);
        scan(hiNext, hi);
        lo = loNext;
        hi = hiNext;
    }
    Extent extent;
    extent.anyValid = run.max != Missing;
    extent.anyMissing = anyMissing || run.lowest == Missing;
    if (extent.anyValid) {
        extent.min = run.min;
        extent.max = run.max;
    }
    return extent;
}

} // namespace ZEVO::Graphics
