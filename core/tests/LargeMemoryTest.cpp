#include "core/LargeMemory.h"

#include "core/MemoryBudget.h"
#include "core/tests/PlatformTestSupport.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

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

// Blocks the C library placed side by side, each too small to fill a large page, are written on
// large pages together: the advice covers the whole large pages of their span and nothing outside
// it, in whatever order the blocks come, and what they and the headers between them hold stays.
// Blocks with room for another block between them, or that overlap, are left as they are.
TEST(LargeMemory, BlocksSideBySideShareLargePages)
{
    constexpr std::uintptr_t large = 2u << 20;
    constexpr std::size_t blocks = 12, bytes = 1200000; // 12 leads of 10 minutes at 1 kHz
    const struct {
        const char* name;
        std::ptrdiff_t gap; // bytes from the end of one block to the start of the next
        bool lastFirst;     // in the order a library that maps each block on its own hands them out
        bool advised;
    } cases[] = {
        {"a header apart", 16, false, true},
        {"a mapped block's rounding apart, the last first", 128, true, true},
        {"a small page and a header apart", 4096 + 16, false, true},
        {"two small pages apart", 8192, false, false},
        {"overlapping", -16, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t span = blocks * bytes + (blocks - 1) * static_cast<std::size_t>(std::max<std::ptrdiff_t>(c.gap, 0));
        const std::size_t length = span + 4 * large;
        void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mapped, MAP_FAILED);
        auto* region = static_cast<std::uint8_t*>(mapped);
        // The span starts past a large page's boundary, as a library's block does.
        const auto aligned = (reinterpret_cast<std::uintptr_t>(region) + large - 1) & ~(large - 1);
        auto* start = reinterpret_cast<std::uint8_t*>(aligned + large / 2 + 48);
        std::vector<WrittenBlock> written;
        for (std::size_t k = 0; k < blocks; ++k)
            written.push_back({start + static_cast<std::ptrdiff_t>(k) * (static_cast<std::ptrdiff_t>(bytes) + c.gap), bytes});
        // Each block's header is written before the advice.
        const auto pattern = [&](std::size_t i) { return static_cast<std::uint8_t>(i * 13 + i / 4099 + 1); };
        for (const WrittenBlock& block : written)
            for (std::size_t i = 1; i <= 16; ++i) {
                const auto at = static_cast<std::size_t>(static_cast<std::uint8_t*>(block.data) - region) - i;
                region[at] = pattern(at);
            }
        if (c.lastFirst)
            std::reverse(written.begin(), written.end());
        AdviseLargePagesSideBySide(written);
        for (const WrittenBlock& block : written) {
            const auto from = static_cast<std::size_t>(static_cast<std::uint8_t*>(block.data) - region);
            for (std::size_t i = from; i < from + block.bytes; ++i)
                region[i] = pattern(i);
        }
        std::size_t wrong = 0;
        for (const WrittenBlock& block : written)
            for (std::size_t i = static_cast<std::size_t>(static_cast<std::uint8_t*>(block.data) - region) - 16;
                 i < static_cast<std::size_t>(static_cast<std::uint8_t*>(block.data) - region) + block.bytes; ++i)
                wrong += region[i] != pattern(i);
        EXPECT_EQ(wrong, 0u);

        const auto lo = reinterpret_cast<std::uintptr_t>(start);
        const auto first = (lo + large - 1) & ~(large - 1);
        const auto last = (lo + span) & ~(large - 1);
        std::size_t advised = 0, outside = 0, largePages = 0;
        for (const ZEVO::Testing::MappedRange& range : ZEVO::Testing::MappingsOver(region, region + length)) {
            largePages += range.largePageBytes;
            if (!range.largePagesAdvised)
                continue;
            const std::uintptr_t begin = std::max(range.begin, reinterpret_cast<std::uintptr_t>(region));
            const std::uintptr_t end = std::min(range.end, reinterpret_cast<std::uintptr_t>(region + length));
            advised += end - begin;
            outside += (begin < first ? first - begin : 0) + (end > last ? end - last : 0);
        }
        EXPECT_EQ(outside, 0u);
        EXPECT_EQ(advised, c.advised ? last - first : 0u);
        if (c.advised && ZEVO::Testing::LargePagesOffered()) {
            EXPECT_GE(largePages, large) << "the advised span holds no large page";
        }
        munmap(mapped, length);
    }
    AdviseLargePagesSideBySide({});
    AdviseLargePagesSideBySide({{nullptr, 4u << 20}});
}

// Each rule for the room beyond a block's bytes, against the memory the process may be given (a
// budget below what the machine has): a block weighed alone takes its large-page room only where
// its rule and that memory allow, blocks weighed together take it all or not at all, and what is
// reserved is that room.
TEST(LargeMemory, RoomForLargePagesFollowsTheRuleForSpareMemory)
{
    constexpr std::size_t MB = 1u << 20;
    const std::uint64_t budget = GetMemoryBudget();
    const struct {
        std::size_t bytes;
        std::size_t written;
        SpareRoom rule;
        std::uint64_t budget;
        bool large; // given LargePageRoom(bytes, written), not bytes
    } cases[] = {
        {40 * MB, 40 * MB, SpareRoom::AtMostALargePage, 1024 * MB, true},
        {40 * MB, 40 * MB, SpareRoom::AtMostALargePage, 41 * MB, false},
        {4 * MB, 4 * MB, SpareRoom::AtMostALargePage, 1024 * MB, false},
        {4 * MB, 4 * MB, SpareRoom::WhenAvailable, 1024 * MB, true},
        {4 * MB, 4 * MB, SpareRoom::WhenAvailable, 10 * MB, false},
        {4 * MB, 4 * MB, SpareRoom::Granted, 10 * MB, true},
        {40 * MB, 40 * MB, SpareRoom::Refused, 1024 * MB, false},
        {40 * MB, 0, SpareRoom::Granted, 1024 * MB, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, " << c.written << " written, rule "
                                        << static_cast<int>(c.rule) << ", budget " << c.budget);
        SetMemoryBudget(c.budget);
        const std::size_t room = LargePageRoom(c.bytes, c.written);
        if (c.written >= 2 * MB) {
            ASSERT_GT(room, c.bytes) << "where the system has no large pages";
        }
        const std::size_t expected = c.large ? room : c.bytes;
        EXPECT_EQ(RoomForWriting(c.bytes, c.written, c.rule), expected);
        std::vector<std::int16_t> samples;
        ReserveForWriting(samples, c.bytes / 2, c.written / 2, c.rule);
        EXPECT_EQ(samples.capacity(), expected / 2);
        EXPECT_TRUE(samples.empty());
    }
    // Twelve leads of 4 MB take 12 times their large-page room, or none of it.
    const std::vector<PlannedBlock> leads(12, {4 * MB, 4 * MB});
    SetMemoryBudget(1024 * MB);
    EXPECT_EQ(SpareRoomForAll(leads), SpareRoom::Granted);
    SetMemoryBudget(12 * LargePageRoom(4 * MB, 4 * MB) - 1);
    EXPECT_EQ(SpareRoomForAll(leads), SpareRoom::Refused);
    SetMemoryBudget(1024 * MB);
    EXPECT_EQ(SpareRoomForAll(std::vector<PlannedBlock>(12, {MB, MB})), SpareRoom::Refused);
    SetMemoryBudget(budget);
}
