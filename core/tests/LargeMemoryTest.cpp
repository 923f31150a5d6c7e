#include "core/LargeMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace ZEVO::Core;

// Mapping memory ahead of its writes and advising large pages never change what it holds, for
// blocks of any size and alignment, also beyond what the calls were told about.
TEST(LargeMemory, MappingAndAdviceKeepWhatTheMemoryHolds)
{
    const std::size_t sizes[] = {0, 1, 4095, 4096, 70001, (3u << 20) + 17, (33u << 20) + 5};
    for (const std::size_t size : sizes) {
        for (const std::size_t offset : {std::size_t(0), std::size_t(1), std::size_t(4093)}) {
            std::vector<std::uint8_t> block(size + offset + 1);
            for (std::size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<std::uint8_t>(i * 7 + 3);
            MapForWriting(block.data() + offset, size);
            AdviseLargePages(block.data() + offset, size);
            std::size_t changed = 0;
            for (std::size_t i = 0; i < block.size(); ++i)
                changed += block[i] != static_cast<std::uint8_t>(i * 7 + 3);
            ASSERT_EQ(changed, 0u) << size << " bytes from " << offset;
        }
    }
    MapForWriting(nullptr, 1u << 20);
    AdviseLargePages(nullptr, 64u << 20);
}
