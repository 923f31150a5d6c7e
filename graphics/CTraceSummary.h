#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZEVO::Graphics {

// Smallest and largest sample of blocks of 16, 256, 4096, ... samples of one lead, so that the
// extent of any run of samples is found in time that grows with the logarithm of its length.
// A trace drawn from a whole day of samples into a few thousand pixel columns asks it once per
// column. The summary refers to the samples it was built from (not owned); it must be rebuilt
// when they change or move. The missing-sample value -32768 counts in no extent.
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
    struct Block {
        short min;
        short max;
        std::uint8_t flags; // 1 any valid, 2 any missing
    };
    static constexpr unsigned Shift = 4; // 16 samples or blocks per block of the next level

    const short* m_samples = nullptr;
    std::size_t m_count = 0;
    std::vector<std::vector<Block>> m_levels; // level L holds blocks of 16^(L+1) samples
};

} // namespace ZEVO::Graphics
