#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZEVO::Graphics {

// Smallest and largest sample of blocks of 256, 4096, 65536, ... samples of one lead, so that the
// extent of any run of samples is found in time that grows with the logarithm of its length.
// A trace drawn from a whole day of samples into a few thousand pixel columns asks it once per
// column. The summary refers to the samples it was built from (not owned); it must be rebuilt
// when they change or move. The missing-sample value -32768 counts in no extent. It takes about
// 1/128 of the samples' memory (a day of 12 leads at 500 Hz: 8 MB); a run's ends are scanned
// sample by sample up to the first whole block, at most 255 samples each.
class CTraceSummary
{
public:
    struct Extent {
        short min = 0;
        short max = 0;
        bool anyValid = false;   // at least one sample is not missing
        bool anyMissing = false; // at least one sample is missing
    };

    CTraceSummary() = default;
    CTraceSummary(const short* samples, std::size_t count);

    const short* Data() const { return m_samples; }
    std::size_t Size() const { return m_count; }

    // The extent of samples [begin, end), indexes clamped to the samples.
    Extent Query(std::size_t begin, std::size_t end) const;

    static constexpr short Missing = -32768;

private:
    // A block without a valid sample holds the neutral extent (largest min, smallest max).
    struct Block {
        short min;
        short max;
    };
    struct Level {
        std::vector<Block> blocks;
        std::vector<std::uint64_t> missing; // one bit per block: it holds a missing sample
    };
    static constexpr unsigned FirstShift = 8; // 256 samples per block of the first level
    static constexpr unsigned Shift = 4;      // 16 blocks per block of the next level

    // log2 of the samples per block of level L (L = 0: single samples).
    static unsigned LevelShift(std::size_t level)
    {
        return level == 0 ? 0u : FirstShift + Shift * static_cast<unsigned>(level - 1);
    }

    const short* m_samples = nullptr;
    std::size_t m_count = 0;
    std::vector<Level> m_levels; // m_levels[L - 1] holds the blocks of level L
};

} // namespace ZEVO::Graphics
