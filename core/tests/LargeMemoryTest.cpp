#include "core/LargeMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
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
            AdviseLargePagesForWriting(block.data() + offset, size, size / 2);
            std::size_t changed = 0;
            for (std::size_t i = 0; i < block.size(); ++i)
                changed += block[i] != static_cast<std::uint8_t>(i * 7 + 3);
            ASSERT_EQ(changed, 0u) << size << " bytes from " << offset;
        }
    }
    MapForWriting(nullptr, 1u << 20);
    AdviseLargePages(nullptr, 64u << 20);
    AdviseLargePagesForWriting(nullptr, 64u << 20, 4u << 20);
}

// Room for blocks written on large pages is whole large pages less a small page, and big enough for
// the C library to map it on its own; blocks that fill no large page keep what they asked for.
TEST(LargeMemory, LargePageRoomIsWholeLargePagesOfItsOwn)
{
    constexpr std::size_t large = 2u << 20;
    EXPECT_EQ(LargePageRoom(6u << 20, large - 1), 6u << 20);
    EXPECT_EQ(LargePageRoom(0, 0), 0u);
    EXPECT_EQ(LargePageRoom(std::numeric_limits<std::size_t>::max() - 5, 4u << 20),
              std::numeric_limits<std::size_t>::max() - 5);
    for (const std::size_t bytes : {std::size_t(0), std::size_t(6u << 20), std::size_t((34u << 20) - 4096),
                                    std::size_t((34u << 20) - 4095), std::size_t((90u << 20) + 3)}) {
        const std::size_t room = LargePageRoom(bytes, large);
        if (room == bytes && bytes == 0)
            continue; // where the system has no large pages
        EXPECT_GE(room, bytes);
        EXPECT_GE(room, 32u << 20);
        EXPECT_EQ((room + 4096) % large, 0u) << bytes;
        EXPECT_LE(room, std::max<std::size_t>(bytes, 32u << 20) + large) << bytes;
        // What the block held before the advice (and the library's header before it, which its
        // freeing reads) stays, and what is written after it holds.
        std::vector<std::int16_t> samples;
        samples.reserve(room / 2);
        samples.resize(100);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(i * 31);
        AdviseLargePagesForWriting(samples.data(), samples.capacity() * 2, bytes / 2);
        const std::size_t before = samples.size();
        samples.resize(std::max(before, bytes / 4));
        for (std::size_t i = before; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(i * 31);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < samples.size(); ++i)
            wrong += samples[i] != static_cast<std::int16_t>(i * 31);
        EXPECT_EQ(wrong, 0u) << bytes;
    }
}
