/*
 * Builds a pyramid of minima, maxima and valid or missing flags over a run of samples and answers
 * extent queries from it. The constructor reads the samples for the lowest level and builds every
 * further level from the one below. Query takes the ends of a run from the finest data and its
 * middle from coarser blocks, so it still reads the samples themselves and needs them alive and
 * unchanged.
 */
#include "graphics/CTraceSummary.h"

#include <algorithm>
#include <limits>

namespace ZEVO::Graphics {

// A null pointer counts as zero samples, so Query then finds an empty run and never reads through
// it.
CTraceSummary::CTraceSummary(const short* samples, std::size_t count)
    : m_samples(samples)
    , m_count(samples ? count : 0)
{
    std::size_t blockSize = std::size_t(1) << Shift;
    while (m_count >= blockSize) {
        // Only full blocks are stored: 100 samples give 6 blocks of 16, and Query reads the last 4
        // samples singly.
        const std::size_t blocks = m_count / blockSize;
        std::vector<Block> level(blocks);
        for (std::size_t b = 0; b < blocks; ++b) {
            Block block{std::numeric_limits<short>::max(), std::numeric_limits<short>::min(), 0};
            if (m_levels.empty()) {
                for (const short* s = m_samples + b * blockSize, *end = s + blockSize; s != end; ++s) {
                    if (*s == Missing) {
                        block.flags |= 2;
                        continue;
                    }
                    block.flags |= 1;
                    block.min = std::min(block.min, *s);
                    block.max = std::max(block.max, *s);
                }
            } else {
                const std::vector<Block>& below = m_levels.back();
                for (std::size_t c = b << Shift, end = c + (std::size_t(1) << Shift); c != end; ++c) {
                    block.flags |= below[c].flags;
                    if (below[c].flags & 1) {
                        block.min = std::min(block.min, below[c].min);
                        block.max = std::max(block.max, below[c].max);
                    }
                }
            }
            level[b] = block;
        }
        m_levels.push_back(std::move(level));
        // Stops before the shift below would overflow, since a wrapped block size could keep the
        // loop running.
        if (blockSize > std::numeric_limits<std::size_t>::max() >> Shift)
            break;
        blockSize <<= Shift;
    }
}

CTraceSummary::Extent CTraceSummary::Query(std::size_t begin, std::size_t end) const
{
    // A begin at or past the clamped end skips the loop below and yields an extent with both flags
    // false.
    end = std::min(end, m_count);
    int min = std::numeric_limits<short>::max(), max = std::numeric_limits<short>::min();
    std::uint8_t flags = 0;
    const auto samples = [&](std::size_t from, std::size_t to) {
        for (const short* s = m_samples + from, *stop = m_samples + to; s < stop; ++s) {
            if (*s == Missing) {
                flags |= 2;
                continue;
            }
            flags |= 1;
            min = std::min<int>(min, *s);
            max = std::max<int>(max, *s);
        }
    };
    const auto blocks = [&](const std::vector<Block>& level, std::size_t from, std::size_t to) {
        for (const Block* b = level.data() + from, *stop = level.data() + to; b < stop; ++b) {
            // A block without a valid sample holds the neutral extent (largest min, smallest max).
            flags |= b->flags;
            min = std::min<int>(min, b->min);
            max = std::max<int>(max, b->max);
        }
    };
    // Both ends of the run in single samples up to the first aligned block of 16, then each level's
    // blocks up to the next level's alignment, and the middle in the largest blocks that fit.
    std::size_t lo = begin, hi = end;
    for (std::size_t level = 0; lo < hi; ++level) {
        const unsigned shift = Shift * static_cast<unsigned>(level);
        const auto scan = [&](std::size_t from, std::size_t to) {
            if (level == 0)
                samples(from, to);
            else
                blocks(m_levels[level - 1], from >> shift, to >> shift);
        };
        if (level == m_levels.size()) {
            scan(lo, hi);
            break;
        }
        const std::size_t next = std::size_t(1) << (shift + Shift);
        const std::size_t loNext = (lo + next - 1) & ~(next - 1);
        const std::size_t hiNext = hi & ~(next - 1);
        // No whole block of the next level fits, so the rest is read at this level. For [5, 100)
        // level 0 reads samples 5 to 15 and 96 to 99, then level 1 reads blocks 1 to 5, which are
        // samples 16 to 95.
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
    extent.anyValid = flags & 1;
    extent.anyMissing = flags & 2;
    // Without a valid sample min and max stay 0 and do not show the neutral values.
    if (extent.anyValid) {
        extent.min = static_cast<short>(min);
        extent.max = static_cast<short>(max);
    }
    return extent;
}

} // namespace ZEVO::Graphics
